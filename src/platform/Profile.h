#pragma once

#include <optional>
#include <string>
#include <vector>

// INI files with the semantics of the Windows profile functions: section and
// key names compare without regard to case, keys and values are trimmed, a
// value in matching quotes loses them, a written key replaces the first one of
// its name. On Windows these are the profile functions themselves; natively an
// implementation of the same behaviour.

// The value of a key; nothing when the file, section or key is missing. A path
// with ".." is read through a temporary copy of the file.
std::optional<std::string> ProfileRead(const std::string& file, const std::string& section,
                                       const std::string& key);
// Creates the file and its folder when missing and clears a read-only
// attribute first; false when the folder or the file cannot be written.
bool ProfileWrite(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value);
// Names in file order.
std::vector<std::string> ProfileSections(const std::string& file);
std::vector<std::string> ProfileKeys(const std::string& file, const std::string& section);
// Remove a whole section or one key (a read-only attribute is cleared first);
// nothing happens when it is missing.
bool ProfileEraseSection(const std::string& file, const std::string& section);
bool ProfileDeleteKey(const std::string& file, const std::string& section, const std::string& key);
