#pragma once

#include "platform/ArchiveExtractor.h"

#include <string>

// Whole-archive extraction through 7-Zip's library (7za.dll), loaded by full
// path for each call and freed afterwards. The caller checks the library
// against the component manifest before it hands over the path.
class TSevenZipExtractor : public IArchiveExtractor {
public:
    explicit TSevenZipExtractor(std::string libraryPath) : libraryPath_(std::move(libraryPath)) {}

    bool ExtractAll(const std::string& archive, const std::string& folder, const std::string& password,
                    std::string& errorText) override;

private:
    std::string libraryPath_;
};
