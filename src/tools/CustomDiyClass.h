#pragma once

#include <string>
#include <vector>

class IAppEnvironment;
class TAppConfig;
class TProcessRunner;
class TSevenZipClass;

// The boot-menu personalisation. The tool Diy.exe edits working copies of the
// menu's defaults, kept in the personalisation folder AppDataDir and refreshed
// from UD.7z whenever they no longer match it, into the user's results in
// CustomDir (Desk.jpg, MESSAGE, MENU.LST, MYSET). The optional boot images are
// described by Config.ini inside Res.7z (one section per item, key "img": a
// comma-separated list of image names); MYSET holds the user's choice per item.
class TCustomDiyClass {
public:
    TCustomDiyClass(TProcessRunner& runner, TAppConfig& config, IAppEnvironment& files,
                    TSevenZipClass& sevenZip);
    // Deletes WorkDir.
    ~TCustomDiyClass();
    TCustomDiyClass(const TCustomDiyClass&) = delete;
    TCustomDiyClass& operator=(const TCustomDiyClass&) = delete;

    // Makes the personalisation folder ready: the tool verified, CustomDir
    // there, the seven working copies matching UD.7z (refreshed when not).
    bool Prepare();
    // Prepare, then the tool with a normal window, waited for without time-out
    // (a task's stop ends it).
    bool RunTool();
    // Prepare, then Res.7z from the personalisation folder into a new WorkDir.
    bool ExtractResources();
    void ReleaseResources();
    // The optional items of WorkDir's Config.ini.
    int ItemCount();
    std::string GetName(int index);
    std::vector<std::string> GetImgs(const std::string& name);
    // The user's choice for the item: MYSET in CustomDir, else the one in the
    // personalisation folder, a missing key meaning selected; false without MYSET.
    bool GetSelected(const std::string& name);
    // Deletes everything in the personalisation folder, CustomDir included.
    // Refused (false) when the folder is not an absolute path.
    bool ClearPersonalisationFolder();

    // The image names of the selected (deselected) optional items, non-empty
    // and trimmed; reads the resources and releases them again.
    bool CollectImages(bool selected, std::vector<std::string>& images);
    // Deletes from the staged UD content (the folder holding "IMGS") every
    // SUPPORT.IMG* file, subfolders included, that belongs to a deselected item.
    bool RemoveDeselectedImages(const std::string& udFolder);

    std::string ExePath;
    // Ends with '\'; empty while no resources are extracted.
    std::string WorkDir;
    std::string LastError;
    // What the work thread reports for the task: set when the defaults cannot
    // be extracted from UD.7z, cleared by Prepare otherwise.
    std::string TaskError;

    // The tool's files in the personalisation and custom folders.
    static constexpr const char* kToolName = "Diy.exe";
    static constexpr const char* kDefaultsMissing = "个性化设置所需文件缺失。";

private:
    // A new folder with a name of its own below base (created new, never reused).
    std::string NewFolderIn(const std::string& base);
    std::string SectionsFile() const { return WorkDir + "Config.ini"; }

    TProcessRunner& runner_;
    TAppConfig& config_;
    IAppEnvironment& files_;
    TSevenZipClass& sevenZip_;
};

// Whether a folder is a full path ("C:\..." or "\\server\share\..."), the only
// kind a wildcard delete may start from.
bool IsAbsoluteFolder(const std::string& folder);
