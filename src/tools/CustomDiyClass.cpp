/*
 * Keeps the boot-menu personalisation in step and reads its optional images. Prepare verifies the
 * tool and, when the working copies no longer match UD.7z, clears the personalisation folder,
 * unpacks the defaults into a fresh temporary folder, copies each item over with its modification
 * time, then deletes that folder and re-creates CustomDir. ExtractResources unpacks Res.7z into a
 * new WorkDir, the state that ItemCount, GetName and GetImgs read and that ReleaseResources and
 * the destructor delete. CollectImages runs that whole cycle once, and RemoveDeselectedImages uses
 * it to prune staged images.
 */
#include "tools/CustomDiyClass.h"

#include "base/PathText.h"
#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/FileSearch.h"
#include "core/Ini.h"
#include "core/ProcessRunner.h"
#include "platform/AppEnvironment.h"
#include "platform/Event.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "platform/SevenZipLibrary.h"
#include "tools/SevenZipClass.h"
#include "tools/ToolText.h"

#include <cstdio>
#include <random>

namespace {

// The choices file and the section in it that GetSelected reads, one key per item name.
constexpr const char* kChoices = "MYSET";
constexpr const char* kChoiceSection = "Veltra";

} // namespace

bool IsAbsoluteFolder(const std::string& folder)
{
    // Drive form: a letter, a colon and a backslash, so "C:" or "C:x" is refused.
    if (folder.size() >= 3 && IsAsciiLetter(folder[0]) && folder[1] == ':' && folder[2] == '\\')
        return true;
    // UNC form: exactly two leading backslashes; "\\" alone and "\\\x" are refused.
    return folder.size() > 2 && folder[0] == '\\' && folder[1] == '\\' && folder[2] != '\\';
}

TCustomDiyClass::TCustomDiyClass(TProcessRunner& runner, TAppConfig& config, IAppEnvironment& files,
                                 TSevenZipClass& sevenZip)
    : ExePath(config.BinDir + kToolName), runner_(runner), config_(config), files_(files), sevenZip_(sevenZip)
{
}

TCustomDiyClass::~TCustomDiyClass()
{
    ReleaseResources();
}

std::string TCustomDiyClass::NewFolderIn(const std::string& base)
{
    // A name that is free now is taken only by creating it: a folder that
    // already exists (someone else's, or planted) is never reused or emptied.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[16];
        // "dy" and at most eight hex digits of a 32-bit value: ten characters and the terminator
        // fit in 16.
        std::snprintf(name, sizeof name, "dy%08X", static_cast<unsigned>(random()));
        const std::string folder = IncludeTrailingDelimiter(base) + name;
        if (files_.CreateFolder(folder))
            return folder + "\\";
    }
    // After 100 names that could not be created, empty; every caller treats that as failure.
    return {};
}

bool TCustomDiyClass::ClearPersonalisationFolder()
{
    // An empty or relative base would turn the pattern into a delete on the
    // current drive or folder.
    const std::string folder = config_.AppDataDir;
    if (!IsAbsoluteFolder(folder))
        return false;
    std::vector<TDirEntry> entries;
    // A folder that cannot be listed counts as cleared only when it does not exist.
    if (!files_.Files().ListDirectory(folder, "*", entries))
        return !files_.Files().DirectoryExists(folder);
    for (const TDirEntry& entry : entries) {
        if (entry.IsFolder)
            files_.DeleteTree(folder + entry.Name);
        else
            files_.RemoveFile(folder + entry.Name);
    }
    entries.clear();
    // Single delete results are ignored; a second listing decides, so any leftover makes this
    // false.
    return files_.Files().ListDirectory(folder, "*", entries) && entries.empty();
}

bool TCustomDiyClass::Prepare()
{
    TaskError.clear();
    if (!config_.VerifyFile(ExePath)) {
        LastError = kFileVerifyError;
        return false;
    }
    if (!files_.ForceFolder(config_.CustomDir))
        return false;
    // Copies that still match UD.7z are left untouched, and the personalisation folder is not
    // cleared.
    if (sevenZip_.DefaultsIntact())
        return true;
    if (!ClearPersonalisationFolder())
        return false;
    // NewFolderIn needs TempDir to exist; either failure leaves defaults empty.
    const std::string defaults = files_.ForceFolder(config_.TempDir) ? NewFolderIn(config_.TempDir) : "";
    if (defaults.empty())
        return false;
    bool ok = sevenZip_.ExtractDefaults(defaults);
    if (!ok) {
        LastError = sevenZip_.LastError;
        TaskError = kDefaultsMissing;
    }
    if (ok)
        ok = files_.ForceFolder(config_.AppDataDir);
    // The loop stops at the first failure; ok already carries the extraction and folder results.
    for (const auto& item : TSevenZipClass::kDefaults) {
        if (!ok)
            break;
        const std::string source = defaults + item.ArchiveName;
        const std::string copy = config_.AppDataDir + item.WorkingName;
        ok = files_.CopyFileOver(source, copy);
        // The check against UD.7z compares modification times: the copy keeps the item's.
        std::uint64_t size = 0, modified = 0;
        if (ok)
            ok = ArchiveFileStamp(source, size, modified) && SetArchiveFileTime(copy, modified);
    }
    // The temporary defaults are deleted whether or not the copies succeeded.
    files_.DeleteTree(defaults);
    // Clearing took the custom folder with it; the tool writes its results there.
    return ok && files_.ForceFolder(config_.CustomDir);
}

bool TCustomDiyClass::RunTool()
{
    if (!Prepare())
        return false;
    std::uint32_t exitCode = 0;
    // Waits as long as the user works in the tool; the task's stop ends it.
    return runner_.RunProgram("\"" + ExePath + "\"", exitCode, kShowNormal, kWaitInfinite, config_.BinDir);
}

bool TCustomDiyClass::ExtractResources()
{
    if (!Prepare())
        return false;
    ReleaseResources();
    WorkDir = NewFolderIn(config_.TempDir);
    if (WorkDir.empty())
        return false;
    // On failure Extract has filled LastError, and WorkDir is released so the queries return
    // nothing.
    if (!sevenZip_.Extract(config_.AppDataDir + "Res.7z", WorkDir, {}, config_.Services.ResArchivePassword,
                           LastError)) {
        ReleaseResources();
        return false;
    }
    return true;
}

void TCustomDiyClass::ReleaseResources()
{
    if (!WorkDir.empty())
        files_.DeleteTree(WorkDir);
    WorkDir.clear();
}

int TCustomDiyClass::ItemCount()
{
    if (WorkDir.empty())
        return 0;
    // Config.ini is parsed again on every call.
    return static_cast<int>(ProfileSections(SectionsFile()).size());
}

std::string TCustomDiyClass::GetName(int index)
{
    if (WorkDir.empty() || index < 0)
        return {};
    const std::vector<std::string> sections = ProfileSections(SectionsFile());
    // An index past the last section gives an empty name.
    return static_cast<size_t>(index) < sections.size() ? sections[index] : std::string();
}

std::vector<std::string> TCustomDiyClass::GetImgs(const std::string& name)
{
    std::vector<std::string> images;
    if (WorkDir.empty())
        return images;
    const std::string list = Trim(ReadSetting(SectionsFile(), name, "img", std::string()));
    size_t start = 0;
    // The "<=" bound yields a final piece even after a trailing comma: "a.img, b.img," gives
    // "a.img", " b.img" and "", and an empty list gives one empty piece; CollectImages trims them
    // and drops empties.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        images.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return images;
}

bool TCustomDiyClass::GetSelected(const std::string& name)
{
    std::string file = config_.CustomDir + kChoices;
    if (!files_.Files().FileExists(file)) {
        file = config_.AppDataDir + kChoices;
        if (!files_.Files().FileExists(file))
            return false;
    }
    // A missing key reads as selected.
    return ReadSetting(file, kChoiceSection, name, true);
}

bool TCustomDiyClass::CollectImages(bool selected, std::vector<std::string>& images)
{
    images.clear();
    if (!ExtractResources())
        return false;
    const int count = ItemCount();
    for (int i = 0; i < count; ++i) {
        const std::string name = GetName(i);
        // Without any MYSET GetSelected is false, so every item then counts as deselected.
        if (GetSelected(name) != selected)
            continue;
        for (const std::string& image : GetImgs(name)) {
            const std::string trimmed = Trim(image);
            if (!trimmed.empty())
                images.push_back(trimmed);
        }
    }
    ReleaseResources();
    return true;
}

bool TCustomDiyClass::RemoveDeselectedImages(const std::string& udFolder)
{
    const std::string folder = IncludeTrailingDelimiter(udFolder) + "IMGS";
    if (!IsAbsoluteFolder(folder))
        return false;
    std::vector<std::string> deselected;
    if (!CollectImages(false, deselected))
        return false;
    // With nothing deselected the folder is not searched at all.
    if (deselected.empty())
        return true;
    std::vector<std::string> found;
    ListFiles(files_.Files(), folder, "SUPPORT.IMG*", found, false);
    bool ok = true;
    for (const std::string& file : found) {
        const std::string name = ExtractFileName(file);
        for (const std::string& image : deselected) {
            // File names are compared without regard to case; the first match removes the file.
            if (SameText(name, image)) {
                // One failed removal makes the result false, but the remaining files are still
                // tried.
                ok = files_.RemoveFile(file) && ok;
                break;
            }
        }
    }
    return ok;
}
