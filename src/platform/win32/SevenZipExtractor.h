#pragma once

#include "platform/ArchiveExtractor.h"

#include <string>

// Whole-archive extraction through 7za.dll, loaded by full path for each call
// and freed afterwards. The caller checks the library against the component
// manifest before it hands over the path. An archive holding an item whose
// path is absolute or climbs out of the target folder is refused before
// anything is written.
class TSevenZipExtractor : public IArchiveExtractor {
public:
    explicit TSevenZipExtractor(std::string libraryPath) : libraryPath_(std::move(libraryPath)) {}

    bool ExtractAll(const std::string& archive, const std::string& folder, const std::string& password,
                    std::string& errorText) override;

private:
    std::string libraryPath_;
};

// Whether an item path from an archive stays inside the folder it is
// extracted to: relative, no drive or stream colon, no ".." component.
bool IsContainedArchivePath(const std::wstring& path);
