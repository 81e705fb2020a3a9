/*
 * Backs volume file calls with the host file system through HostPath, keeps attributes in a side
 * map, and changes labels through the shared virtual stick. SetAttributes requires the host path
 * to exist. MoveFileOver renames on the host and then moves the attribute entry. Attribute lets
 * tests read a value back, with 0 for paths never set.
 */
#pragma once

#include "platform/VolumeFiles.h"
#include "platform/posix/HostPaths.h"
#include "support/VirtualStick.h"

#include <filesystem>
#include <map>
#include <string>

// Attributes, moves and labels on host files: Windows paths on mapped drives
// reach their folders. Attributes are kept aside by upper-case path (the
// host's files have none); a move carries them along. A label goes to the
// virtual stick's volume at that letter.
class TFakeVolumeFiles : public IVolumeFiles {
public:
    // Holds the stick by reference, so the stick must outlive this object.
    explicit TFakeVolumeFiles(const TVirtualStick& stick) : stick_(stick) {}

    bool SetAttributes(const std::string& path, std::uint32_t attributes) override
    {
        std::error_code error;
        if (!std::filesystem::exists(Host(path), error))
            return false;
        // Normal is stored as 0, the same as a path never set.
        Attributes[Key(path)] = attributes == kAttrNormal ? 0 : attributes;
        return true;
    }
    bool MoveFileOver(const std::string& source, const std::string& destination) override
    {
        std::error_code error;
        std::filesystem::rename(Host(source), Host(destination), error);
        // On a failed rename the attribute map stays unchanged.
        if (error)
            return false;
        Attributes[Key(destination)] = Attribute(source);
        Attributes.erase(Key(source));
        return true;
    }
    bool RemoveEmptyFolder(const std::string& folder) override
    {
        std::error_code error;
        // remove fails on a folder that still has entries.
        return std::filesystem::remove(Host(folder), error) && !error;
    }
    bool SetLabel(const std::string& root, const std::string& label) override
    {
        // "E:\" gives "E:", the form AtLetter is asked with.
        const std::string letter = root.substr(0, 2);
        return stick_.Update([&](TStickState& state) {
            TStickPartition* partition = state.AtLetter(letter);
            // With no partition at that letter, the update callback reports false and no label
            // changes.
            if (!partition)
                return false;
            partition->Label = label;
            return true;
        });
    }

    std::uint32_t Attribute(const std::string& path) const
    {
        const auto found = Attributes.find(Key(path));
        return found == Attributes.end() ? 0 : found->second;
    }

    std::map<std::string, std::uint32_t> Attributes;

private:
    static std::string Key(const std::string& path)
    {
        std::string key = path;
        for (char& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return key;
    }
    static std::filesystem::path Host(const std::string& path)
    {
        const std::string host = HostPath(path);
        return std::filesystem::path(std::u8string(host.begin(), host.end()));
    }

    const TVirtualStick& stick_;
};
