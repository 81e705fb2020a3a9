/*
 * Keeps a map from lower-cased path to SHA-1 hex for files recorded below folders, and later
 * checks a folder against it. Record and Intact both take a fresh listing through Digests. Intact
 * keeps only the recorded entries under the folder's prefix, so files recorded under other folders
 * do not affect its result.
 */
#include "tools/ExtractedFiles.h"

#include "base/PathText.h"
#include "base/Text.h"
#include "core/FileSearch.h"
#include "platform/AppEnvironment.h"
#include "platform/Digest.h"

#include <algorithm>
#include <utility>
#include <vector>

TExtractedFiles::TExtractedFiles(IAppEnvironment& files, std::string ownOutput)
    : files_(files), ownOutput_(std::move(ownOutput))
{
}

std::map<std::string, std::string> TExtractedFiles::Digests(const std::string& folder)
{
    std::map<std::string, std::string> digests;
    std::vector<std::string> found;
    ListFiles(files_.Files(), folder, "*", found, false);
    // With folder C:\Tmp\A and ownOutput Logs the skipped prefix is c:\tmp\a\logs\. An empty
    // ownOutput leaves the prefix empty, so nothing is skipped.
    const std::string skipped = ownOutput_.empty()
                                    ? std::string()
                                    : AsciiLowerCase(IncludeTrailingDelimiter(folder) + ownOutput_ + "\\");
    for (const std::string& file : found) {
        const std::string key = AsciiLowerCase(file);
        // What the tool writes there itself is read, never run.
        if (!skipped.empty() && key.rfind(skipped, 0) == 0)
            continue;
        std::string bytes;
        digests[key] = files_.ReadFile(file, bytes) ? DigestHex(TDigestKind::Sha1, bytes) : std::string();
    }
    return digests;
}

void TExtractedFiles::Record(const std::string& folder)
{
    for (auto& [file, digest] : Digests(folder))
        recorded_.insert_or_assign(file, std::move(digest));
}

bool TExtractedFiles::Intact(const std::string& folder, const std::string& tool)
{
    const std::string prefix = AsciiLowerCase(IncludeTrailingDelimiter(folder));
    std::map<std::string, std::string> expected;
    for (const auto& [file, digest] : recorded_) {
        if (file.rfind(prefix, 0) == 0)
            expected.emplace(file, digest);
    }
    // tool is matched as a full lower-cased path, in the same form as the keys.
    if (expected.count(AsciiLowerCase(tool)) == 0)
        return false;
    const bool readable = std::none_of(expected.begin(), expected.end(),
                                       [](const auto& entry) { return entry.second.empty(); });
    // An added, missing or altered file makes the two maps differ.
    return readable && Digests(folder) == expected;
}
