/*
 * Reads and writes the fields of the shared probe record in place. 32-bit numbers are stored
 * little-endian, byte by byte. Texts are UTF-16LE with an ending 0 character, converted from and
 * to UTF-8. Each text write checks the field's size first, so nothing lands past a field.
 */
#include "probe/ProbeRecord.h"

#include "base/Utf.h"

#include <cstring>

std::uint32_t TProbeRecord::ReadU32(size_t at) const
{
    // Example: the bytes 78 56 34 12 read as 0x12345678.
    return std::uint32_t(bytes_[at]) | std::uint32_t(bytes_[at + 1]) << 8 | std::uint32_t(bytes_[at + 2]) << 16 |
           std::uint32_t(bytes_[at + 3]) << 24;
}

void TProbeRecord::WriteU32(size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes_[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

std::string TProbeRecord::ReadText(size_t at, size_t bytes) const
{
    std::u16string text;
    // Stops at the first 0 unit or at the field's end, so a field without its ending 0 is read
    // whole.
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const char16_t c = static_cast<char16_t>(bytes_[at + i] | bytes_[at + i + 1] << 8);
        if (c == 0)
            break;
        text += c;
    }
    return Utf16ToUtf8(text);
}

bool TProbeRecord::Fits(const std::string& text, size_t bytes)
{
    // Example: the 512-byte URL field takes at most 255 UTF-16 units plus the ending 0.
    return (Utf8ToUtf16(text).size() + 1) * 2 <= bytes;
}

bool TProbeRecord::UrlFits(const std::string& url) { return Fits(url, kUrlBytes); }

bool TProbeRecord::WriteText(size_t at, size_t bytes, const std::string& text)
{
    if (!Fits(text, bytes))
        return false;
    const std::u16string wide = Utf8ToUtf16(text);
    for (size_t i = 0; i < wide.size(); ++i) {
        bytes_[at + 2 * i] = static_cast<unsigned char>(wide[i]);
        bytes_[at + 2 * i + 1] = static_cast<unsigned char>(wide[i] >> 8);
    }
    bytes_[at + 2 * wide.size()] = 0;
    bytes_[at + 2 * wide.size() + 1] = 0;
    return true;
}

std::string TProbeRecord::Branch() const
{
    std::string name;
    for (size_t i = 0; i + 1 < kBranchBytes; i += 2) {
        const unsigned c = bytes_[kBranch + i] | bytes_[kBranch + i + 1] << 8;
        // The 12-byte field holds 6 units, so at most 5 letters fit before the 0.
        if (c == 0)
            return name.size() >= 1 && name.size() <= 5 ? name : std::string();
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!allowed)
            return {};
        name += static_cast<char>(c);
    }
    return {}; // no ending 0 inside the field
}

void TProbeRecord::Clear() { std::memset(bytes_, 0, kSize); }
