// The update manifest as it comes from the server (or from the stored copy),
// with the addresses and names the updater takes from it.
#include "FuzzCheck.h"
#include "net/UpdateClass.h"
#include "net/UpdateManifest.h"
#include "net/UrlCombine.h"

namespace {

// Names refused by IsSafeComponentName are not checked. Every accepted name must have no colon,
// must not be rooted, and must not start by climbing with either separator.
void CheckName(const std::string& name)
{
    if (!IsSafeComponentName(name))
        return;
    Require(name.find(':') == std::string::npos, "a safe name has no ':'");
    Require(name.front() != '\\' && name.front() != '/', "a safe name is relative");
    // rfind with position 0 equals 0 only when the name starts with that text, so this is a
    // starts-with test.
    Require(name != ".." && name.rfind("..\\", 0) != 0 && name.rfind("../", 0) != 0,
            "a safe name does not climb");
}

// The value is resolved against a fixed manifest address with CombineUrl. The result must be empty
// exactly when the value holds only spaces, tabs, CR or LF, or nothing at all.
void CheckUrl(const std::string& value)
{
    const std::string base = "https://update.veltra.example/v1/update.json";
    const std::string resolved = ResolveManifestUrl(base, value, CombineUrl);
    Require(resolved.empty() == (value.find_first_not_of(" \t\r\n") == std::string::npos),
            "only an empty value resolves to nothing");
}

void CheckEntry(const TManifestEntry& entry)
{
    // A type of 0 stands for an unknown type; any value other than 0, 1 or 2 fails.
    Require(entry.Type == 0 || entry.Type == 1 || entry.Type == 2, "types are 1, 2 or unknown");
    CheckName(entry.Name);
    CheckName(entry.Dir);
    for (const auto& file : entry.Files)
        CheckName(file.Name);
    CheckUrl(entry.Url);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TUpdateManifest manifest;
    if (!ReadUpdateManifest(Bytes(data, size), manifest)) {
        // A refused text must leave Enable set and must fill in no program, basic entries or
        // branches.
        Require(manifest.Enable && !manifest.Program && !manifest.HasBasic && manifest.Basic.empty() &&
                    !manifest.HasBranches,
                "a refused text leaves nothing behind");
        return 0;
    }
    // HasBasic records that a list was present, so entries without the flag would have come from
    // nowhere.
    Require(manifest.HasBasic || manifest.Basic.empty(), "entries only from a list");
    for (const auto& entry : manifest.Basic)
        CheckEntry(entry);
    for (const auto& branch : manifest.Branches) {
        Require(branch.HasFiles || branch.Files.empty(), "branch entries only from a list");
        for (const auto& entry : branch.Files)
            CheckEntry(entry);
    }
    // Program and Os are optional, and only the addresses that are present are resolved.
    if (manifest.Program)
        CheckUrl(manifest.Program->Url);
    if (manifest.Os)
        CheckUrl(*manifest.Os);
    return 0;
}
