#pragma once

#include <string>

// Recognises Ghost image files by their first bytes.
class TGhostClass {
public:
    // The file opens for reading, holds at least 512 bytes and starts with FE EF.
    bool IsGhostFile(const std::string& path) const;
};
