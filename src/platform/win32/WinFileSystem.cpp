/*
 * Serves file and folder queries and changes with the wide-character Windows calls, converting
 * narrow strings with Widen and Narrow at each call. TWinFileSystem forwards its interface calls
 * to the free functions. Copying and deleting go through one silent shell operation, and the
 * Windows, system and temporary folders share one buffer-checking helper. ReplaceInFile reads,
 * rewrites and truncates a file through a single unshared handle.
 */
#include "platform/win32/WinFileSystem.h"

#include "base/PathText.h"
#include "base/WindowsVersion.h"
#include "platform/CodePage.h"
#include "platform/win32/FindHandle.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinSystemInfo.h"
#include "platform/win32/WinText.h"
#include "platform/win32/Wow64Redirection.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

namespace {

DWORD Attributes(const std::string& path) { return GetFileAttributesW(Widen(path).c_str()); }

// Shell operations take lists of names ended by an empty one.
std::wstring DoubleNull(const std::string& path)
{
    std::wstring out = Widen(path);
    // The wide string already ends in a null; this pushed one is the second null that closes the
    // list.
    out.push_back(L'\0');
    return out;
}

bool ShellOperation(UINT operation, const std::string& from, const std::string& to)
{
    const std::wstring source = DoubleNull(from);
    const std::wstring target = DoubleNull(to);
    SHFILEOPSTRUCTW op{};
    op.wFunc = operation;
    op.pFrom = source.c_str();
    // An empty target becomes a null pointer, as a delete has no destination.
    op.pTo = to.empty() ? nullptr : target.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI | FOF_SILENT;
    return SHFileOperationW(&op) == 0;
}

std::string FolderFrom(UINT(WINAPI* query)(LPWSTR, UINT))
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const UINT length = query(buffer, MAX_PATH + 1);
    // Zero is failure, and a length above MAX_PATH is the size that was needed, so a too-long
    // folder gives "" rather than a cut path.
    return length > 0 && length <= MAX_PATH ? Narrow(std::wstring_view(buffer, length)) : std::string();
}

UINT WINAPI WindowsFolder(LPWSTR buffer, UINT size) { return GetWindowsDirectoryW(buffer, size); }
UINT WINAPI SystemFolder(LPWSTR buffer, UINT size) { return GetSystemDirectoryW(buffer, size); }
// GetTempPathW takes its size first, so this adapter swaps the arguments to match the shared
// signature.
UINT WINAPI TempFolder(LPWSTR buffer, UINT size) { return GetTempPathW(size, buffer); }

} // namespace

bool FileExists(const std::string& path)
{
    const DWORD attributes = Attributes(path);
    // INVALID_FILE_ATTRIBUTES has the directory bit set, so it is ruled out before the bit is
    // tested.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path)
{
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool TWinFileSystem::FileExists(const std::string& path) { return ::FileExists(path); }
bool TWinFileSystem::DirectoryExists(const std::string& path) { return ::DirectoryExists(path); }

bool TWinFileSystem::NativeFileExists(const std::string& path)
{
    TWow64RedirectionOff native;
    return ::FileExists(path);
}

bool TWinFileSystem::ListDirectory(const std::string& folder, const std::string& mask,
                                   std::vector<TDirEntry>& entries)
{
    WIN32_FIND_DATAW found{};
    // The mask follows a delimiter: folder "C:\Temp" with mask "*.ini" searches "C:\Temp\*.ini".
    const TFindHandle search(FindFirstFileW(Widen(IncludeTrailingDelimiter(folder) + mask).c_str(), &found));
    if (!search.Valid())
        return GetLastError() == ERROR_FILE_NOT_FOUND; // an empty match is still a listing
    do {
        const std::wstring_view name(found.cFileName);
        if (name == L"." || name == L"..")
            continue;
        // Entries are appended; whatever the vector already held is kept.
        entries.push_back({Narrow(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search.Get(), &found));
    return true;
}

bool TWinFileSystem::NeedsTrailingDotFix() { return !WindowsAtLeast(CurrentWindowsVersion(), 6, 1); }

uint64_t FileSize(const std::string& fileName)
{
    WIN32_FIND_DATAW found{};
    const TFindHandle search(FindFirstFileW(Widen(fileName).c_str(), &found));
    if (!search.Valid())
        return 0;
    // The two halves join into 64 bits: high 1 and low 0 give 4294967296.
    return (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

bool FileDate(const std::string& fileName, TLocalDateTime& date)
{
    WIN32_FIND_DATAW found{};
    // The temporary handle closes at the end of this statement; found keeps the data read.
    if (!TFindHandle(FindFirstFileW(Widen(fileName).c_str(), &found)).Valid())
        return false;
    FILETIME local{};
    SYSTEMTIME parts{};
    // The stored time is UTC; it is shifted to local time before being split into fields.
    if (!FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &parts))
        return false;
    date = {parts.wYear, parts.wMonth, parts.wDay, parts.wHour, parts.wMinute, parts.wSecond, parts.wMilliseconds};
    return true;
}

bool CopyFiles(const std::string& source, const std::string& destination)
{
    return ShellOperation(FO_COPY, source, destination);
}

bool DeleteTree(const std::string& path) { return ShellOperation(FO_DELETE, ExcludeTrailingDelimiter(path), {}); }

bool ReplaceInFile(const std::string& fileName, const std::string& oldText, const std::string& newText)
{
    // Equal texts return false without touching the file.
    if (oldText == newText || !FileExists(fileName))
        return false;
    const std::wstring name = Widen(fileName);
    // Clearing attributes such as read-only lets the read-write open succeed.
    SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
    // Share mode 0 keeps any other handle off the file while it is rewritten.
    TWinHandle file(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid())
        return false;
    LARGE_INTEGER size{};
    // Sizes above the largest signed 32-bit value are refused so the length fits the DWORD that
    // ReadFile takes.
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > 0x7FFFFFFF)
        return false;
    std::string content(static_cast<size_t>(size.QuadPart), '\0');
    DWORD done = 0;
    if (!content.empty() && (!ReadFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &done, nullptr) ||
                             done != content.size()))
        return false;

    const std::string from = Utf8ToAnsi(oldText), to = Utf8ToAnsi(newText);
    // An old text that converts to nothing is refused, since an empty pattern would match at every
    // position.
    if (from.empty())
        return false;
    std::string result;
    size_t at = 0;
    // Each search resumes after the previous match, so inserted text is never searched again:
    // replacing "aa" with "a" in "aaaa" gives "aa".
    for (size_t hit; (hit = content.find(from, at)) != std::string::npos; at = hit + from.size())
        result.append(content, at, hit - at).append(to);
    result.append(content, at, std::string::npos);

    LARGE_INTEGER start{};
    // Rewinds so the result overwrites the old content from its first byte.
    if (!SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN))
        return false;
    if (!result.empty() &&
        (!WriteFile(file.Get(), result.data(), static_cast<DWORD>(result.size()), &done, nullptr) ||
         done != result.size()))
        return false;
    // Truncation drops the old bytes left over when the result is shorter than the original.
    return SetEndOfFile(file.Get()) != 0;
}

std::string TempFileName(const std::string& prefix, bool keep)
{
    wchar_t name[MAX_PATH + 1] = {};
    // A unique value of 0 makes GetTempFileNameW create the file, so it must be deleted when not
    // kept.
    if (!GetTempFileNameW(Widen(TempDir()).c_str(), Widen(prefix).c_str(), 0, name))
        return {};
    if (!keep)
        DeleteFileW(name);
    // The name is returned even when the file was deleted again.
    return Narrow(name);
}

std::string WindowsDir() { return FolderFrom(WindowsFolder); }
std::string SystemDir() { return FolderFrom(SystemFolder); }
std::string TempDir() { return FolderFrom(TempFolder); }

std::string SpecialFolder(int csidl)
{
    wchar_t path[MAX_PATH + 1] = {};
    if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE))
        return {};
    return Narrow(path);
}

bool IsWritable(const std::string& folder)
{
    wchar_t name[MAX_PATH + 1] = {};
    if (!GetTempFileNameW(Widen(folder).c_str(), L"", 0, name))
        return false;
    // Writable only if the created file can also be removed again.
    return DeleteFileW(name) != 0;
}
