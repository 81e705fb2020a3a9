#pragma once

#include <string>

// Extracts whole 7z archives. The library it uses is the caller's choice at
// construction of the implementation.
class IArchiveExtractor {
public:
    virtual ~IArchiveExtractor() = default;

    // Every item of archive into folder, keeping the items' paths. out
    // errorText: the archive library's message on failure (wrong password,
    // damaged archive), else empty.
    virtual bool ExtractAll(const std::string& archive, const std::string& folder,
                            const std::string& password, std::string& errorText) = 0;
};
