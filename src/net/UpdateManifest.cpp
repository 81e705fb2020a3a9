/*
 * Turns the update server's JSON manifest text into a TUpdateManifest. ReadUpdateManifest parses
 * without exceptions and fills the top-level fields. It then hands the "update" object to
 * ReadProgram, the "basic" list to ReadEntries and each "branch" object to ReadBranch, which
 * reuses ReadEntries; ReadEntry uses ReadFile for an archive's inner files. Every field goes
 * through a small getter that looks up one key and yields "", 0, false or nullopt when the key is
 * missing or of another JSON type, so one bad field never stops the rest from being read.
 */
#include "net/UpdateManifest.h"

#include "base/Text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

using TJson = nlohmann::json;

// Returns a pointer into object, valid only while object lives, or nullptr when the key is absent;
// every getter below starts here.
const TJson* Member(const TJson& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A missing key and a non-string both give "", so callers cannot tell them from an empty text;
// OptionalText keeps that difference.
std::string Text(const TJson& object, const char* key)
{
    const TJson* value = Member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<std::string> OptionalText(const TJson& object, const char* key)
{
    const TJson* value = Member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> Flag(const TJson& object, const char* key)
{
    const TJson* value = Member(object, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

// A float such as 3.0 is not an integer to nlohmann::json and gives nullopt. So does an unsigned
// value above INT64_MAX, which would otherwise turn negative.
std::optional<std::int64_t> Integer(const TJson& object, const char* key)
{
    const TJson* value = Member(object, key);
    if (!value)
        return std::nullopt;
    // The parser stores non-negative integers as unsigned, so this branch takes the negative ones
    // and the next branch the rest.
    if (value->is_number_integer() && !value->is_number_unsigned())
        return value->get<std::int64_t>();
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(value->get<std::uint64_t>());
    return std::nullopt;
}

double Number(const TJson& object, const char* key)
{
    const TJson* value = Member(object, key);
    if (!value || !value->is_number())
        return 0;
    const double number = value->get<double>();
    return std::isfinite(number) ? number : 0;
}

// A value outside 0 to 65535 gives 0 rather than being cut down, e.g. 70000 reads as 0, not 4464.
std::uint16_t MiB(const TJson& object, const char* key)
{
    const auto value = Integer(object, key);
    return value && *value >= 0 && *value <= 0xFFFF ? static_cast<std::uint16_t>(*value) : 0;
}

// "enable" is read as text: a boolean, or a text (or number) converted the
// way the settings file's values are; anything unreadable keeps the default.
bool EnableFlag(const TJson& object)
{
    // An absent key leaves updates enabled. A string counts as false only when, trimmed, it is "0"
    // or matches "false" by SameText, so " 0 " gives false and "no" gives true; a float such as
    // 0.0 is no integer and also gives true.
    const TJson* value = Member(object, "enable");
    if (!value)
        return true;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number_integer())
        return value->get<std::int64_t>() != 0;
    if (value->is_string()) {
        const std::string text = Trim(value->get<std::string>());
        if (SameText(text, "false") || text == "0")
            return false;
    }
    return true;
}

TManifestFile ReadFile(const TJson& object)
{
    TManifestFile file;
    file.Name = Text(object, "name");
    file.Delete = Flag(object, "delete").value_or(false);
    file.Hash = Text(object, "hash");
    // Stays nullopt when absent, so a stated size of 0 differs from none.
    file.Size = Integer(object, "size");
    file.Ver = Text(object, "ver");
    return file;
}

TManifestEntry ReadEntry(const TJson& object)
{
    TManifestEntry entry;
    const auto type = Integer(object, "type");
    // Only types 1 and 2 are kept; an absent type or any other value, e.g. 3, becomes 0.
    entry.Type = type && (*type == 1 || *type == 2) ? static_cast<int>(*type) : 0;
    // E.g. "tags": "13" gives bits 1 and 3, 0x0A.
    entry.Tags = TagMask(Text(object, "tags"));
    entry.Name = Text(object, "name");
    entry.Dir = Text(object, "dir");
    if (const TJson* files = Member(object, "file"); files && files->is_array()) {
        for (const TJson& file : *files)
            if (file.is_object())
                entry.Files.push_back(ReadFile(file));
    }
    entry.Delete = Flag(object, "delete").value_or(false);
    entry.Hash = Text(object, "hash");
    entry.Size = Integer(object, "size");
    entry.Ver = Text(object, "ver");
    entry.Url = Text(object, "url");
    entry.Time = Number(object, "time");
    entry.History = Text(object, "history");
    return entry;
}

void ReadEntries(const TJson& list, std::vector<TManifestEntry>& entries)
{
    for (const TJson& element : list)
        if (element.is_object())
            entries.push_back(ReadEntry(element));
}

TManifestBranch ReadBranch(const TJson& object)
{
    TManifestBranch branch;
    branch.Name = Text(object, "name");
    branch.Info = Text(object, "Info");
    branch.Type = Text(object, "type");
    branch.UDSize = MiB(object, "UDSize");
    branch.EFISize = MiB(object, "EFISize");
    // Set even for an empty list, so a branch listing no files can be told from one without the
    // key.
    if (const TJson* files = Member(object, "file"); files && files->is_array()) {
        branch.HasFiles = true;
        ReadEntries(*files, branch.Files);
    }
    branch.History = Text(object, "history");
    return branch;
}

TManifestProgram ReadProgram(const TJson& object)
{
    TManifestProgram program;
    program.Name = Text(object, "name");
    program.Time = Text(object, "time");
    program.Ver = Text(object, "ver");
    program.Url = Text(object, "url");
    program.History = Text(object, "history");
    program.Silent = Flag(object, "silent").value_or(false);
    program.FileHash = Text(object, "filehash");
    program.FileTime = Number(object, "filetime");
    program.Hash = Text(object, "hash");
    return program;
}

} // namespace

// Bits are ORed, so repeats change nothing: "17x9" gives bits 1 and 7, 0x82, with "x" and "9"
// ignored.
std::uint8_t TagMask(std::string_view tags)
{
    std::uint8_t mask = 0;
    for (const char c : tags)
        if (c >= '0' && c <= '7')
            mask |= static_cast<std::uint8_t>(1u << (c - '0'));
    return mask;
}

bool ReadUpdateManifest(std::string_view text, TUpdateManifest& out)
{
    // Cleared first so a failed read leaves a default manifest, not fields from an earlier one.
    out = {};
    // No exceptions: a damaged manifest is an ordinary answer from the network.
    const TJson root = TJson::parse(text.begin(), text.end(), nullptr, false);
    // Invalid text yields a discarded value, which fails here like valid JSON that is an array or
    // a scalar.
    if (!root.is_object())
        return false;

    out.Enable = EnableFlag(root);
    out.DefaultMode = Integer(root, "DefaultMode");
    out.Os = OptionalText(root, "os");
    out.EnabledOs = Flag(root, "enabledos");
    out.Soft = OptionalText(root, "soft");
    // Program stays nullopt unless "update" is an object.
    if (const TJson* program = Member(root, "update"); program && program->is_object())
        out.Program = ReadProgram(*program);
    if (const TJson* basic = Member(root, "basic"); basic && basic->is_array()) {
        out.HasBasic = true;
        ReadEntries(*basic, out.Basic);
    }
    if (const TJson* branches = Member(root, "branch"); branches && branches->is_array()) {
        out.HasBranches = true;
        for (const TJson& branch : *branches)
            if (branch.is_object())
                out.Branches.push_back(ReadBranch(branch));
    }
    return true;
}
