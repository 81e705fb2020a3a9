// VeltraProbe started as a child of this test, which plays the controlling process.
#include "base/SampledDigest.h"
#include "probe/ProbeRecord.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Name of the shared section through which this test and the probe exchange the record; both sides
// must use the same name.
constexpr const wchar_t* kMappingName = L"{22F42723-F7BE-4D95-A752-3FDF3953CEF5}";

// Turns a UTF-8 path into the wide form CreateProcessW takes.
std::wstring Wide(const std::string& utf8)
{
    return std::filesystem::path(TTempFolder::ToU8(utf8)).wstring();
}

// Path of VeltraProbe.exe in the running test's own folder, returned as UTF-8 bytes.
std::string BuiltProbe()
{
    wchar_t path[MAX_PATH];
    // GetModuleFileNameW returns the number of characters written, which becomes the string's
    // length.
    std::wstring own(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
    // Keeps the folder up to and including the last backslash.
    own.resize(own.find_last_of(L'\\') + 1);
    const auto text = std::filesystem::path(own + L"VeltraProbe.exe").u8string();
    return std::string(text.begin(), text.end());
}

// The probe copied into a folder of its own, with a settings file pointing at the test's server.
struct TProbeInstall {
    // Declared before exe so it is built first, since exe's initializer calls folder.Path.
    TTempFolder folder;
    std::string exe = folder.Path("VeltraProbe.exe");

    explicit TProbeInstall(uint16_t port)
    {
        std::filesystem::copy_file(std::filesystem::path(TTempFolder::ToU8(BuiltProbe())),
                                   std::filesystem::path(TTempFolder::ToU8(exe)));
        std::filesystem::create_directory(std::filesystem::path(TTempFolder::ToU8(folder.Path("Data"))));
        folder.Write("Data/Config",
                     "[Config]\r\nUpdateServer=127.0.0.1\r\nUpdatePort=" + std::to_string(port) + "\r\n");
    }

    // Starts the probe and waits for it; its exit code.
    DWORD Run() const
    {
        // Quoted so spaces in the temporary folder do not split the command line.
        std::wstring command = L"\"" + Wide(exe) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        // A failed start returns 0xFFFFFFFF, so tests expecting 0 fail.
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process))
            return 0xFFFFFFFF;
        // Waits at most 30 seconds; a probe still running then reports STILL_ACTIVE rather than 0.
        WaitForSingleObject(process.hProcess, 30000);
        DWORD code = 0xFFFFFFFF;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return code;
    }
};

// Creates the 65535-byte named section before the probe starts and keeps it open for the test.
// Commands are written into it, and the probe's answer is read back from the same bytes.
class TController {
public:
    TController()
    {
        // INVALID_HANDLE_VALUE backs the section with the paging file instead of a disk file.
        handle_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65535, kMappingName);
        bytes_ = static_cast<unsigned char*>(MapViewOfFile(handle_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    }
    ~TController()
    {
        UnmapViewOfFile(bytes_);
        CloseHandle(handle_);
    }
    TController(const TController&) = delete;
    TController& operator=(const TController&) = delete;

    // Writes one request: the owner's process id in the first 4 bytes, the command byte, and the
    // UTF-16 branch. Passing another id as owner imitates a foreign controller.
    void Command(std::uint8_t command, const std::u16string& branch = u"", DWORD owner = GetCurrentProcessId())
    {
        std::memcpy(bytes_, &owner, 4);
        bytes_[TProbeRecord::kCommand] = command;
        // Clearing the field first leaves a short branch zero-terminated; a branch as long as the
        // field gets no terminator, which the "unterminated branch" case depends on.
        std::memset(bytes_ + TProbeRecord::kBranch, 0, TProbeRecord::kBranchBytes);
        std::memcpy(bytes_ + TProbeRecord::kBranch, branch.data(), branch.size() * 2);
    }

    unsigned char* Bytes() const { return bytes_; }
    // Decodes the current bytes on every call, so it sees what the probe last wrote.
    TProbeRecord Record() const { return TProbeRecord(bytes_); }

private:
    HANDLE handle_ = nullptr;
    unsigned char* bytes_ = nullptr;
};

// Command 1 asks for the digest of the probe's own executable; it must equal SampledFileDigest of
// the copied exe and be 32 characters long.
TEST(ProbeProcess, FingerprintOfItsOwnFile)
{
    TProbeInstall probe(TLoopbackHttpServer::UnusedPort());
    TController controller;
    controller.Command(1);
    EXPECT_EQ(probe.Run(), 0u);
    EXPECT_EQ(controller.Record().Result(), SampledFileDigest(probe.exe));
    EXPECT_EQ(controller.Record().Result().size(), 32u);
}

TEST(ProbeProcess, ManifestOfABranchAndThenA404)
{
    // The manifest is served only at /v1/update.json, wrapped in CRLF and spaces; every other path
    // gets 404. The expected result is the trimmed JSON.
    TLoopbackHttpServer server([](const TServedRequest& request) {
        TServedReply reply;
        if (request.Path == "/v1/update.json") {
            reply.Headers = {{"Content-Type", "application/json; charset=utf-8"}};
            reply.Body = "\r\n {\"enable\":true,\"name\":\"更新\"} \r\n";
        } else {
            reply.Status = 404;
            reply.Reason = "Not Found";
            reply.Body = "missing";
        }
        return reply;
    });
    TProbeInstall probe(server.Port());
    TController controller;

    controller.Command(2, u"v1");
    EXPECT_EQ(probe.Run(), 0u);
    EXPECT_EQ(controller.Record().Url(), server.Url("/v1/update.json"));
    EXPECT_EQ(controller.Record().Result(), "{\"enable\":true,\"name\":\"更新\"}");
    // After finishing, the probe is expected to leave its pid field at zero.
    EXPECT_EQ(controller.Record().ProbePid(), 0u);

    // The second run leaves only its own (failed) result.
    controller.Command(2, u"abcde");
    EXPECT_EQ(probe.Run(), 0u);
    EXPECT_EQ(controller.Record().Url(), "");
    EXPECT_EQ(controller.Record().Result(), "");
    // Two requests show the second command did reach the server and failed only on the 404.
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].Path, "/abcde/update.json");
}

TEST(ProbeProcess, StrangersAndBadBranchesLeaveTheRecordUntouched)
{
    TLoopbackHttpServer server([](const TServedRequest&) { return TServedReply{}; });
    TProbeInstall probe(server.Port());
    TController controller;
    // Each case is a request the probe must ignore: a wrong owner id, command 9, a branch with no
    // terminator, and a branch containing "../".
    struct {
        const char* label;
        std::uint8_t command;
        std::u16string branch;
        DWORD owner;
    } cases[] = {
        {"foreign owner", 2, u"v1", GetCurrentProcessId() + 4},
        {"unknown command", 9, u"v1", GetCurrentProcessId()},
        {"unterminated branch", 2, u"abcdef", GetCurrentProcessId()},
        {"path in the branch", 2, u"../x", GetCurrentProcessId()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        controller.Command(c.command, c.branch, c.owner);
        // Filling 8 URL bytes with 'A' means a probe that cleared the record on refusal would be
        // caught, not only one that wrote into it.
        std::memset(controller.Bytes() + TProbeRecord::kUrl, 0x41, 8);
        // Snapshot of the whole record; every byte must match after the run.
        const std::vector<unsigned char> before(controller.Bytes(), controller.Bytes() + TProbeRecord::kSize);
        EXPECT_EQ(probe.Run(), 0u);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), controller.Bytes()));
    }
    // None of the refused requests may reach the server.
    EXPECT_TRUE(server.Requests().empty());
}

// Without a controller's section the probe must still exit with 0 and leave no section of that
// name; OpenFileMappingW returns null when none exists.
TEST(ProbeProcess, WithoutAControllerItEndsAndLeavesNoMapping)
{
    TProbeInstall probe(TLoopbackHttpServer::UnusedPort());
    EXPECT_EQ(probe.Run(), 0u);
    HANDLE left = OpenFileMappingW(FILE_MAP_READ, FALSE, kMappingName);
    EXPECT_EQ(left, nullptr);
    if (left)
        CloseHandle(left);
}

} // namespace
