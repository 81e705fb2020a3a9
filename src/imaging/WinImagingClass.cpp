/*
 * Reads WIM files directly, without any library. OpenWim opens the file for shared reading, checks
 * that it is long enough and carries the signature, and returns the header. ReadWimImages then
 * checks the XML block's offset and size against the file, reads it through a callback, and joins
 * byte pairs into UTF-16 units. ParseWimXml converts the text to UTF-8, checks its nesting depth,
 * parses it with rapidxml and builds one record per image number. TWinImagingClass does the file
 * work outside its mutex and takes the lock only to clear or publish the list, count and error.
 */
#include "imaging/WinImagingClass.h"

#include "base/Text.h"
#include "base/Utf.h"

#include <rapidxml/rapidxml.hpp>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <unordered_map>

#ifdef _WIN32
#include <share.h>
#include <windows.h>
#else
#include "platform/posix/HostPaths.h" // Windows paths natively reach the drives' host folders
#endif

// WIM header, little-endian from offset 0:
//   0   8  "MSWIM\0\0\0"
//   44  4  image count
//   72  4  low 32 bits of the XML block's size in bytes
//   80  8  file offset of the XML block
// The XML block is UTF-16LE with a byte-order mark; its root holds one IMAGE
// element (attribute INDEX) per image.

namespace {

constexpr char kSignature[8] = {'M', 'S', 'W', 'I', 'M', 0, 0, 0};
// rapidxml recurses once per nesting level; deeper files are refused before parsing.
constexpr int kMaxXmlDepth = 64;

// Walks from the highest byte down, shifting the value left each step. For example, bytes 01 02 at
// width 2 give 0x0201. The caller must keep offset + width inside bytes; the header length check
// in ReadWimImages covers the offsets used there.
std::uint64_t LittleEndian(std::string_view bytes, std::size_t offset, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// The deleter lets TFilePtr close the file when it leaves scope; unique_ptr skips the deleter for
// null, so a failed open needs no check.
struct TFileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using TFilePtr = std::unique_ptr<FILE, TFileCloser>;

// Others may keep reading and writing the file while we look at it.
TFilePtr OpenShared(const std::string& path)
{
#ifdef _WIN32
    const std::u16string wide = Utf8ToUtf16(path);
    // The path is converted to UTF-16 so that non-ASCII paths open; _SH_DENYNO places no sharing
    // restriction on others.
    return TFilePtr(_wfsopen(reinterpret_cast<const wchar_t*>(wide.c_str()), L"rbS", _SH_DENYNO));
#else
    return TFilePtr(std::fopen(HostPath(path).c_str(), "rb"));
#endif
}

bool Seek(FILE* file, std::uint64_t offset)
{
    // The seek functions take signed offsets, and an offset above INT64_MAX would turn negative
    // when cast, so it is refused.
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        return false;
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// Seeks back to offset 0 afterwards, so the header read in OpenWim starts at the file's beginning.
// A negative tell result counts as failure.
bool FileSize(FILE* file, std::uint64_t& size)
{
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0)
        return false;
    const __int64 end = _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0)
        return false;
    const off_t end = ftello(file);
#endif
    if (end < 0)
        return false;
    size = static_cast<std::uint64_t>(end);
    return Seek(file, 0);
}

// Opens the file and reads its header; the file stays open for the XML.
TWimReadError OpenWim(const std::string& path, TFilePtr& file, std::string& header, std::uint64_t& size)
{
    // Errors come in a fixed order: cannot open, too short, no signature. On wreNone, header holds
    // exactly kWimHeaderSize bytes.
    file = OpenShared(path);
    if (!file)
        return wreCannotOpen;
    if (!FileSize(file.get(), size))
        return wreCannotOpen;
    if (size < kWimHeaderSize)
        return wreShort;
    header.assign(kWimHeaderSize, '\0');
    if (std::fread(header.data(), 1, header.size(), file.get()) != header.size())
        return wreShort;
    if (std::memcmp(header.data(), kSignature, sizeof kSignature) != 0)
        return wreNoSignature;
    return wreNone;
}

// Element nesting of the text, counted the way rapidxml walks it: comments,
// CDATA, processing instructions and declarations nest nothing, and a quoted
// attribute value may hold '>' or "/>".
bool NestingWithin(std::string_view text, int limit)
{
    // Depth counts start tags that are not self-closing, minus end tags. For example,
    // "<a><b/></a>" peaks at 1.
    int depth = 0;
    std::size_t i = 0;
    // Moves i past the next occurrence of end. When end is missing, i moves to the text's end,
    // which stops the loop.
    const auto skipPast = [&](std::string_view end) {
        const std::size_t at = text.find(end, i);
        i = at == std::string_view::npos ? text.size() : at + end.size();
    };
    while ((i = text.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            i += 4;
            skipPast("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i += 9;
            skipPast("]]>");
        } else if (rest.starts_with("<?")) {
            i += 2;
            skipPast("?>");
        } else if (rest.starts_with("<!")) {
            // A declaration may hold bracketed parts; none of it is an element.
            int brackets = 0;
            // brackets tracks [ ] nesting, so a '>' inside a bracketed part does not end the
            // declaration. i stops on that '>', and the next find('<') moves on from it.
            for (++i; i < text.size(); ++i) {
                if (text[i] == '[')
                    ++brackets;
                else if (text[i] == ']')
                    --brackets;
                else if (text[i] == '>' && brackets <= 0)
                    break;
            }
        } else if (rest.starts_with("</")) {
            // A close without its open is not well-formed, and must not buy depth for later opens.
            if (--depth < 0)
                return false;
            skipPast(">");
        } else {
            char quote = 0;
            bool selfClosing = false;
            // Scans to the '>' that ends the start tag, skipping any '>' inside a quoted value. A
            // tag that never closes leaves selfClosing false and counts as an open.
            for (++i; i < text.size(); ++i) {
                const char c = text[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    // i is past the '<' here, so i - 1 is always inside the text.
                    selfClosing = text[i - 1] == '/';
                    break;
                }
            }
            // With a limit of 64, the 65th nested open makes the check fail.
            if (!selfClosing && ++depth > limit)
                return false;
        }
    }
    // Opens left unclosed are not refused here; parsing with validated closing tags catches them.
    return true;
}

using TNode = rapidxml::xml_node<char>;

// The element's text, trimmed; text from numeric references is made valid UTF-8.
std::string Text(const TNode* node)
{
    if (!node)
        return {};
    // Text that is not valid UTF-8 is rebuilt by a round trip through UTF-16.
    const std::string_view value = TrimView(std::string_view(node->value(), node->value_size()));
    if (IsValidUtf8(value))
        return std::string(value);
    return Utf16ToUtf8(Utf8ToUtf16(value));
}

std::string ChildText(const TNode* node, const char* name)
{
    // A null node and a missing child both give an empty string, which triggers FillImage's
    // fallbacks.
    return node ? Text(node->first_node(name)) : std::string();
}

// Decimal; anything else (or out of range) reads as 0.
std::int64_t Number(const std::string& text, std::int64_t low = INT64_MIN, std::int64_t high = INT64_MAX)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters, a leading '+', overflow, or a value outside [low, high] all give 0. For
    // example, "256" read for MAJOR with a high of 255 gives 0.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return 0;
    return value;
}

// "0x" and 1 to 8 hexadecimal digits.
bool HexPart(const std::string& text, std::uint32_t& value)
{
    // A length of 3 to 10 means "0x" plus 1 to 8 digits, so the value cannot overflow 32 bits. For
    // example, "0x1F" gives 31.
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    value = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0)
            return false;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
}

// On failure, result keeps its old value.
bool FileTimeToLocal(std::uint64_t fileTime, TDateTime& result)
{
#ifdef _WIN32
    FILETIME utc{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
    FILETIME local{};
    SYSTEMTIME parts{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &parts))
        return false;
    result = {parts.wYear, parts.wMonth, parts.wDay, parts.wHour, parts.wMinute, parts.wSecond};
#else
    // 100-ns ticks since 1601 to seconds since 1970.
    const std::time_t seconds = static_cast<std::time_t>(fileTime / 10000000) - 11644473600LL;
    std::tm parts{};
    if (!localtime_r(&seconds, &parts))
        return false;
    result = {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
              parts.tm_hour,        parts.tm_min,     parts.tm_sec};
#endif
    return true;
}

// info.Index must be set before the call, because the fallback name uses it.
void FillImage(const TNode* image, TWimImageInfo& info)
{
    info.Name = ChildText(image, "DISPLAYNAME");
    if (info.Name.empty())
        info.Name = ChildText(image, "NAME");
    if (info.Name.empty())
        info.Name = "Image Index " + std::to_string(info.Index);
    info.Description = ChildText(image, "DISPLAYDESCRIPTION");
    if (info.Description.empty())
        info.Description = ChildText(image, "DESCRIPTION");
    info.TotalBytes = Number(ChildText(image, "TOTALBYTES"));
    info.HardLinkBytes = Number(ChildText(image, "HARDLINKBYTES"));
    info.DirCount = Number(ChildText(image, "DIRCOUNT"));
    info.FileCount = Number(ChildText(image, "FILECOUNT"));

    if (const TNode* time = image->first_node("LASTMODIFICATIONTIME")) {
        std::uint32_t high = 0, low = 0;
        // Both parts must parse; otherwise LastModified stays as it was.
        if (HexPart(ChildText(time, "HIGHPART"), high) && HexPart(ChildText(time, "LOWPART"), low))
            FileTimeToLocal(std::uint64_t(high) << 32 | low, info.LastModified);
    }

    const TNode* windows = image->first_node("WINDOWS");
    // Without a WINDOWS element, only NotClient is set; the version, language and path fields stay
    // at their defaults.
    if (!windows) {
        info.NotClient = true;
        return;
    }
    // version may be null; ChildText then gives an empty string, and Number turns that into 0.
    const TNode* version = windows->first_node("VERSION");
    info.MajorVersion = static_cast<std::uint8_t>(Number(ChildText(version, "MAJOR"), 0, 255));
    info.MinorVersion = static_cast<std::uint8_t>(Number(ChildText(version, "MINOR"), 0, 255));
    const std::string type = ChildText(windows, "INSTALLATIONTYPE");
    info.IsServer = SameText(type, "Server");
    // This is an exact comparison, so a missing type or any other spelling leaves NotClient true.
    info.NotClient = type != "Client";
    // Any positive ARCH value sets Is64Bit; "0", a missing value or text that is not a number
    // leaves it false.
    info.Is64Bit = Number(ChildText(windows, "ARCH")) > 0;
    info.DefaultLanguage = ChildText(windows->first_node("LANGUAGES"), "DEFAULT");
    info.SystemRoot = ChildText(windows, "SYSTEMROOT");
    info.EditionId = ChildText(windows, "EDITIONID");
}

} // namespace

// wreNone maps to an empty text, which TWinImagingClass::LastError relies on. The last return
// covers values outside the enum.
const char* WimReadErrorText(TWimReadError error)
{
    switch (error) {
    case wreNone:
        return "";
    case wreCannotOpen:
        return "cannot open the file";
    case wreShort:
        return "the file is shorter than a WIM header";
    case wreNoSignature:
        return "no WIM signature";
    case wreBadHeader:
        return "bad WIM header";
    case wreBadXml:
        return "bad XML in the WIM";
    }
    return "";
}

TWimReadError ReadWimImages(std::string_view header, std::uint64_t fileSize, const TWimReadAt& readAt,
                            std::vector<TWimImageInfo>& images)
{
    if (header.size() < kWimHeaderSize || fileSize < kWimHeaderSize)
        return wreShort;
    if (std::memcmp(header.data(), kSignature, sizeof kSignature) != 0)
        return wreNoSignature;

    // Only the low 32 bits of the XML size are used.
    const std::uint64_t count = LittleEndian(header, 44, 4);
    const std::uint32_t xmlBytes = static_cast<std::uint32_t>(LittleEndian(header, 72, 4));
    // The offset is checked against fileSize before fileSize - xmlOffset is taken, so nothing
    // wraps. For example, a size of 1000, an offset of 900 and 200 XML bytes are refused.
    const std::uint64_t xmlOffset = LittleEndian(header, 80, 8);
    // Checked before anything is allocated: a damaged header must not make us reserve gigabytes.
    if (count > kWimMaxImages || xmlBytes < 2 || xmlBytes > kWimMaxXmlBytes || xmlOffset > fileSize ||
        xmlBytes > fileSize - xmlOffset)
        return wreBadHeader;

    // An odd last byte is no character.
    std::string raw(xmlBytes & ~1u, '\0');
    // A seek or short read in the callback becomes wreBadHeader.
    if (!readAt(xmlOffset, raw.size(), raw.data()))
        return wreBadHeader;
    // Each pair is low byte first; for example, bytes 3C 00 give u'<'.
    std::u16string units(raw.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                         static_cast<unsigned char>(raw[2 * i + 1]) << 8);
    raw = {};
    // count was checked against kWimMaxImages, so the cast keeps its value.
    const TWimReadError error = ParseWimXml(units, static_cast<std::uint32_t>(count), images);
    return error;
}

TWimReadError ParseWimXml(std::u16string_view text, std::uint32_t count, std::vector<TWimImageInfo>& images,
                          std::vector<bool>* found)
{
    if (!text.empty() && text.front() == u'\uFEFF')
        text.remove_prefix(1);
    // Everything from the first NUL unit on is dropped; with no NUL, substr keeps all of the text.
    text = text.substr(0, text.find(u'\0'));

    // Lone surrogates become U+FFFD here; rapidxml wants a terminated, writable buffer.
    std::string xml = Utf16ToUtf8(text);
    if (!NestingWithin(xml, kMaxXmlDepth))
        return wreBadXml;
    rapidxml::xml_document<char> document;
    try {
        // rapidxml parses the buffer in place, and the nodes point into xml, which lives until the
        // function returns. Mismatched end tag names throw and become wreBadXml.
        document.parse<rapidxml::parse_validate_closing_tags>(xml.data());
    } catch (const rapidxml::parse_error&) {
        return wreBadXml;
    }
    const TNode* root = document.first_node();
    if (!root)
        return wreBadXml;

    // The first IMAGE of each INDEX text wins.
    std::unordered_map<std::string_view, const TNode*> byIndex;
    // The keys are views into xml, and they are looked up only while the document lives.
    for (const TNode* image = root->first_node("IMAGE"); image; image = image->next_sibling("IMAGE")) {
        const rapidxml::xml_attribute<char>* index = image->first_attribute("INDEX");
        if (index)
            byIndex.try_emplace(std::string_view(index->value(), index->value_size()), image);
    }

    // Every number from 1 to count gets a record, even without an IMAGE element. For example, with
    // a count of 3 and INDEX 1 and 3 only, record 2 keeps just Index = 2 and an empty Name, and
    // found[1] is false.
    std::vector<TWimImageInfo> list(static_cast<std::size_t>(count));
    std::vector<bool> matched(list.size());
    for (std::uint32_t i = 1; i <= count; ++i) {
        TWimImageInfo& info = list[i - 1];
        info.Index = i;
        // Matching is by exact text, so INDEX="01" does not match image 1.
        const auto at = byIndex.find(std::to_string(i));
        if (at != byIndex.end()) {
            FillImage(at->second, info);
            matched[i - 1] = true;
        }
    }
    // images and found change only here; every earlier return leaves them untouched.
    images = std::move(list);
    if (found)
        *found = std::move(matched);
    return wreNone;
}

// Only the error is published. The image list and count stay as the last ReadImageList left them.
bool TWinImagingClass::IsWimFile(const std::string& path)
{
    TFilePtr file;
    std::string header;
    std::uint64_t size = 0;
    const TWimReadError error = OpenWim(path, file, header, size);
    std::lock_guard lock(mutex_);
    error_ = error;
    lastText_.clear();
    return error == wreNone;
}

// The same check as IsWimFile, without touching any object state.
bool IsWimSignatureFile(const std::string& path)
{
    TFilePtr file;
    std::string header;
    std::uint64_t size = 0;
    return OpenWim(path, file, header, size) == wreNone;
}

bool TWinImagingClass::ReadImageList(const std::string& path)
{
    std::vector<TWimImageInfo> images;
    return ReadImageList(path, images);
}

bool TWinImagingClass::ReadImageList(const std::string& path, std::vector<TWimImageInfo>& result)
{
    {
        // The list is emptied before the read, so other threads see an empty list while it runs;
        // the lock is not held during file I/O.
        std::lock_guard lock(mutex_);
        images_.clear();
        count_ = 0;
    }
    TFilePtr file;
    std::string header;
    std::uint64_t size = 0;
    std::vector<TWimImageInfo> images;
    TWimReadError error = OpenWim(path, file, header, size);
    if (error == wreNone) {
        FILE* handle = file.get();
        // The lambda keeps a raw handle; file keeps it open until this function returns, after
        // ReadWimImages is done.
        const auto readAt = [handle](std::uint64_t offset, std::size_t length, char* bytes) {
            return Seek(handle, offset) && std::fread(bytes, 1, length, handle) == length;
        };
        error = ReadWimImages(header, size, readAt, images);
    }
    // On failure, result receives an empty list, because ReadWimImages fills images only on
    // success.
    result = images;
    Finish(error, std::move(images));
    return error == wreNone;
}

// count_ is the list's size; after a successful read that equals the header's count, and after a
// failure it is 0.
void TWinImagingClass::Finish(TWimReadError error, std::vector<TWimImageInfo> images)
{
    std::lock_guard lock(mutex_);
    error_ = error;
    lastText_.clear();
    count_ = static_cast<int>(images.size());
    images_ = std::move(images);
}

// Returns a copy, so callers hold no reference into images_ after the lock is released.
std::optional<TWimImageInfo> TWinImagingClass::Get(std::size_t i) const
{
    std::lock_guard lock(mutex_);
    if (i >= images_.size())
        return std::nullopt;
    return images_[i];
}

std::vector<TWimImageInfo> TWinImagingClass::Images() const
{
    std::lock_guard lock(mutex_);
    return images_;
}

int TWinImagingClass::Count() const
{
    std::lock_guard lock(mutex_);
    return count_;
}

std::string TWinImagingClass::LastError() const
{
    std::lock_guard lock(mutex_);
    // A library failure text in lastText_ wins; IsWimFile and Finish clear it, so the read error's
    // text shows.
    return lastText_.empty() ? WimReadErrorText(error_) : lastText_;
}

TWimReadError TWinImagingClass::LastReadError() const
{
    std::lock_guard lock(mutex_);
    return error_;
}
