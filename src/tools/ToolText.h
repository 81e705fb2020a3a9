#pragma once

#include "base/Format.h"

#include <string>
#include <string_view>
#include <vector>

// Texts the tool adapters leave in LastError; callers append them to their
// own Chinese messages.
inline constexpr const char* kFileVerifyError = "File verify error";
inline constexpr const char* kFileExtractError = "File extract error";
inline constexpr const char* kPartitionInitializeError = "Partition initialize error";
inline constexpr const char* kEfiPartitionCreateError = "EFI partition create error";
inline constexpr const char* kPartitionCreateError = "Partition create error";
inline constexpr const char* kPartitionDeleteError = "Partition delete error";
inline constexpr const char* kSetFirstPartitionError = "Set first partition error";
inline constexpr const char* kAssignLetterError = "Partition assign letter error";
inline constexpr const char* kPartitionResizeError = "Partition resize error";
inline constexpr const char* kPartitionFormatError = "Partition format error";
inline constexpr const char* kPartitionClearError = "Partition clear error";
inline constexpr const char* kFileCopyError = "File copy error";
// A program did not start and the system gave no text for why.
inline constexpr const char* kProgramStartError = "Program start error";

// The lines of a tool's text, split at CR LF, LF or CR; a final line break
// adds no empty line.
// A drive letter's character: A-Z of either case.
inline bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::vector<std::string> SplitLines(std::string_view text);

// "name: value" lines as the tools print them. A line without ':' has no name.
struct TNameValue {
    std::string Name;
    std::string Value;
    bool HasName = false;
};
TNameValue SplitNameValue(std::string_view line);
// The value of the first line whose trimmed name equals name (case ignored),
// trimmed; found tells whether there was one.
std::string ValueOf(const std::vector<std::string>& lines, std::string_view name, bool* found = nullptr);

// prefix + ": " + detail, or the bare prefix when there is no detail.
std::string Prefixed(std::string_view prefix, std::string_view detail);

// A decimal integer after optional leading blanks; 0 when the text is not one.
long long IntegerOrZero(std::string_view text);

// A path or label that cannot reach a tool inside quotes (a double quote, a
// control character, or a trailing backslash that would escape the closing
// quote).
inline constexpr const char* kQuotedArgumentError = "Invalid path or label";
