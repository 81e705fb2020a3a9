// UTF-8 <-> UTF-16 of core/Utf.h: text from files, tools and the network in
// UTF-8, and the same bytes read as UTF-16 from records and the system.
#include "base/Utf.h"
#include "FuzzCheck.h"

namespace {

bool HasLoneSurrogate(std::u16string_view units)
{
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = Bytes(data, size);

    const std::u16string wide = Utf8ToUtf16(bytes);
    const std::string back = Utf16ToUtf8(wide);
    Require(IsValidUtf8(back), "UTF-16 always converts to well-formed UTF-8");
    if (IsValidUtf8(bytes))
        Require(back == bytes, "well-formed UTF-8 survives the round trip");
    else
        Require(wide.find(u'\uFFFD') != std::u16string::npos,
                "ill-formed UTF-8 shows a replacement character");
    Require(!HasLoneSurrogate(wide), "UTF-8 never converts to a lone surrogate");

    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    const std::string narrow = Utf16ToUtf8(units);
    Require(IsValidUtf8(narrow), "UTF-16 with lone surrogates still converts to well-formed UTF-8");
    if (!HasLoneSurrogate(units))
        Require(Utf8ToUtf16(narrow) == units, "well-formed UTF-16 survives the round trip");
    return 0;
}
