/*
 * Declares the Win32 implementation of the volume file interface; its bodies call the
 * wide-character file and volume functions on widened UTF-8 paths.
 */
#pragma once

#include "platform/VolumeFiles.h"

class TWinVolumeFiles : public IVolumeFiles {
public:
    bool SetAttributes(const std::string& path, std::uint32_t attributes) override;
    bool MoveFileOver(const std::string& source, const std::string& destination) override;
    bool RemoveEmptyFolder(const std::string& folder) override;
    bool SetLabel(const std::string& root, const std::string& label) override;
};
