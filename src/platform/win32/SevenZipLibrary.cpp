/*
 * Windows side of the library wrapper and of archive file access. TSevenZipLibrary loads the
 * library by full path, looks up CreateObject and supplies the system's BSTR functions;
 * TArchiveFile wraps a file handle kept as an integer, with -1 meaning closed, and stores the last
 * system error code in Error on each failure. The free functions read and set a file's size and
 * last-write time, make folders and delete files, each converting its path with Widen.
 */
#include "platform/SevenZipLibrary.h"

#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

#include <windows.h>

#include <oleauto.h>

using namespace SevenZip;

TSevenZipLibrary::~TSevenZipLibrary()
{
    Free();
}

bool TSevenZipLibrary::Load(const std::string& path)
{
    // Loading again first frees any library held, so one object holds at most one module.
    Free();
    // By full path only, so the search order can never pick up a planted copy;
    // the library's own folder is searched for its dependencies.
    module_ = LoadLibraryExW(Widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module_) {
        LastError = "LoadLibrary failed for " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    createObject_ = reinterpret_cast<TCreateObject>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), "CreateObject")));
    if (!createObject_) {
        LastError = "CreateObject missing in " + path;
        // A module without CreateObject is freed at once, leaving the object unloaded.
        Free();
        return false;
    }
    // The Windows library frees BSTRs with the system's allocator.
    allocString_ = &SysAllocStringLen;
    freeString_ = &SysFreeString;
    LastError.clear();
    return true;
}

void TSevenZipLibrary::Free()
{
    if (module_)
        FreeLibrary(static_cast<HMODULE>(module_));
    module_ = nullptr;
    createObject_ = nullptr;
}

THResult TSevenZipLibrary::CreateObject(const TGuid& clsid, const TGuid& iid, void** object)
{
    *object = nullptr;
    // With no library loaded the out pointer stays null and kFail is returned.
    return createObject_ ? createObject_(&clsid, &iid, object) : kFail;
}

TBstr TSevenZipLibrary::AllocString(const std::wstring& text)
{
    return allocString_(text.data(), static_cast<unsigned>(text.size()));
}

std::wstring TSevenZipLibrary::TakeString(TPropVariant& value)
{
    std::wstring text;
    // Copies the text out before Clear frees it; non-BSTR values give an empty string.
    if (value.vt == kVtBstr && value.bstrVal)
        text.assign(value.bstrVal, SysStringLen(value.bstrVal));
    Clear(value);
    return text;
}

void TSevenZipLibrary::Clear(TPropVariant& value)
{
    // Only a BSTR value owns memory that is freed here; values of other types are reset without
    // any release.
    if (value.vt == kVtBstr && value.bstrVal)
        SysFreeString(value.bstrVal);
    value.vt = kVtEmpty;
    // Zeroes the union as well, so no stale pointer survives in the cleared value.
    value.uhVal = 0;
}

TArchiveFile::~TArchiveFile()
{
    Close();
}

namespace {

HANDLE Handle(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

} // namespace

bool TArchiveFile::OpenRead(const std::string& path)
{
    // Any handle already held is closed before a new file is opened.
    Close();
    const HANDLE file =
        CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Error = static_cast<int>(GetLastError());
        return false;
    }
    // Stored as an integer; INVALID_HANDLE_VALUE is also -1, the same value Close treats as
    // closed.
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

bool TArchiveFile::Create(const std::string& path)
{
    Close();
    const std::wstring wide = Widen(path);
    // A read-only file left by an earlier extraction is replaced like any other.
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    const HANDLE file =
        CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Error = static_cast<int>(GetLastError());
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

bool TArchiveFile::Read(void* data, std::uint32_t size, std::uint32_t& done)
{
    DWORD read = 0;
    const BOOL ok = ReadFile(Handle(handle_), data, size, &read, nullptr);
    // done is set even when the read fails, holding whatever count the system reported.
    done = read;
    if (!ok)
        Error = static_cast<int>(GetLastError());
    return ok;
}

bool TArchiveFile::Write(const void* data, std::uint32_t size, std::uint32_t& done)
{
    DWORD written = 0;
    const BOOL ok = WriteFile(Handle(handle_), data, size, &written, nullptr);
    done = written;
    if (!ok)
        Error = static_cast<int>(GetLastError());
    return ok;
}

bool TArchiveFile::Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t& position)
{
    LARGE_INTEGER distance, result;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(Handle(handle_), distance, &result, origin)) {
        Error = static_cast<int>(GetLastError());
        return false;
    }
    position = static_cast<std::uint64_t>(result.QuadPart);
    return true;
}

bool TArchiveFile::SetModified(std::uint64_t fileTime)
{
    // The 64-bit time is split into low and high halves: 0x0000000100000002 gives low 2 and high
    // 1.
    FILETIME time{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
    // Only the last-write time changes; the null pointers leave creation and access times as they
    // are.
    if (!SetFileTime(Handle(handle_), nullptr, nullptr, &time)) {
        Error = static_cast<int>(GetLastError());
        return false;
    }
    return true;
}

void TArchiveFile::Close()
{
    // -1 marks no open file, so Close can be called repeatedly, including from the destructor.
    if (handle_ != -1)
        CloseHandle(Handle(handle_));
    handle_ = -1;
}

bool ArchiveFileStamp(const std::string& path, std::uint64_t& size, std::uint64_t& fileTime)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A folder or a path that cannot be read gives false, leaving size and fileTime unchanged.
    if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    fileTime = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
               data.ftLastWriteTime.dwLowDateTime;
    return true;
}

bool SetArchiveFileTime(const std::string& path, std::uint64_t fileTime)
{
    // FILE_WRITE_ATTRIBUTES is the only access asked for, enough for SetFileTime.
    const HANDLE handle = CreateFileW(Widen(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // Closes the handle on return whether or not SetFileTime succeeds.
    const TWinHandle owner(handle);
    FILETIME time{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
    return SetFileTime(handle, nullptr, nullptr, &time) != 0;
}

bool MakeArchiveFolder(const std::string& folder)
{
    const std::wstring wide = Widen(folder);
    // When creation fails, a folder already at that path still counts as success, while a file of
    // that name gives false.
    if (CreateDirectoryW(wide.c_str(), nullptr))
        return true;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DeleteArchiveFile(const std::string& path)
{
    return DeleteFileW(Widen(path).c_str()) != 0;
}
