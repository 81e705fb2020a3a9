#pragma once

#include <cstdint>
#include <string>

// File attributes as the system numbers them.
inline constexpr std::uint32_t kAttrReadOnly = 0x1;
inline constexpr std::uint32_t kAttrHidden = 0x2;
inline constexpr std::uint32_t kAttrSystem = 0x4;
inline constexpr std::uint32_t kAttrNormal = 0x80;

// What laying out a volume's folders needs beyond copying: attributes, moves
// inside the volume, removing folders only when empty, and the label. Paths
// are Windows paths in UTF-8.
class IVolumeFiles {
public:
    virtual ~IVolumeFiles() = default;
    // attributes: kAttr* bits; kAttrNormal (or 0) clears them all.
    virtual bool SetAttributes(const std::string& path, std::uint32_t attributes) = 0;
    // Moves a file within its volume, replacing a file of that name (whose
    // attributes are reset first).
    virtual bool MoveFileOver(const std::string& source, const std::string& destination) = 0;
    // Removes a folder only when it is empty, so nothing of a user's is lost.
    virtual bool RemoveEmptyFolder(const std::string& folder) = 0;
    // root: "X:\".
    virtual bool SetLabel(const std::string& root, const std::string& label) = 0;
};
