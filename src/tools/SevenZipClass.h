#pragma once

#include "platform/ArchiveExtractor.h"

#include <array>
#include <string>
#include <vector>

class IAppEnvironment;
class TAppConfig;

// The 7z archives of the program, opened through the 7-Zip library
// BinDir\7za.dll, which is checked against the component manifest before every
// load and freed after every call; no archive stays open between calls. An
// archive holding an item whose path could leave the destination folder is
// refused whole before anything is written. Extract trusts its caller to have
// verified the archive (some, like Res.7z, come out of a verified one and are
// not in the manifest); the named operations verify theirs.
class TSevenZipClass : public IArchiveExtractor {
public:
    TSevenZipClass(TAppConfig& config, IAppEnvironment& files);

    // All items of archive into destFolder (itemNames empty), or the first item
    // named by each entry of itemNames (case ignored, '\' or '/' between
    // components), keeping their paths; a name not in the archive is ignored.
    // out errorText: the archive library's message on failure, else empty.
    bool Extract(const std::string& archive, const std::string& destFolder,
                 const std::vector<std::string>& itemNames, const std::string& password,
                 std::string& errorText);
    bool ExtractAll(const std::string& archive, const std::string& folder, const std::string& password,
                    std::string& errorText) override;

    bool ExtractUD();
    bool ExtractBoot();
    bool ExtractOther();
    // The seven default items of UD.7z into folder, with their archive paths.
    bool ExtractDefaults(const std::string& folder);
    // "IVLT\IVLT\IMGS\" + each name, from UD.7z into TempDir; true at once for none.
    bool ExtractSelectedImages(const std::vector<std::string>& imageNames);
    // Whether the personalisation working copies still match UD.7z.
    bool DefaultsIntact();

    struct TDefaultItem {
        const char* ArchiveName;
        const char* WorkingName;
    };
    static const std::array<TDefaultItem, 7> kDefaults;

    std::string LastError;

private:
    bool Verified(const std::string& archive);
    bool Run(const std::string& archive, const std::string& folder, const std::vector<std::string>& names);

    TAppConfig& config_;
    IAppEnvironment& files_;
};

// Whether an item path from an archive stays inside the folder it is extracted
// to: relative, no drive, stream colon or UNC prefix, no ".." component.
bool IsContainedArchivePath(const std::wstring& path);

// Whether the file starts with the 7z signature.
bool HasSevenZipSignature(const std::string& file);
