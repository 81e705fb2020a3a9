// wimlib-imagex's stand-in under wine. It logs its arguments, as the C
// runtime split them, to "wimlib-imagex.args" beside it (one a line, UTF-8)
// and its process id to "wimlib-imagex.pid", then prints as the tool does:
// progress redrawn after a bare CR, in several writes with short pauses (one
// of them ending mid-line), the last progress line ending with a line end.
// Text goes out in code page 936, as on a Chinese Windows console, with the
// CRLF line ends of the C runtime's text mode.
//
// "wimlib-imagex.control" beside it (UTF-8) scripts the run, one directive a line:
//   say TEXT         TEXT as a line before anything else
//   fail CODE TEXT   after the first progress line, the tool's closing error
//                    lines with TEXT last; exit code CODE
//   hang             after the first progress lines, a minute's sleep
// capture, append and optimize print progress; other commands print nothing.
#include <windows.h>

#include <cstdlib>
#include <cwctype>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPauseMs = 30;
constexpr DWORD kHangMs = 60000;
constexpr UINT kChineseCodePage = 936;

std::string Encode(const std::wstring& text, UINT codePage)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

std::wstring DecodeUtf8(const std::string& text)
{
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

bool WriteWhole(const std::wstring& path, const std::string& bytes)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

std::string ReadWhole(const std::wstring& path)
{
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

// One write to standard output, then a pause: the reader sees it apart from the next.
void Piece(const std::wstring& text)
{
    const std::string bytes = Encode(text, kChineseCodePage);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
              nullptr);
    Sleep(kPauseMs);
}

std::wstring Progress(int mib, int total)
{
    return L"\rArchiving file data: " + std::to_wstring(mib) + L" MiB of " + std::to_wstring(total) +
           L" MiB (" + std::to_wstring(mib * 100 / total) + L"%) done";
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The compression line for a --compress= value; capture's default is LZX.
std::wstring CompressionName(const std::vector<std::wstring>& args)
{
    for (const auto& arg : args) {
        const std::wstring prefix = L"--compress=";
        if (arg.rfind(prefix, 0) != 0)
            continue;
        const std::wstring value = Lower(arg.substr(prefix.size()));
        if (value == L"xpress" || value == L"fast")
            return L"XPRESS";
        if (value == L"lzms" || value == L"recovery")
            return L"LZMS";
        if (value == L"none")
            return L"";
    }
    return L"LZX";
}

struct TScript {
    std::vector<std::wstring> Say;
    bool Fails = false;
    int FailCode = 0;
    std::wstring FailText;
    bool Hangs = false;
};

TScript ReadScript(const std::wstring& path)
{
    TScript script;
    const std::wstring text = DecodeUtf8(ReadWhole(path));
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(L'\n', at);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        const size_t space = line.find(L' ');
        const std::wstring word = line.substr(0, space);
        const std::wstring rest = space == std::wstring::npos ? L"" : line.substr(space + 1);
        if (word == L"say") {
            script.Say.push_back(rest);
        } else if (word == L"fail") {
            const size_t gap = rest.find(L' ');
            script.Fails = true;
            script.FailCode = static_cast<int>(std::wcstoul(rest.substr(0, gap).c_str(), nullptr, 10));
            script.FailText = gap == std::wstring::npos ? L"" : rest.substr(gap + 1);
        } else if (word == L"hang") {
            script.Hangs = true;
        }
    }
    return script;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    wchar_t modulePath[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, modulePath, MAX_PATH);
    std::wstring folder = modulePath;
    folder = folder.substr(0, folder.rfind(L'\\') + 1);

    std::vector<std::wstring> args(argv + 1, argv + argc);
    std::string log;
    for (const auto& arg : args)
        log += Encode(arg, CP_UTF8) + "\n";
    WriteWhole(folder + L"wimlib-imagex.args", log);
    WriteWhole(folder + L"wimlib-imagex.pid", std::to_string(GetCurrentProcessId()));
    const TScript script = ReadScript(folder + L"wimlib-imagex.control");

    for (const auto& line : script.Say)
        Piece(line + L"\r\n");
    const std::wstring command = args.empty() ? L"" : args[0];
    const std::wstring target = args.size() > 1 ? args[1] : L"";
    const auto failNow = [&] {
        Piece(L"\r\nERROR: Exiting with error code " + std::to_wstring(script.FailCode) + L":\r\n       " +
              script.FailText + L"\r\n");
        return script.FailCode;
    };
    const bool adds = command == L"capture" || command == L"append";
    if (!adds && command != L"optimize")
        return script.Fails ? failNow() : 0;

    const int total = 2048;
    if (adds) {
        Piece(L"Scanning \"" + target + L"\"\r\n");
        Piece(L"\r" + std::to_wstring(total) + L" MiB scanned (1024 files, 64 directories)    \r\n");
    } else {
        Piece(L"\"" + target + L"\" original size: " + std::to_wstring(total * 1024) + L" KiB\r\n");
    }
    const std::wstring compression = CompressionName(args);
    if (!compression.empty())
        Piece(L"Using " + compression + L" compression with 2 threads\r\n");
    Piece(Progress(0, total));
    if (script.Fails)
        return failNow();
    Piece(Progress(512, total));
    if (script.Hangs) {
        Sleep(kHangMs);
        return 0;
    }
    // A redraw split across two writes.
    const std::wstring half = Progress(1024, total);
    const size_t cut = half.find(L" of ");
    Piece(half.substr(0, cut));
    Piece(half.substr(cut));
    Piece(Progress(1536, total));
    Piece(Progress(total, total) + L"\r\n");
    if (command == L"optimize")
        Piece(L"\"" + target + L"\" optimized size: " + std::to_wstring(total * 1024) +
              L" KiB\r\nSpace saved: 0 KiB\r\n");
    return 0;
}
