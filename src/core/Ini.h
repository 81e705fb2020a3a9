#pragma once

#include <cstdint>
#include <string>

// Typed access to INI settings. Values are stored as text: integers in
// decimal, booleans as "1"/"0", floats with a dot, date-times as
// "YYYY-MM-DD HH:MM:SS" (dates and times as their half of that). A missing key
// or a text that is not of the kind reads as the default.

enum class TSettingKind { Integer, Float, Text, DateTime, Date, Time, Boolean };

struct TDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const TDateTime&) const = default;
};

std::string ReadSetting(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& defaultValue);
std::int64_t ReadSetting(const std::string& file, const std::string& section, const std::string& key,
                         std::int64_t defaultValue);
int ReadSetting(const std::string& file, const std::string& section, const std::string& key, int defaultValue);
double ReadSetting(const std::string& file, const std::string& section, const std::string& key,
                   double defaultValue);
bool ReadSetting(const std::string& file, const std::string& section, const std::string& key, bool defaultValue);
// kind: DateTime, Date or Time; the parts outside the kind come from the default.
TDateTime ReadSetting(const std::string& file, const std::string& section, const std::string& key,
                      const TDateTime& defaultValue, TSettingKind kind);

// The file's folder is created when missing and a read-only file is made
// writable first. False when the value could not be written.
bool WriteSetting(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value);
bool WriteSetting(const std::string& file, const std::string& section, const std::string& key, const char* value);
bool WriteSetting(const std::string& file, const std::string& section, const std::string& key,
                  std::int64_t value);
bool WriteSetting(const std::string& file, const std::string& section, const std::string& key, int value);
bool WriteSetting(const std::string& file, const std::string& section, const std::string& key, double value);
bool WriteSetting(const std::string& file, const std::string& section, const std::string& key, bool value);
bool WriteSetting(const std::string& file, const std::string& section, const std::string& key,
                  const TDateTime& value, TSettingKind kind);

bool SectionExists(const std::string& file, const std::string& section);
bool KeyExists(const std::string& file, const std::string& section, const std::string& key);
// True only when the section (key) existed and is gone afterwards.
bool EraseSection(const std::string& file, const std::string& section);
bool DeleteKey(const std::string& file, const std::string& section, const std::string& key);

// The text forms of the kinds, for callers that keep settings in other places.
std::string FormatDateTime(const TDateTime& value, TSettingKind kind);
bool ParseDateTime(const std::string& text, TSettingKind kind, TDateTime& value);
