/*
 * Reads and writes INI-style profile files through the Windows private-profile functions,
 * converting between narrow and wide text with Widen and Narrow. Every read goes through
 * TReadablePath, which reads a temporary copy when the path contains "..". Reads also go through
 * ReadGrowing, which retries with a larger buffer until the answer fits. Key and section lists
 * come back as zero-separated text that SplitZeroList breaks into names. Writes first create
 * missing parent folders and clear the read-only flag. Erasing and deleting succeed without doing
 * anything when the file is absent.
 */
#include "platform/Profile.h"

#include "base/Text.h"
#include "platform/win32/WinText.h"

#include <windows.h>

namespace {

// The profile functions report a full buffer by returning its size less one
// (values) or less two (lists), so the buffer grows until the text fits.
template <typename Call>
std::wstring ReadGrowing(Call call, DWORD slack)
{
    std::wstring buffer(1024, L'\0');
    for (;;) {
        const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        // Example with 1024 characters and slack 2: a list call returning 1022 means truncation
        // (1022 + 2 is not below 1024), so the buffer grows to 4096, while a return of 500 fits
        // and is kept. Growth stops once the buffer reaches 1 << 24 characters, and whatever was
        // read then is returned.
        if (length + slack < buffer.size() || buffer.size() >= (1u << 24)) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 4);
    }
}

// Splits at each zero character. Empty pieces, from consecutive zeros or a trailing zero, are
// dropped, and text after the last zero still counts as a name.
std::vector<std::string> SplitZeroList(const std::wstring& list)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start < list.size()) {
        const size_t end = list.find(L'\0', start);
        const size_t stop = end == std::wstring::npos ? list.size() : end;
        if (stop > start)
            names.push_back(Narrow(std::wstring_view(list).substr(start, stop - start)));
        start = stop + 1;
    }
    return names;
}

// Returns true when the file is missing or not read-only, so the caller goes on; otherwise it
// reports whether removing the flag worked.
bool ClearReadOnly(const std::wstring& file)
{
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
        return true;
    return SetFileAttributesW(file.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) != 0;
}

// Creates the folder and any missing ancestors by recursing on the parent first. An existing
// non-directory at the path fails. An empty folder means the file had no folder part and counts as
// success.
bool ForceFolder(const std::wstring& folder)
{
    if (folder.empty())
        return true;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const size_t slash = folder.find_last_of(L"\\/");
    // Stop at a drive root ("C:") or a share root; those cannot be created.
    if (slash != std::wstring::npos && slash > 2 && !ForceFolder(folder.substr(0, slash)))
        return false;
    // ERROR_ALREADY_EXISTS also covers a folder made by someone else between the attribute check
    // and this call.
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// A bare file name yields an empty string, which ForceFolder accepts.
std::wstring FolderOf(const std::wstring& file)
{
    const size_t slash = file.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : file.substr(0, slash);
}

// A path with ".." is read through a temporary copy; the profile functions
// otherwise resolve and cache it under a name of their own.
class TReadablePath {
public:
    explicit TReadablePath(const std::string& file) : path_(Widen(file))
    {
        if (file.find("..") == std::string::npos)
            return;
        wchar_t folder[MAX_PATH + 1];
        wchar_t copy[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
        // GetTempPathW returns a length above the buffer size when the path does not fit; in that
        // case, or when no temporary name can be made, the original path is read directly.
        if (length == 0 || length > MAX_PATH || !GetTempFileNameW(folder, L"ini", 0, copy))
            return;
        // Recorded before the copy, so the destructor removes the temporary name whether or not
        // the copy succeeds.
        temporary_ = copy;
        if (!CopyFileW(path_.c_str(), copy, FALSE))
            DeleteFileW(copy); // the original is missing: read an absent file
        path_ = copy;
    }
    ~TReadablePath()
    {
        if (!temporary_.empty())
            DeleteFileW(temporary_.c_str());
    }
    TReadablePath(const TReadablePath&) = delete;
    TReadablePath& operator=(const TReadablePath&) = delete;

    const wchar_t* c_str() const { return path_.c_str(); }

private:
    std::wstring path_;
    std::wstring temporary_;
};

} // namespace

// A null key name makes the call list every key of the section as zero-separated text, hence slack
// 2 for lists.
std::vector<std::string> ProfileKeys(const std::string& file, const std::string& section)
{
    TReadablePath path(file);
    const std::wstring name = Widen(section);
    return SplitZeroList(ReadGrowing(
        [&](wchar_t* buffer, DWORD size) {
            return GetPrivateProfileStringW(name.c_str(), nullptr, L"", buffer, size, path.c_str());
        },
        2));
}

std::optional<std::string> ProfileRead(const std::string& file, const std::string& section,
                                       const std::string& key)
{
    // The functions cannot tell a missing key from an empty value; the key list can.
    bool present = false;
    // ProfileKeys builds its own TReadablePath, so a ".." path is copied once for the key list and
    // again at the value read below.
    for (const auto& name : ProfileKeys(file, section))
        present = present || SameText(name, key);
    if (!present)
        return std::nullopt;
    TReadablePath path(file);
    const std::wstring sectionName = Widen(section), keyName = Widen(key);
    return Narrow(ReadGrowing(
        [&](wchar_t* buffer, DWORD size) {
            return GetPrivateProfileStringW(sectionName.c_str(), keyName.c_str(), L"", buffer, size,
                                            path.c_str());
        },
        1));
}

// The result of ClearReadOnly is ignored; the write call itself reports whether the file could be
// changed.
bool ProfileWrite(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value)
{
    const std::wstring path = Widen(file);
    if (!ForceFolder(FolderOf(path)))
        return false;
    ClearReadOnly(path);
    return WritePrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(), Widen(value).c_str(),
                                      path.c_str()) != 0;
}

std::vector<std::string> ProfileSections(const std::string& file)
{
    TReadablePath path(file);
    return SplitZeroList(ReadGrowing(
        [&](wchar_t* buffer, DWORD size) { return GetPrivateProfileSectionNamesW(buffer, size, path.c_str()); },
        2));
}

// A missing file has no section to remove, so this succeeds without creating the file. A null key
// name removes the whole section.
bool ProfileEraseSection(const std::string& file, const std::string& section)
{
    const std::wstring path = Widen(file);
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return true;
    ClearReadOnly(path);
    return WritePrivateProfileStringW(Widen(section).c_str(), nullptr, nullptr, path.c_str()) != 0;
}

// A null value removes the key, and a missing file counts as success.
bool ProfileDeleteKey(const std::string& file, const std::string& section, const std::string& key)
{
    const std::wstring path = Widen(file);
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return true;
    ClearReadOnly(path);
    return WritePrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(), nullptr, path.c_str()) != 0;
}
