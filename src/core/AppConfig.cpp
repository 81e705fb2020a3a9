/*
 * Holds one run's settings and locations and keeps the program's files in place. The constructor
 * derives folders from the running executable, loads the component manifest from the Hash file
 * with the carried fingerprints on top, and reads the Config settings. ChooseRoot picks where the
 * program and its data live. PrepareProgramFolder copies the executable there or restores
 * components, and CheckComponents checks files against the manifest. File, drive, resource and
 * message work goes through env_, and manifest changes are written to HashFile as soon as they are
 * made.
 */
#include "core/AppConfig.h"

#include "base/PathText.h"
#include "base/Text.h"
#include "core/AppConfigRules.h"
#include "core/BuiltinManifest.h"
#include "core/DriveChoice.h"
#include "core/FileSearch.h"
#include "core/Ini.h"
#include "core/VersionCompare.h"
#include "platform/AppEnvironment.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"

#include <stdexcept>

TAppConfig* AppConfig = nullptr;

namespace {

constexpr const char* kSection = "Config";
constexpr const char* kFolderBlocked = "程序的工作目录因为存在同名文件无法创建，请重命名后再重试。";
constexpr const char* kFolderUnusable = " 目录不可用，请检查。";
constexpr const char* kInitFailed = "程序初始化失败，请检查是否被安全软件拦截。";

bool StartsWithText(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

} // namespace

const std::vector<std::string> TAppConfig::kEngineResourceFiles = {"xldl.dll"};

TAppConfig::TAppConfig(IAppEnvironment& environment, const std::vector<TBuiltinEntry>& programEntries)
    : env_(environment)
{
    exePath_ = env_.ExePath();
    // The program folder keeps a trailing backslash: C:\Tools\Veltra.exe gives C:\Tools\.
    programFolder_ = IncludeTrailingDelimiter(ExtractFileDir(exePath_));

    // SetRoot is the only code here that sets ConfigFile and HashFile, so it runs before anything
    // below reads them. It may also create the folder, or end the program if a file blocks it.
    SetRoot(programFolder_);
    // The destructor deletes this folder, and PEToolsDir and OtherDir below live inside it.
    TempDir = env_.CreateTempFolder();

    AppDataDir = IncludeTrailingDelimiter(env_.AppDataFolder()) + "Veltra\\";
    CustomDir = AppDataDir + "Custom\\";
    BinDir = programFolder_ + "Data\\Bin\\";
    FileDir = programFolder_ + "Data\\File\\";
    ExToolsWim = FileDir + "ExTools.wim";
    PEToolsDir = TempDir + "PETools\\";
    OtherDir = TempDir + "Other\\";
    DriverArchive = FileDir + "Driver.7z";
    RestoreConfigPath = "\\Backup\\System\\Config.ini";
    LoaderName = "grvlt";

    std::string text;
    if (env_.Files().FileExists(HashFile) && env_.ReadFile(HashFile, text))
        Manifest.Parse(text);
    // The carried components' own fingerprints win over whatever the file says.
    for (const auto& entry : BuiltinManifestEntries())
        Manifest.Set(entry.name, entry.digest);
    // Program entries come last, so for the same name they override both the file and the built-in
    // list.
    for (const auto& entry : programEntries)
        Manifest.Set(entry.name, entry.digest);

    Branch = Trim(Manifest.Value(TComponentManifest::kBranch));
    // A branch of more than two characters after trimming marks the manifest as stored: ab does
    // not, beta does.
    ManifestStored = Branch.size() > 2;
    OnlineEdition = ReadSetting(ConfigFile, kSection, "General", false);
    // A missing Version key reads as empty, so the version counts as changed unless the executable
    // reports none; case is ignored.
    VersionChanged = !SameText(ReadSetting(ConfigFile, kSection, "Version", std::string()), env_.FileVersion(exePath_));
    Channel = ChannelFromExeName(exePath_);
    if (Channel.empty())
        Channel = Trim(ReadSetting(ConfigFile, kSection, "Channel", std::string()));

    const bool uefi = env_.IsUefiFirmware();
    MaxPEVersion = MaxPEVersionFor(env_.TotalMemoryMiB(), uefi);
    WinPEVer = WinPEVerFor(ReadSetting(ConfigFile, kSection, "WinPEVer", std::int64_t(0)), MaxPEVersion, uefi);

    ShortcutsOK = true;
    DesktopShortcut = IncludeTrailingDelimiter(env_.CommonDesktopFolder()) + kShortcutName + ".lnk";
    ProgramsShortcut = IncludeTrailingDelimiter(env_.CommonProgramsFolder()) + kShortcutName + ".lnk";
    UninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltra";
    DefaultLayoutScheme = 0;
    InstallRun = false;
    Services = ReadServiceSettings(ConfigFile);
}

TAppConfig::~TAppConfig()
{
    if (!TempDir.empty())
        env_.DeleteTree(TempDir);
}

std::string TAppConfig::ManifestKey(const std::string& fileName) const
{
    // The first case-insensitive occurrence of the program folder, wherever it is, is cut out to
    // make the relative key: C:\Tools\Data\Bin\7za.dll becomes Data\Bin\7za.dll. Names outside the
    // folder are used as given.
    const std::string lowerName = AsciiLowerCase(fileName);
    const size_t at = lowerName.find(AsciiLowerCase(programFolder_));
    if (at == std::string::npos)
        return fileName;
    return fileName.substr(0, at) + fileName.substr(at + programFolder_.size());
}

std::string TAppConfig::FileHash(const std::string& fileName) { return env_.FileHash(fileName); }

bool TAppConfig::VerifyFile(const std::string& fileName)
{
    const std::string expected = Manifest.Value(ManifestKey(fileName));
    // A file with no manifest entry never verifies, and the digests are compared ignoring case.
    return !expected.empty() && SameText(expected, FileHash(fileName));
}

void TAppConfig::RecordFileHash(const std::string& fileName) { SetFileHash(fileName, FileHash(fileName)); }

void TAppConfig::SetFileHash(const std::string& fileName, const std::string& digest)
{
    Manifest.Set(ManifestKey(fileName), digest);
    // Each change is written at once, creating the Hash file's folder if needed.
    SaveManifest(true);
}

void TAppConfig::SaveManifest(bool createFolder)
{
    Manifest.Sort();
    if (createFolder && !env_.ForceFolder(ExtractFileDir(HashFile)))
        return; // the entry stays in memory
    env_.WriteFile(HashFile, Manifest.Serialize());
}

void TAppConfig::SetBranch(const std::string& text)
{
    if (text == Branch)
        return;
    if (text.empty())
        Manifest.Remove(TComponentManifest::kBranch);
    else
        Manifest.Set(TComponentManifest::kBranch, text);
    Branch = text;
    // Only a non-empty branch sets ManifestStored; clearing the branch leaves the flag as it is,
    // and this save does not create the folder.
    if (!text.empty())
        ManifestStored = true;
    SaveManifest(false);
}

void TAppConfig::SetManifestStored(bool value)
{
    ManifestStored = value;
    // When Branch is already empty, SetBranch returns at once and nothing is saved.
    if (!value)
        SetBranch("");
}

bool TAppConfig::CheckComponents()
{
    // An empty manifest counts as damage before any file is looked at.
    if (Manifest.Empty()) {
        ComponentsDamaged = true;
        return false;
    }
    // Entries whose file is gone are dropped first, so a missing component never fails the check
    // below; the branch key names no file and is kept.
    for (const auto& name : Manifest.Names()) {
        if (!SameText(name, TComponentManifest::kBranch) && !env_.Files().FileExists(programFolder_ + name))
            Manifest.Remove(name);
    }
    std::vector<std::string> files;
    ListFiles(env_.Files(), programFolder_ + "Data", "*", files, false);
    files.push_back(exePath_);

    // Only the program's own component folders are cleaned of unknown files;
    // anything else below Data may be the user's.
    const std::string binFolder = programFolder_ + "Data\\Bin\\";
    const std::string archiveFolder = programFolder_ + "Data\\File\\";
    bool ok = true;
    for (const auto& file : files) {
        if (SameText(file, HashFile) || SameText(file, ConfigFile) || VerifyFile(file))
            continue;
        // An unverified file that still has an entry is present but mismatched, so the check fails
        // and stops, and later files are not cleaned.
        if (Manifest.Has(ManifestKey(file))) {
            ok = false;
            break;
        }
        if (StartsWithText(file, binFolder) || StartsWithText(file, archiveFolder))
            env_.RemoveFile(file);
    }
    ComponentsDamaged = !ok;
    return ok;
}

void TAppConfig::SetRoot(const std::string& folder)
{
    if (SameText(IncludeTrailingDelimiter(folder), Root))
        return;
    // Once the manifest is stored, Root, ConfigFile and HashFile keep their paths, but the folder
    // below is still created when possible.
    if (!ManifestStored) {
        Root = IncludeTrailingDelimiter(folder);
        ConfigFile = Root + "Data\\Config";
        HashFile = Root + "Data\\Hash";
    }
    const std::string bare = ExcludeTrailingDelimiter(folder);
    IFileSystem& files = env_.Files();
    // Nothing is created when the folder exists or its parent is not writable; for D:\Veltra the
    // parent checked is D:\.
    if (files.DirectoryExists(bare) || !env_.Drives().IsWritable(IncludeTrailingDelimiter(ExtractFileDir(bare))))
        return;
    // A failed creation matters only when a file of that name is in the way: the user is warned
    // and shown the file, and the program terminates. Other failures pass silently.
    if (!env_.CreateFolder(bare) && files.FileExists(bare)) {
        env_.ShowWarning(kFolderBlocked);
        env_.SelectInExplorer(bare);
        env_.Terminate();
    }
}

void TAppConfig::SetDataRoot(const std::string& folder)
{
    if (folder == DataRoot)
        return;
    DataRoot = folder;
    // The subfolder names are appended directly, so folder must end with a backslash, as every
    // caller in this file passes it.
    BackupDir = DataRoot + "Backup\\";
    IsoDir = DataRoot + "ISO\\";
    SoftDir = DataRoot + "Soft\\";
}

bool TAppConfig::ChooseRoot()
{
    IFileSystem& files = env_.Files();
    IDrives& drives = env_.Drives();
    bool rootSet = false;
    bool dataRootSet = !DataRoot.empty();

    const std::string drive = ExtractFileDrive(exePath_);
    // The program's own folder is the first choice when it is writable, for the non-online edition
    // or when the program runs as <drive>\Veltra\Veltra.exe.
    if (!OnlineEdition || SameText(exePath_, drive + "\\Veltra\\Veltra.exe")) {
        if (drives.IsWritable(programFolder_)) {
            SetRoot(programFolder_);
            rootSet = true;
        }
    }
    // A program at a drive root that already holds a restore Config.ini also keeps its own folder.
    if (!rootSet && SameText(programFolder_, drive + "\\") &&
        files.FileExists(drive + RestoreConfigPath) && drives.IsWritable(programFolder_)) {
        SetRoot(programFolder_);
        rootSet = true;
    }

    for (const auto& root : drives.LogicalDrives()) {
        if (rootSet && dataRootSet)
            break;
        if (!drives.DriveReady(root))
            continue;
        std::vector<TDirEntry> entries;
        if (!files.ListDirectory(root, "*", entries))
            continue;
        for (const auto& entry : entries) {
            if (!entry.IsFolder)
                continue;
            const std::string folder = IncludeTrailingDelimiter(root) + entry.Name;
            if (!dataRootSet) {
                const std::string taskFile = folder + RestoreConfigPath;
                if (files.FileExists(taskFile) &&
                    (ContainsText(folder, kProductName) || SectionExists(taskFile, kProductName))) {
                    // The data root gets its trailing backslash here. The break after it also
                    // skips the program-folder test for this same folder.
                    SetDataRoot(folder + "\\");
                    dataRootSet = true;
                    break; // the rest of this drive is not searched
                }
            }
            if (!rootSet && files.FileExists(folder + "\\Veltra.exe") && files.FileExists(folder + "\\Data\\Hash")) {
                SetRoot(folder);
                rootSet = true;
            }
        }
    }

    if (!rootSet || !dataRootSet) {
        // Whatever is still unset falls back to a Veltra folder on the drive that BestDataDrive
        // names. With no such drive, DataRoot can stay empty, and only rootSet is reported.
        const std::string best = BestDataDrive(drives);
        if (!best.empty()) {
            const std::string folder = IncludeTrailingDelimiter(best) + "Veltra\\";
            if (!rootSet) {
                SetRoot(folder);
                rootSet = true;
            }
            if (!dataRootSet)
                SetDataRoot(folder);
        }
    }
    return rootSet;
}

void TAppConfig::StoreChannel()
{
    // The key is deleted only from an existing file, so an empty channel never creates the Config
    // file.
    if (!Channel.empty())
        WriteSetting(ConfigFile, kSection, "Channel", Channel);
    else if (env_.Files().FileExists(ConfigFile))
        DeleteKey(ConfigFile, kSection, "Channel");
}

bool TAppConfig::PrepareProgramFolder(bool quiet)
{
    const bool uninstallRun = IsUninstallRun();
    // An uninstall run or a stored manifest skips the copying below and goes straight to restoring
    // components.
    if (uninstallRun || ManifestStored)
        return RestoreComponents(quiet, uninstallRun);

    const std::string installed = Root + "Veltra.exe";
    // When running from anywhere else, this copy puts itself at Root\Veltra.exe and returns
    // without restoring components; with no installed copy, order stays 0 and the copy is made.
    if (!SameText(exePath_, installed)) {
        if (!env_.ForceFolder(ExcludeTrailingDelimiter(Root))) {
            if (!quiet)
                env_.ShowInformation(Root + kFolderUnusable);
            return false;
        }
        bool result;
        const std::string installedVersion =
            env_.Files().FileExists(installed) ? env_.FileVersion(installed) : std::string();
        const int order = installedVersion.empty() ? 0 : CompareVersions(env_.FileVersion(exePath_), installedVersion);
        if (!installedVersion.empty() && (order == 2 || order == 255))
            result = true; // the installed copy is newer, or the two cannot be compared
        else
            result = env_.CopyFileOver(exePath_, installed);
        StoreChannel();
        return result;
    }

    // When running as the installed copy, its own fingerprint is recorded if it does not match,
    // and then components are restored.
    if (!VerifyFile(exePath_))
        RecordFileHash(exePath_);
    return RestoreComponents(quiet, uninstallRun);
}

bool TAppConfig::RestoreComponents(bool quiet, bool uninstallRun)
{
    // Every failure inside, including the throws of RestoreEngineFiles, ends here as false, with a
    // message unless quiet.
    try {
        const auto parameters = env_.Parameters();
        // A single parameter that names an existing file is taken as the launching copy; it is
        // deleted only when it sits in this executable's folder.
        if (parameters.size() == 1 && env_.Files().FileExists(parameters[0])) {
            // The copy that started this one.
            const std::string& other = parameters[0];
            if (FileHash(other) == FileHash(exePath_))
                RecordFileHash(exePath_);
            if (SameText(ExtractFileDir(other), ExtractFileDir(exePath_)))
                env_.RemoveFile(other);
        }
        if (!uninstallRun) {
            env_.ForceFolder(ExcludeTrailingDelimiter(BinDir));
            const std::string library = BinDir + "7za.dll";
            // A present but mismatched 7za.dll is removed before extraction; afterwards only its
            // existence is checked, not its fingerprint.
            if (!VerifyFile(library)) {
                if (env_.Files().FileExists(library))
                    env_.RemoveFile(library);
                env_.Resources().Extract("7ZA", library);
                if (!env_.Files().FileExists(library))
                    throw std::runtime_error("7za.dll could not be written");
            }
            RestoreEngineFiles();
        }
        return true;
    } catch (const std::exception&) {
        if (!quiet)
            env_.ShowInformation(kInitFailed);
        return false;
    }
}

void TAppConfig::RestoreEngineFiles()
{
    std::vector<std::string> failing;
    for (const std::string& name : kEngineResourceFiles) {
        if (!VerifyFile(BinDir + name))
            failing.push_back(name);
    }
    if (failing.empty())
        return;
    if (!ExtractComponents)
        throw std::runtime_error("no extractor for the carried engine");
    const std::string archive = env_.TempFileName();
    if (archive.empty())
        throw std::runtime_error("no temporary file for the carried engine");
    // Declared after archive, so it is destroyed first and deletes the temporary archive on every
    // exit, throws included.
    struct TRemove {
        IAppEnvironment& env;
        const std::string& file;
        ~TRemove()
        {
            if (env.Files().FileExists(file))
                env.RemoveFile(file);
        }
    } removeArchive{env_, archive};
    if (!env_.Resources().Extract("XLDL", archive))
        throw std::runtime_error("the carried engine could not be written");
    // Only the failing files are removed and extracted again; files that verify stay untouched.
    for (const std::string& name : failing) {
        if (env_.Files().FileExists(BinDir + name))
            env_.RemoveFile(BinDir + name);
    }
    // The archive is made at build time with the setting's default, whatever an
    // operator sets for the component server's archives.
    if (!ExtractComponents(archive, BinDir, failing, TServiceSettings().ArchivePassword))
        throw std::runtime_error("the carried engine could not be extracted");
    // Each extracted file must now match its fingerprint, or the throw makes RestoreComponents
    // report failure.
    for (const std::string& name : failing) {
        if (!VerifyFile(BinDir + name))
            throw std::runtime_error(name + " does not match its fingerprint");
    }
}

bool TAppConfig::HasInstalledCopy()
{
    // An installed copy is either the executable in Root or a restore Config.ini below it.
    return env_.Files().FileExists(Root + "Veltra.exe") ||
           env_.Files().FileExists(ExcludeTrailingDelimiter(Root) + RestoreConfigPath);
}

bool TAppConfig::IsUninstallRun() { return IsUninstallSwitch(env_.Parameters()); }

void TAppConfig::CheckShortcuts()
{
    ShortcutsOK = SameText(env_.ShortcutTarget(DesktopShortcut), exePath_) &&
                  SameText(env_.ShortcutTarget(ProgramsShortcut), exePath_);
}

void TAppConfig::ClearTempDir()
{
    if (TempDir.empty())
        return;
    // Emptied, not removed: later tasks of this run use it again.
    env_.DeleteTree(TempDir);
    env_.ForceFolder(ExcludeTrailingDelimiter(TempDir));
}

bool TAppConfig::HideDownloadInfo() { return ReadSetting(ConfigFile, kSection, "HideDownInfoMsgBox", false); }

void TAppConfig::SetHideDownloadInfo(bool value)
{
    // The file is written only on a real change, so an unchanged value leaves the Config file
    // alone.
    if (value != HideDownloadInfo())
        WriteSetting(ConfigFile, kSection, "HideDownInfoMsgBox", value);
}

void TAppConfig::SetWinPEVer(std::uint8_t value)
{
    WinPEVer = value;
    // The in-memory value is always updated; the file is written only when the stored number
    // differs.
    if (ReadSetting(ConfigFile, kSection, "WinPEVer", 0) != value)
        WriteSetting(ConfigFile, kSection, "WinPEVer", static_cast<int>(value));
}

void TAppConfig::SetVersionChanged(bool value)
{
    if (value == VersionChanged)
        return;
    VersionChanged = value;
    // The stored version is brought up to date whenever the flag flips either way. After an
    // upgrade, setting it false stores the new version, so the next start reads it as unchanged.
    const std::string version = env_.FileVersion(exePath_);
    if (!SameText(ReadSetting(ConfigFile, kSection, "Version", std::string()), version))
        WriteSetting(ConfigFile, kSection, "Version", version);
}
