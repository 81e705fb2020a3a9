// The native INI reader (platform/posix/Profile.cpp) through the profile
// functions, on a settings file in memory: every key it lists reads back, and
// writing one key leaves every other value as it was.
#include "platform/Profile.h"
#include "FuzzCheck.h"
#include "base/Text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <utility>

namespace {

// A file without a disk: its /proc/self/fd path opens like any other file.
class TMemoryFile {
public:
    TMemoryFile() : fd_(memfd_create("veltra-fuzz-ini", 0)), Path("/proc/self/fd/" + std::to_string(fd_))
    {
        Require(fd_ >= 0, "a memory file can be made");
    }
    void Fill(std::string_view bytes)
    {
        Require(ftruncate(fd_, 0) == 0, "the memory file can be emptied");
        Require(pwrite(fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()),
                "the memory file takes the input");
    }

private:
    int fd_;

public:
    const std::string Path;
};

using TValues = std::map<std::pair<std::string, std::string>, std::string>;

// Every listed key of every listed section, by lower-case names (the first of a
// name counts); the first 16 keys, as each read loads the whole file.
TValues ReadAll(const std::string& file)
{
    TValues values;
    int budget = 16;
    for (const std::string& section : ProfileSections(file)) {
        for (const std::string& key : ProfileKeys(file, section)) {
            if (--budget < 0)
                return values;
            const auto value = ProfileRead(file, section, key);
            Require(value.has_value(), "a listed key reads");
            values.emplace(std::make_pair(AsciiLowerCase(section), AsciiLowerCase(key)), *value);
        }
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TMemoryFile file;
    file.Fill(Bytes(data, size));

    TValues before = ReadAll(file.Path);
    before.erase({"config", "updateserver"});
    Require(ProfileWrite(file.Path, "Config", "UpdateServer", "update.veltra.example"), "a value is written");
    Require(ProfileRead(file.Path, "config", "updateserver") == "update.veltra.example",
            "a written value reads");
    for (const auto& [name, value] : before)
        Require(ProfileRead(file.Path, name.first, name.second) == value,
                "writing one key leaves the others alone");
    return 0;
}
