/*
 * Implements the updater's file and process operations on Windows. They check whether a file
 * exists and how big it is, delete, copy and move files, create folder chains, set a file's last
 * write time, recognise a six-byte archive signature, and start a program. Paths come in as narrow
 * strings and are widened for each call. Failures return false rather than throwing. Extract and
 * Pause go to hooks_ when those are set: Extract reports an error without its hook, and Pause
 * sleeps directly without its hook.
 */
#include "net/win32/WinUpdateHost.h"

#include "base/PathText.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

#include <windows.h>

#include <oleauto.h>

#include <algorithm>

namespace {

// A read-only file would refuse to be replaced or deleted.
void MakeWritable(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // Clears only the read-only bit and keeps the other attributes. A missing file is left alone.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

std::wstring Quoted(const std::string& text)
{
    // Quoting keeps paths with spaces as single arguments.
    return L"\"" + Widen(text) + L"\"";
}

} // namespace

bool TWinUpdateHost::FileExists(const std::string& file)
{
    const DWORD attributes = GetFileAttributesW(Widen(file).c_str());
    // A directory counts as no file.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool TWinUpdateHost::FileSize(const std::string& file, std::int64_t& size)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Widen(file).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // The high half is shifted 32 bits and joined with the low half. For example, high 1 and low 0
    // give 4294967296 bytes.
    size =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    return true;
}

bool TWinUpdateHost::RemoveFile(const std::string& file)
{
    const std::wstring path = Widen(file);
    // DeleteFileW refuses read-only files, so the bit is cleared first.
    MakeWritable(path);
    return DeleteFileW(path.c_str()) != FALSE;
}

bool TWinUpdateHost::ForceFolder(const std::string& folder)
{
    // With the trailing delimiter removed, ExtractFileDir returns the parent folder and not the
    // path itself.
    const std::string path = ExcludeTrailingDelimiter(folder);
    if (path.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    // If something exists at the path, the result is true only when it is a directory. A file of
    // that name makes this fail.
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::string parent = ExtractFileDir(path);
    // The recursion stops at an empty parent, at a parent equal to the path, or at a drive such as
    // "C:". For example, "C:\A\B" first creates "C:\A" and then "C:\A\B".
    if (!parent.empty() && parent != path && parent.back() != ':' && !ForceFolder(parent))
        return false;
    // ERROR_ALREADY_EXISTS also counts as success, which covers a folder created by someone else
    // in the meantime.
    return CreateDirectoryW(Widen(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool TWinUpdateHost::CopyFileOver(const std::string& source, const std::string& destination)
{
    const std::wstring target = Widen(destination);
    MakeWritable(target);
    // FALSE for bFailIfExists means an existing destination is overwritten.
    return CopyFileW(Widen(source).c_str(), target.c_str(), FALSE) != FALSE;
}

// MOVEFILE_WRITE_THROUGH makes the call return only once a cross-volume copy has been flushed to
// disk.
bool TWinUpdateHost::MoveTo(const std::string& source, const std::string& destination)
{
    // The download may sit on another volume than the program.
    return MoveFileExW(Widen(source).c_str(), Widen(destination).c_str(),
                       MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool TWinUpdateHost::SetLastWriteTime(const std::string& file, double days)
{
    SYSTEMTIME local{};
    FILETIME localTime{}, utc{};
    // days is a variant date whose fraction is the time of day. It is read as local time and
    // converted to UTC for the file system.
    if (!VariantTimeToSystemTime(days, &local) || !SystemTimeToFileTime(&local, &localTime) ||
        !LocalFileTimeToFileTime(&localTime, &utc))
        return false;
    // FILE_WRITE_ATTRIBUTES is enough for SetFileTime. Only the last write time is set; the null
    // arguments leave the creation and access times unchanged.
    TWinHandle handle(CreateFileW(Widen(file).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    return handle.Valid() && SetFileTime(handle.Get(), nullptr, nullptr, &utc);
}

bool TWinUpdateHost::IsSevenZip(const std::string& file)
{
    TWinHandle handle(CreateFileW(Widen(file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.Valid())
        return false;
    unsigned char head[6] = {};
    DWORD read = 0;
    static const unsigned char kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    // A file shorter than six bytes, or a failed read, gives false.
    return ReadFile(handle.Get(), head, sizeof head, &read, nullptr) && read == sizeof head &&
           std::equal(head, head + sizeof head, kSignature);
}

bool TWinUpdateHost::Extract(const std::string& archive, const std::string& folder,
                             const std::vector<std::string>& names, const std::string& password,
                             std::string& errorText)
{
    if (!hooks_.Extract) {
        errorText = "no archive library";
        return false;
    }
    return hooks_.Extract(archive, folder, names, password, errorText);
}

bool TWinUpdateHost::Pause(std::uint32_t milliseconds)
{
    // The hook's answer replaces the plain sleep entirely.
    if (hooks_.Pause)
        return hooks_.Pause(milliseconds);
    Sleep(milliseconds);
    // The fallback always sleeps the full time and then reports false when a stop was requested.
    return !Stopping();
}

bool TWinUpdateHost::StartProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    std::wstring line = Quoted(program);
    for (const auto& argument : arguments)
        line += L" " + Quoted(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The application name is given separately from the quoted command line. The working folder is
    // the program's own folder, and no handles are inherited.
    if (!CreateProcessW(Widen(program).c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        Widen(ExtractFileDir(program)).c_str(), &startup, &process))
        return false;
    // The wrappers close both handles on return. The started program is not waited for.
    TWinHandle processHandle(process.hProcess);
    TWinHandle threadHandle(process.hThread);
    return true;
}
