// The real Veltra.exe updating itself from a file server on the loopback: the
// prompt answered, the download dialog, the swap at exit and the new program
// taking over; and a served program that does not run, which brings the old one back.
#include "Version.h"
#include "base/SampledDigest.h"
#include "support/HttpFileHandler.h"
#include "support/LoopbackHttpServer.h"

#include <windows.h>

#include <oleauto.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The online edition runs only as <drive>\Veltra\Veltra.exe; the test prefix's C: is the test's own.
const fs::path kRoot = L"C:\\Veltra";
const fs::path kMarker = kRoot / L"veltra-update-test";
constexpr wchar_t kUpdateCaption[] = L"亲，有新版或修正版本了！";
constexpr wchar_t kFirstOfTwo[] = L"正在下载 - 1/2";
const std::string kNotesName = "Data\\Notes.txt";
constexpr double kNotesTime = 46000.5; // 2025-12-09 12:00 local

fs::path BesideTests(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    fs::path own(std::wstring(path, GetModuleFileNameW(nullptr, path, MAX_PATH)));
    return own.parent_path() / name;
}

std::string FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string Narrow(const fs::path& path)
{
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool SamePath(const fs::path& a, const fs::path& b)
{
    return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

std::string Digest(const fs::path& file)
{
    return SampledFileDigest(Narrow(file));
}

// The digest of bytes as the program computes it for a file.
std::string DigestOf(const std::string& bytes)
{
    const fs::path scratch = kRoot / L"digest-scratch";
    WriteBytes(scratch, bytes);
    const std::string digest = Digest(scratch);
    fs::remove(scratch);
    return digest;
}

std::string FileVersionText(const fs::path& file)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(info->dwFileVersionMS),
                  LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS),
                  LOWORD(info->dwFileVersionLS));
    return text;
}

// Days since 1899-12-30 in local time, as the manifest gives file times, in UTC file time units.
ULONGLONG UtcFileTime(double days)
{
    SYSTEMTIME local{};
    FILETIME localTime{}, utc{};
    if (!VariantTimeToSystemTime(days, &local) || !SystemTimeToFileTime(&local, &localTime) ||
        !LocalFileTimeToFileTime(&localTime, &utc))
        return 0;
    return (ULONGLONG(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
}

ULONGLONG LastWriteTime(const fs::path& file)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (ULONGLONG(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

std::vector<std::string> TmpFiles()
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(kRoot, error))
        if (entry.path().extension() == L".tmp")
            found.push_back(Narrow(entry.path().filename()));
    return found;
}

bool WaitUntil(const std::function<bool()>& done, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        Sleep(20);
    }
    return done();
}

std::wstring WindowText(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// The first top-level window that match accepts, given its process.
HWND FindTopWindow(const std::function<bool(HWND, DWORD)>& match)
{
    struct TSearch {
        const std::function<bool(HWND, DWORD)>* match;
        HWND found;
    } search{&match, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<TSearch*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (!(*s->match)(window, owner))
                return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<std::wstring> ChildTexts(HWND parent)
{
    std::vector<std::wstring> texts;
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM param) -> BOOL {
            reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(WindowText(window));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// Every program process the test met: the one it started and those the program started.
class TPrograms {
public:
    // Each one still running is asked to close, so it cleans up after itself, and ended if it does not.
    ~TPrograms()
    {
        for (HANDLE process : handles_) {
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
                const DWORD id = GetProcessId(process);
                // An open question first: the window closes only after its modal loop ends.
                while (HWND box = FindTopWindow(
                           [&](HWND w, DWORD owner) { return owner == id && ClassOf(w) == L"#32770"; })) {
                    PostMessageW(box, WM_COMMAND, IDNO, 0);
                    if (!WaitUntil([&] { return !IsWindow(box); }, 5))
                        break;
                }
                if (HWND window = MainWindow(id, 0))
                    PostMessageW(window, WM_CLOSE, 0, 0);
                if (WaitForSingleObject(process, 20000) == WAIT_TIMEOUT) {
                    TerminateProcess(process, 1);
                    WaitForSingleObject(process, 10000);
                }
            }
            CloseHandle(process);
        }
    }

    DWORD Start(const fs::path& exe)
    {
        std::wstring command = L"\"" + exe.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            exe.parent_path().wstring().c_str(), &startup, &info))
            return 0;
        CloseHandle(info.hThread);
        handles_.push_back(info.hProcess);
        ids_.insert(info.dwProcessId);
        return info.dwProcessId;
    }

    // The main window of a program process the test has not met yet, which is then tracked.
    HWND WaitForNewMainWindow(DWORD& processId, int seconds)
    {
        HWND window = nullptr;
        WaitUntil(
            [&] {
                window = FindTopWindow(
                    [&](HWND w, DWORD owner) { return ids_.count(owner) == 0 && ClassOf(w) == L"TVeltra"; });
                return window != nullptr;
            },
            seconds);
        if (!window)
            return nullptr;
        GetWindowThreadProcessId(window, &processId);
        if (HANDLE process =
                OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, processId))
            handles_.push_back(process);
        ids_.insert(processId);
        return window;
    }

    // The program file a process runs, "" when unknown.
    static fs::path ImagePath(DWORD processId)
    {
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
        if (!process)
            return {};
        wchar_t path[MAX_PATH] = {};
        const DWORD size = GetModuleFileNameExW(process, nullptr, path, MAX_PATH);
        CloseHandle(process);
        return fs::path(std::wstring(path, size));
    }

    static HWND MainWindow(DWORD processId, int seconds)
    {
        HWND window = nullptr;
        WaitUntil(
            [&] {
                window = FindTopWindow(
                    [&](HWND w, DWORD owner) { return owner == processId && ClassOf(w) == L"TVeltra"; });
                return window != nullptr;
            },
            seconds);
        return window;
    }

    bool WaitForExit(DWORD processId, DWORD ms)
    {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
        if (!process)
            return true; // already gone
        const bool ended = WaitForSingleObject(process, ms) == WAIT_OBJECT_0;
        CloseHandle(process);
        return ended;
    }

private:
    std::vector<HANDLE> handles_;
    std::set<DWORD> ids_;
};

// C:\Veltra made for the test and removed after it; a folder the test did not make is left alone.
class TInstallFolder {
public:
    bool Claim()
    {
        std::error_code error;
        if (fs::exists(kRoot, error) && !fs::exists(kMarker, error))
            return false;
        fs::remove_all(kRoot, error);
        fs::create_directories(kRoot, error);
        WriteBytes(kMarker, "");
        claimed_ = true;
        return true;
    }
    ~TInstallFolder()
    {
        if (!claimed_)
            return;
        std::error_code error;
        for (int attempt = 0; attempt < 50 && fs::exists(kRoot, error); ++attempt) {
            fs::remove_all(kRoot, error);
            if (error)
                Sleep(100);
        }
    }

private:
    bool claimed_ = false;
};

class ProgramUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.Claim()) << Narrow(kRoot) << " exists and is not this test's";
        fs::copy_file(BesideTests(L"Veltra.exe"), exe_);
        // A damaged engine: it must come back from the program's own archive before anything downloads.
        WriteBytes(kRoot / L"Data" / L"Bin" / L"xldl.dll", "a damaged engine");
        // An intact basic file the server has a newer copy of.
        WriteBytes(kRoot / L"Data" / L"Notes.txt", oldNotes_);
        WriteBytes(kRoot / L"Data" / L"Hash",
                   "\xEF\xBB\xBF" + kNotesName + "=" + DigestOf(oldNotes_) + "\r\n");
        const std::string port = std::to_string(server_.Port());
        WriteBytes(kRoot / L"Data" / L"Config",
                   "[Config]\r\nGeneral=1\r\nVersion=" VELTRA_VERSION_TEXT "\r\nUpdateServer=127.0.0.1\r\n"
                   "UpdatePort=" +
                       port + "\r\nUpdateManifest=http://127.0.0.1:" + port + "/v1/update.json\r\n");
        files_.Put("/v1/ncsi.txt", {"Veltra"});
    }

    // The manifest offers program (its digest for the download and the installed file alike) and,
    // withNotes, the newer notes.
    void Serve(const std::string& program, bool withNotes)
    {
        // Paced, so the dialog shows the first of the batch for a while.
        TServedFile served{program};
        served.DripBytes = 256 * 1024;
        served.DripDelayMs = 50;
        files_.Put("/v1/files/Veltra.exe", served);
        files_.Put("/v1/files/Notes.txt", {newNotes_});
        const std::string digest = DigestOf(program);
        std::string manifest = R"({"update":{"name":"Veltra","ver":")" VELTRA_NEXT_VERSION_TEXT
                               R"(","time":"2026-12-01","url":"files/Veltra.exe","history":"修正若干问题",)"
                               R"("filehash":")" +
                               digest + R"(","hash":")" + digest + R"("})";
        if (withNotes)
            manifest += R"(,"basic":[{"type":1,"tags":"0","name":"Data\\Notes.txt","url":"files/Notes.txt",)"
                        R"("hash":")" +
                        DigestOf(newNotes_) + R"(","time":)" + std::to_string(kNotesTime) + "}]";
        files_.Put("/v1/update.json", {manifest + "}"});
    }

    // Starts the program, answers its update question with Yes and follows the download dialog
    // until the program ends; gives the dialog's label texts seen.
    std::set<std::wstring> AcceptUpdate(DWORD& processId)
    {
        std::set<std::wstring> labels;
        processId = programs_.Start(exe_);
        EXPECT_NE(processId, 0u);
        HWND window = TPrograms::MainWindow(processId, 30);
        EXPECT_NE(window, nullptr) << "main window";
        if (!window)
            return labels;
        HWND question = nullptr;
        EXPECT_TRUE(WaitUntil(
            [&] {
                question = FindTopWindow([&](HWND w, DWORD owner) {
                    return owner == processId && ClassOf(w) == L"#32770" && WindowText(w) == kUpdateCaption;
                });
                return question != nullptr;
            },
            60))
            << "update question";
        if (!question)
            return labels;
        EXPECT_EQ(GetWindow(question, GW_OWNER), window);
        PostMessageW(question, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(question, IDYES)));
        bool dialogSeen = false;
        WaitUntil(
            [&] {
                HWND dialog = FindTopWindow(
                    [&](HWND w, DWORD owner) { return owner == processId && ClassOf(w) == L"TUpdateForm"; });
                if (dialog) {
                    dialogSeen = true;
                    for (const std::wstring& text : ChildTexts(dialog))
                        if (text.rfind(L"正在下载", 0) == 0)
                            labels.insert(text);
                }
                return programs_.WaitForExit(processId, 0);
            },
            120);
        EXPECT_TRUE(dialogSeen) << "download dialog";
        EXPECT_TRUE(programs_.WaitForExit(processId, 0)) << "the program did not end after its update";
        return labels;
    }

    const std::string oldNotes_ = "notes of the installed copy\r\n";
    const std::string newNotes_ = "notes of the server's copy, a little longer\r\n";
    const fs::path exe_ = kRoot / L"Veltra.exe";
    TInstallFolder folder_;
    THttpFileHandler files_;
    TLoopbackHttpServer server_{[this](const TServedRequest& request) { return files_.Serve(request); }};
    TPrograms programs_; // ended before the folder goes
};

TEST_F(ProgramUpdate, TheNewProgramReplacesTheOldOneAndRemovesItsSetAsideFile)
{
    const std::string next = FileBytes(BesideTests(L"VeltraNext.exe"));
    ASSERT_FALSE(next.empty());
    ASSERT_EQ(FileVersionText(BesideTests(L"VeltraNext.exe")), VELTRA_NEXT_VERSION_TEXT);
    Serve(next, true);

    DWORD old = 0;
    const std::set<std::wstring> labels = AcceptUpdate(old);
    std::string seen;
    for (const std::wstring& label : labels)
        seen += " [" + Narrow(label) + "]";
    EXPECT_EQ(labels.count(kFirstOfTwo), 1u) << "labels seen:" << seen;

    DWORD successor = 0;
    ASSERT_NE(programs_.WaitForNewMainWindow(successor, 60), nullptr) << "the new program's window";
    EXPECT_TRUE(SamePath(TPrograms::ImagePath(successor), exe_)) << Narrow(TPrograms::ImagePath(successor));
    EXPECT_EQ(FileVersionText(exe_), VELTRA_NEXT_VERSION_TEXT);
    EXPECT_TRUE(FileBytes(exe_) == next);
    // The engine that did the downloads is this build's, restored over the damaged one.
    EXPECT_TRUE(FileBytes(kRoot / L"Data" / L"Bin" / L"xldl.dll") == FileBytes(BesideTests(L"xldl.dll")));
    EXPECT_EQ(FileBytes(kRoot / L"Data" / L"Notes.txt"), newNotes_);
    const ULONGLONG expectedTime = UtcFileTime(kNotesTime);
    ASSERT_NE(expectedTime, 0u);
    const ULONGLONG actualTime = LastWriteTime(kRoot / L"Data" / L"Notes.txt");
    EXPECT_LE(actualTime > expectedTime ? actualTime - expectedTime : expectedTime - actualTime, 20000000u)
        << "expected " << expectedTime << ", file " << actualTime;
    const std::string hashFile = FileBytes(kRoot / L"Data" / L"Hash");
    EXPECT_NE(hashFile.find(kNotesName + "=" + DigestOf(newNotes_) + "\r\n"), std::string::npos) << hashFile;
    EXPECT_NE(hashFile.find("Veltra.exe=" + DigestOf(next) + "\r\n"), std::string::npos) << hashFile;
    // The successor deletes the set-aside old program once the old process let go of it.
    EXPECT_TRUE(WaitUntil([] { return TmpFiles().empty(); }, 20))
        << "left: " << (TmpFiles().empty() ? std::string() : TmpFiles().front());
}

TEST_F(ProgramUpdate, AProgramThatDoesNotRunBringsTheOldOneBack)
{
    const std::string original = FileBytes(exe_);
    // The very file the manifest names, but no program.
    Serve(std::string(300 * 1024, 'x'), false);

    DWORD old = 0;
    AcceptUpdate(old);

    DWORD restarted = 0;
    ASSERT_NE(programs_.WaitForNewMainWindow(restarted, 60), nullptr) << "the old program, started again";
    EXPECT_TRUE(SamePath(TPrograms::ImagePath(restarted), exe_)) << Narrow(TPrograms::ImagePath(restarted));
    EXPECT_TRUE(FileBytes(exe_) == original);
    EXPECT_EQ(FileVersionText(exe_), VELTRA_VERSION_TEXT);
    // Recorded again as the installed program, so the next start finds it intact.
    const std::string hashFile = FileBytes(kRoot / L"Data" / L"Hash");
    EXPECT_NE(hashFile.find("Veltra.exe=" + DigestOf(original) + "\r\n"), std::string::npos) << hashFile;
    EXPECT_TRUE(TmpFiles().empty()) << TmpFiles().front();
}

} // namespace
