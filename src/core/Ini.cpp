/*
 * Turns settings between INI text and typed values, with the profile calls doing the file access.
 * Each typed read fetches the raw text and parses it strictly. It falls back to the caller's
 * default when the key is missing or the whole text does not parse. The int and bool reads go
 * through the 64-bit integer read. Writes format the value and hand it to ProfileWrite. Date and
 * time texts use FormatDateTime and ParseDateTime, which callers outside the INI file share.
 */
#include "core/Ini.h"

#include "base/Text.h"
#include "platform/Profile.h"

#include <charconv>
#include <cstdio>

namespace {

bool ParseInteger(std::string_view text, std::int64_t& value)
{
    int base = 10;
    bool negative = false;
    // A single sign is taken before any hex prefix, so "-$10" reads as -16. from_chars on an
    // unsigned type accepts no sign of its own, so "--5" fails.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Hex as the settings of older versions may hold it.
    if (text.size() > 1 && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return false;
    // The negative side allows one more, so the magnitude of INT64_MIN is accepted; anything
    // larger fails rather than wrapping.
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1 : 0))
        return false;
    value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

bool ValidDate(const TDateTime& v)
{
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The table allows 29 days in February; the leap-year test below then rejects the 29th in
    // other years, e.g. 1900, which is divisible by 100 but not by 400.
    if (v.year < 1 || v.year > 9999 || v.month < 1 || v.month > 12 || v.day < 1 || v.day > days[v.month - 1])
        return false;
    const bool leap = (v.year % 4 == 0 && v.year % 100 != 0) || v.year % 400 == 0;
    return !(v.month == 2 && v.day == 29 && !leap);
}

bool ValidTime(const TDateTime& v)
{
    return v.hour >= 0 && v.hour < 24 && v.minute >= 0 && v.minute < 60 && v.second >= 0 && v.second < 60;
}

} // namespace

std::string FormatDateTime(const TDateTime& v, TSettingKind kind)
{
    char text[32];
    switch (kind) {
    case TSettingKind::Date:
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", v.year, v.month, v.day);
        break;
    case TSettingKind::Time:
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", v.hour, v.minute, v.second);
        break;
    default:
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", v.year, v.month, v.day, v.hour,
                      v.minute, v.second);
        break;
    }
    // The full form needs 20 bytes with its terminator, well within the 32 of the buffer.
    return text;
}

bool ParseDateTime(const std::string& text, TSettingKind kind, TDateTime& value)
{
    // Starting from the caller's value leaves the fields outside the kind untouched. Working on a
    // copy means a failed parse changes nothing.
    TDateTime v = value;
    char tail = 0;
    int fields = 0;
    switch (kind) {
    case TSettingKind::Date:
        // The trailing %c catches any character after the last field: it makes sscanf return 4
        // instead of 3, which is rejected.
        fields = std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &v.year, &v.month, &v.day, &tail);
        if (fields != 3 || !ValidDate(v))
            return false;
        break;
    case TSettingKind::Time:
        fields = std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &v.hour, &v.minute, &v.second, &tail);
        if (fields != 3 || !ValidTime(v))
            return false;
        break;
    default:
        fields = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &v.year, &v.month, &v.day, &v.hour,
                             &v.minute, &v.second, &tail);
        if (fields != 6 || !ValidDate(v) || !ValidTime(v))
            return false;
        break;
    }
    value = v;
    return true;
}

std::string ReadSetting(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& defaultValue)
{
    return ProfileRead(file, section, key).value_or(defaultValue);
}

std::int64_t ReadSetting(const std::string& file, const std::string& section, const std::string& key,
                         std::int64_t defaultValue)
{
    std::int64_t value;
    const auto text = ProfileRead(file, section, key);
    return text && ParseInteger(*text, value) ? value : defaultValue;
}

int ReadSetting(const std::string& file, const std::string& section, const std::string& key, int defaultValue)
{
    const std::int64_t value = ReadSetting(file, section, key, static_cast<std::int64_t>(defaultValue));
    // A value outside the 32-bit range gives the default rather than a clamped or truncated
    // number, so "4294967296" reads as defaultValue.
    return value >= INT32_MIN && value <= INT32_MAX ? static_cast<int>(value) : defaultValue;
}

double ReadSetting(const std::string& file, const std::string& section, const std::string& key,
                   double defaultValue)
{
    const auto text = ProfileRead(file, section, key);
    if (!text || text->empty())
        return defaultValue;
    double value = 0;
    const auto result = std::from_chars(text->data(), text->data() + text->size(), value);
    // from_chars reads a dot as the decimal point regardless of locale and takes no leading '+' or
    // blank. Trailing characters such as a space fail the end check and give the default.
    return result.ec == std::errc() && result.ptr == text->data() + text->size() ? value : defaultValue;
}

bool ReadSetting(const std::string& file, const std::string& section, const std::string& key, bool defaultValue)
{
    // Any integer other than 0 is true, as the settings have always been read.
    return ReadSetting(file, section, key, static_cast<std::int64_t>(defaultValue ? 1 : 0)) != 0;
}

TDateTime ReadSetting(const std::string& file, const std::string& section, const std::string& key,
                      const TDateTime& defaultValue, TSettingKind kind)
{
    TDateTime value = defaultValue;
    const auto text = ProfileRead(file, section, key);
    return text && ParseDateTime(*text, kind, value) ? value : defaultValue;
}

bool WriteSetting(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value)
{
    return ProfileWrite(file, section, key, value);
}

bool WriteSetting(const std::string& file, const std::string& section, const std::string& key, const char* value)
{
    return ProfileWrite(file, section, key, value);
}

bool WriteSetting(const std::string& file, const std::string& section, const std::string& key,
                  std::int64_t value)
{
    return ProfileWrite(file, section, key, std::to_string(value));
}

bool WriteSetting(const std::string& file, const std::string& section, const std::string& key, int value)
{
    return ProfileWrite(file, section, key, std::to_string(value));
}

bool WriteSetting(const std::string& file, const std::string& section, const std::string& key, double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    // to_chars without a format writes the shortest text that reads back to the same double, which
    // the double ReadSetting parses again.
    return ProfileWrite(file, section, key, std::string(text, result.ptr));
}

bool WriteSetting(const std::string& file, const std::string& section, const std::string& key, bool value)
{
    return ProfileWrite(file, section, key, value ? "1" : "0");
}

bool WriteSetting(const std::string& file, const std::string& section, const std::string& key,
                  const TDateTime& value, TSettingKind kind)
{
    return ProfileWrite(file, section, key, FormatDateTime(value, kind));
}

bool SectionExists(const std::string& file, const std::string& section)
{
    // Names are compared without regard to case, so "Main" finds a section stored as "MAIN".
    for (const auto& name : ProfileSections(file)) {
        if (SameText(name, section))
            return true;
    }
    return false;
}

bool KeyExists(const std::string& file, const std::string& section, const std::string& key)
{
    return ProfileRead(file, section, key).has_value();
}

bool EraseSection(const std::string& file, const std::string& section)
{
    if (!SectionExists(file, section))
        return false;
    // Success is judged by looking again afterwards, not by the erase call, so a section that
    // survives the erase reports false.
    ProfileEraseSection(file, section);
    return !SectionExists(file, section);
}

bool DeleteKey(const std::string& file, const std::string& section, const std::string& key)
{
    if (!KeyExists(file, section, key))
        return false;
    ProfileDeleteKey(file, section, key);
    return !KeyExists(file, section, key);
}
