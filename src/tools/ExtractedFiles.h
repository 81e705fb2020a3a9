#pragma once

#include <map>
#include <string>

class IAppEnvironment;

// The files an adapter extracted from a verified component archive into the
// user's temporary folder, with the SHA-1 of each. Tools there run with
// administrator rights from a folder the user's other programs may write, so
// before every run the tool's folder must hold exactly what was extracted,
// unchanged; otherwise the adapter deletes it and extracts again.
class TExtractedFiles {
public:
    // ownOutput: the name of a subfolder the tool writes itself (its logs),
    // left out of the record and the comparison; "" for none.
    explicit TExtractedFiles(IAppEnvironment& files, std::string ownOutput = "");

    // Adds every file below folder, as it is now, to the record.
    void Record(const std::string& folder);
    // folder holds exactly the recorded files below it, each readable and
    // unchanged, and tool is one of them.
    bool Intact(const std::string& folder, const std::string& tool);
    void Clear() { recorded_.clear(); }

private:
    // Every file below folder (the tool's own output aside) with the SHA-1 of
    // its content ("" when it cannot be read), keyed by the lower-cased path.
    std::map<std::string, std::string> Digests(const std::string& folder);

    IAppEnvironment& files_;
    std::string ownOutput_;
    std::map<std::string, std::string> recorded_;
};
