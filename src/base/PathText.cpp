/*
 * Works on Windows paths as text only: it splits off the drive, folder, name and extension, adds
 * or drops a trailing backslash, and replaces unsafe characters, without touching the file system.
 */
#include "base/PathText.h"

#include "base/Utf.h"

#include <algorithm>

std::string ExtractFileDrive(std::string_view path)
{
    // Any character before a colon at index 1 counts as a drive letter.
    if (path.size() >= 2 && path[1] == ':')
        return std::string(path.substr(0, 2));
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        // "\\server\share": up to the delimiter after the share name.
        size_t slashes = 0;
        // For \\srv\share\x the second backslash after the leading pair ends the drive, giving
        // \\srv\share; \\srv alone is returned whole.
        for (size_t i = 2; i < path.size(); ++i) {
            if (path[i] == '\\' && ++slashes == 2)
                return std::string(path.substr(0, i));
        }
        return std::string(path);
    }
    return {};
}

std::string ExtractFileDir(std::string_view path)
{
    const size_t at = path.find_last_of("\\:");
    if (at == std::string_view::npos)
        return {};
    // Keep the root's delimiter ("C:\") and a bare drive ("C:").
    if (path[at] == ':' || (at == 2 && path[1] == ':'))
        return std::string(path.substr(0, at + 1));
    return std::string(path.substr(0, at));
}

namespace {

// Where the name starts: after the last delimiter, or 0.
size_t NameStart(std::string_view path)
{
    const size_t at = path.find_last_of("\\/:");
    return at == std::string_view::npos ? 0 : at + 1;
}

} // namespace

std::string ExtractFilePath(std::string_view path)
{
    return std::string(path.substr(0, NameStart(path)));
}

std::string ExtractFileName(std::string_view path)
{
    return std::string(path.substr(NameStart(path)));
}

std::string ExtractFileExt(std::string_view path)
{
    // The dot is searched for only in the name, so a dot in a folder gives nothing: a.b\c yields
    // an empty extension.
    const std::string_view name = path.substr(NameStart(path));
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string ExcludeTrailingDelimiter(std::string_view path)
{
    if (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    return std::string(path);
}

std::string IncludeTrailingDelimiter(std::string_view path)
{
    std::string out(path);
    if (out.empty() || out.back() != '\\')
        out += '\\';
    return out;
}

std::string SanitisePath(std::string_view path)
{
    const std::string drive = ExtractFileDrive(path);
    const std::u16string rest = Utf8ToUtf16(path.substr(drive.size()));
    std::u16string clean;
    clean.reserve(rest.size());
    for (char16_t c : rest) {
        // Delimiters survive because the backslash is not in the set, and the drive is kept as it
        // is. Each UTF-16 unit is tested, so a character beyond U+FFFF, which takes two units,
        // becomes two underscores.
        const bool bad = c < 32 || c > 126 || std::u16string_view(u"/:*?\"<>|").find(c) != std::u16string_view::npos;
        clean += bad ? u'_' : c;
    }
    return drive + Utf16ToUtf8(clean);
}

size_t LastPos(std::string_view sub, std::string_view text)
{
    if (sub.empty())
        return 0;
    const size_t at = text.rfind(sub);
    // rfind gives a 0-based index and one is added: b in abcb gives 4.
    return at == std::string_view::npos ? 0 : at + 1;
}

int DriveIndex(std::string_view text)
{
    if (text.empty())
        return -1;
    const char c = text[0];
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a';
    return -1;
}
