#include "usbmaker/StickRig.h"

#include "engine/DiskToolSlots.h"
#include "engine/WorkThread.h"
#include "platform/posix/HostPaths.h"
#include "support/Pack7z.h"
#include "support/ShellLine.h"
#include "usbmaker/StickMaking.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The host's 7-Zip library; the constructor links it into the bin folder as 7za.dll and records
// its hash.
constexpr const char* kLibrary = "/usr/lib/p7zip/7z.so";
// Passed to PackWith7z for every boot archive the constructor builds.
constexpr const char* kPassword = "Q7rT2w#Lm9k&Zp4V";

// Puts the regf marker line before the body of each staged BCD store; for example, Regf("x") gives
// "regf\nx".
std::string Regf(const std::string& body)
{
    return "regf\n" + body;
}

} // namespace

// Ignores the archive, the password and the error string, and places only PartAssist.exe in the
// fake environment as if extraction succeeded. Folder is joined without a separator, so it must
// already end with one.
bool TToolArchive::ExtractAll(const std::string&, const std::string& folder, const std::string&, std::string&)
{
    env_.Put(folder + "PACMDforUSB\\PartAssist.exe", "tool");
    return true;
}

bool TMachineLauncher::Run(const std::string& commandLine, const std::string& workDir, int showWindow,
                           uint32_t timeoutMs, TEvent* stop, uint32_t& exitCode)
{
    return tools_.Run(commandLine, workDir, showWindow, timeoutMs, stop, exitCode);
}

bool TMachineLauncher::Capture(const std::string& commandLine, const std::string& workDir, TEvent* stop,
                               std::string& rawOutput, uint32_t& exitCode)
{
    // Splits the body that ShellCommandBody takes from the interpreter line on whitespace. For
    // example, "FORMAT G: /FS:NTFS" gives program FORMAT and letter G:.
    const std::string line = ShellCommandBody(CommandInterpreter(), commandLine);
    std::istringstream words(line);
    std::string program, letter, word, fileSystem;
    words >> program >> letter;
    // CHKDSK succeeds at once and leaves the stick untouched.
    if (program == "CHKDSK") {
        exitCode = 0;
        return true;
    }
    if (program != "FORMAT")
        return tools_.Capture(commandLine, workDir, stop, rawOutput, exitCode);
    // The last /FS: switch wins. With none, fileSystem stays empty and the partition is given an
    // empty file system name.
    while (words >> word)
        if (word.rfind("/FS:", 0) == 0)
            fileSystem = word.substr(4);
    // Failure is the default: exitCode becomes 0 only when the update below finds the letter and
    // no FORMAT fault fires. Either way the call returns true, as a process that ran.
    exitCode = 1;
    std::uint32_t volume = 0;
    stick_.Update([&](TStickState& state) {
        TStickPartition* p = state.AtLetter(letter);
        if (!p || state.Fail("FORMAT"))
            return false;
        // ExFat from the command line is stored as exFAT; any other name is kept as given.
        p->FileSystem = fileSystem == "ExFat" ? "exFAT" : fileSystem;
        // A freshly formatted volume reports its whole length less one MiB as free.
        p->Free = static_cast<std::uint64_t>(p->Length) - TStickRig::kMiB;
        volume = p->Volume;
        exitCode = 0;
        return true;
    });
    // The volume's files are cleared after Update returns. Volume stays 0 when the format failed,
    // so nothing is cleared then.
    if (volume != 0)
        stick_.ClearVolume(volume);
    return true;
}

// Order matters here. AppConfig points at config before anything uses it, every file's hash is
// recorded, and the archives are packed before the stick state is saved.
TStickRig::TStickRig()
{
    AppConfig = &config;
    config.OnlineEdition = true;
    config.ManifestStored = false;
    config.VersionChanged = false;
    updater.UdSize = kUdMiB;
    updater.EfiSize = kEfiMiB;

    env.ForceFolder(config.BinDir);
    std::error_code error;
    // A symlink that cannot be made is ignored through error, and the hash is recorded regardless.
    fs::create_symlink(kLibrary, HostPath(config.BinDir + "7za.dll"), error);
    config.RecordFileHash(config.BinDir + "7za.dll");
    for (const char* tool :
         {"fbinst.exe", "GDisk32.exe", "BOOTICEx86.exe", "PACmd.7z", "bcdedit.exe", "Oscdimg\\oscdimg_amd64.exe",
          "Oscdimg\\etfsboot.com", "Oscdimg\\efisys.bin", "Oscdimg\\grldr"})
        Record(config.BinDir + tool, std::string("the tool ") + tool);
    Record(config.ExToolsWim, "extra tools");
    Record(config.FileDir + "10PE64.wim", "pe 64");

    // The boot archives as the update server ships them, with ready-made stores.
    const std::string biosStore = Regf("[{bootmgr}] Windows Boot Manager\ndescription=Windows Boot Manager\n");
    // The && chain stops at the first failing Stage or Pack, leaving ready_ false and skipping the
    // later archives.
    ready_ = Stage("ud", {{"Fbinst.menu", "menu"},
                          {"IVLT/IVLT/GRUB/MENU.LST", "title PE"},
                          {"IVLT/IVLT/IMGS/SUPPORT.IMG1", "image"}}) &&
             Pack("ud", "UD.7z") &&
             Stage("boot", {{"BIOS/NT6/boot/BCD", biosStore},
                            {"BIOS/NT5/grldr.mbr", "loader"},
                            {"UEFI/efi/boot/bootx64.efi", "uefi loader"},
                            {"UEFI/efi/microsoft/boot/BCD", biosStore},
                            {"BCD/UD_10PEx64", Regf("[{bootmgr}] ready\n")},
                            {"BCD/EFI_10PEx64", Regf("[{bootmgr}] ready for 64\n")}}) &&
             Pack("boot", "Boot.7z") &&
             Stage("other", {{"EFI/tools/shell.efi", "shell"},
                             {"VLT.ico", "icon"},
                             {"Icon.ini", "[.ShellClassInfo]"},
                             {"VLT.txt", "readme"},
                             {"我的工具.ico", "icon 2"},
                             {"我的工具.txt", "readme 2"}}) &&
             Pack("other", "Other.7z");

    TStickState state;
    // Disk 1 holds 7680 MiB; its one partition starts at 1 MiB and covers the remaining 7679 MiB
    // as FAT32 on G:.
    TStickDisk disk = TVirtualStick::Stick(1, kStickMiB * kMiB);
    TVirtualStick::AddMbr(state, disk, kMiB, (kStickMiB - 1) * kMiB, 0x0C, "FAT32", "G:");
    state.Disks.push_back(disk);
    stick.Save(state);
}

TStickRig::~TStickRig()
{
    AppConfig = nullptr;
}

bool TStickRig::Stage(const std::string& name, std::initializer_list<std::pair<std::string, std::string>> files)
{
    for (const auto& [file, bytes] : files) {
        // Files land under stage/<name>/ in the temp folder. Errors creating folders are ignored
        // and surface as a failed write below.
        const fs::path path(TTempFolder::ToU8(temp.Path("stage/" + name + "/" + file)));
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary);
        if (!(out << bytes))
            return false;
    }
    return true;
}

// Packs the whole staged folder into FileDir and then records the archive's hash. A failed pack
// records nothing.
bool TStickRig::Pack(const std::string& name, const std::string& archiveName)
{
    const std::string file = config.FileDir + archiveName;
    env.ForceFolder(config.FileDir);
    if (!PackWith7z(temp.Path("stage/" + name), HostPath(file), kPassword))
        return false;
    config.RecordFileHash(file);
    return true;
}

void TStickRig::Record(const std::string& file, const std::string& bytes)
{
    env.Put(file, bytes);
    config.RecordFileHash(file);
}

std::optional<std::string> TStickRig::Make(std::uint8_t scheme, bool efi, std::uint8_t fileSystem,
                                           std::uint8_t mode, int timeoutMs)
{
    return RunJob(
        [&](TWorkThread& worker) {
            TMakeSettings settings;
            settings.UsbMode = mode;
            settings.Scheme = scheme;
            settings.Efi = efi;
            worker.QueueMakeBootDisk(&diskInfo_, settings, "job", fileSystem);
        },
        timeoutMs);
}

std::optional<std::string> TStickRig::Upgrade(bool efi, int timeoutMs)
{
    return RunJob([&](TWorkThread& worker) { worker.QueueUpgradeWrite(&diskInfo_, efi, "job"); },
                  timeoutMs);
}

std::unique_ptr<TWorkThread> TStickRig::NewWorker()
{
    TWorkServices services;
    services.Ui = &ui;
    services.Config = &config;
    services.Update = &updater;
    services.DiskManager = &disks;
    services.Tools = {&runner, &env, &system, &archive, &io};
    TStickMakingServices making;
    making.Partitions = &partitions;
    making.Volumes = &volumes;
    making.Version = kVersion;
    // Records every question, then answers from Answers front to back. When none are left, it
    // answers Ok if the only button is Ok and Cancel otherwise. questionsLock_ serialises calls to
    // both vectors.
    making.Ask = [this](const TStickQuestion& question) {
        std::lock_guard hold(questionsLock_);
        Questions.push_back(question);
        if (Answers.empty())
            return question.Buttons == TStickQuestion::TButtons::Ok ? TStickAnswer::Ok : TStickAnswer::Cancel;
        const TStickAnswer answer = Answers.front();
        Answers.erase(Answers.begin());
        return answer;
    };
    // Pauses return at once; their length is only added to SkippedWaitMs.
    making.Pause = [this](std::uint32_t ms) { SkippedWaitMs += ms; };
    services.NewMaker = StickMakingFactory(making);

    auto worker = std::make_unique<TWorkThread>(services);
    // A worker without a maker is dropped, and RunJob then gives nullopt.
    if (!worker->Maker())
        return nullptr;
    ConnectDiskTools(disks, partitions, *worker->Tools());
    // fbinst's own settling pauses are the tool's, not the pipeline's.
    worker->Tools()->Fbinst.Sleep = [this](std::uint32_t ms) {
        SkippedWaitMs += ms;
        return false;
    };
    // The stick is synced, the disk list refreshed and disk 1 read before the worker is returned,
    // so the worker starts from the saved stick state.
    io.Sync();
    disks.Refresh();
    partitions.ReadDisk(1);
    return worker;
}

// Tests done before each wait, so a condition that already holds returns true even with timeoutMs
// 0. Otherwise it processes queued UI calls in 5 ms waits until the deadline passes.
bool TStickRig::PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        ui.WaitAndProcess(5);
    }
    return true;
}

std::optional<std::string> TStickRig::RunJob(const std::function<void(TWorkThread&)>& queue, int timeoutMs)
{
    const std::unique_ptr<TWorkThread> worker = NewWorker();
    if (!worker)
        return std::nullopt;
    if (OnWorker)
        OnWorker(*worker);
    bool done = false;
    std::string outcome;
    // Make, upgrade-write and restore jobs all end through this callback, which takes the worker's
    // LastError as the outcome; an empty string is success.
    const auto ended = [&](TTaskThread&) {
        outcome = worker->LastError;
        done = true;
    };
    worker->OnMakeDone = worker->OnUpgradeWriteDone = worker->OnRestoreSpaceDone = ended;
    // A declined upgrade ends with the decision.
    UpgradeQueued = false;
    // For the upgrade decision, a queued upgrade keeps pumping until OnUpgradeWriteDone fires; a
    // declined one ends here.
    worker->OnUpgradeDone = [&](TWorkThread&, int queued) {
        UpgradeQueued = queued != 0;
        if (!queued) {
            outcome = worker->LastError;
            done = true;
        }
    };
    worker->SetActive(true);
    queue(*worker);
    const bool ok = PumpUntil([&] { return done; }, timeoutMs);
    // The worker is deactivated even after a timeout, before it is destroyed on return.
    worker->SetActive(false);
    // A timeout gives nullopt, which is distinct from every message, the empty one included.
    if (!ok)
        return std::nullopt;
    return outcome;
}

std::optional<std::string> TStickRig::ConfirmUpgrade(const std::string& caption, int timeoutMs)
{
    return RunJob([&](TWorkThread& worker) { worker.QueueUpgrade(&diskInfo_, caption); }, timeoutMs);
}

std::optional<std::string> TStickRig::RestoreSpace(int timeoutMs)
{
    return RunJob([&](TWorkThread& worker) { worker.QueueRestoreSpace(&diskInfo_); }, timeoutMs);
}

std::vector<TStickPartition> TStickRig::Partitions() const
{
    std::vector<TStickPartition> inOrder = Disk().Partitions;
    // Sorts by Offset, so index 0 is the partition nearest the start of the stick.
    std::sort(inOrder.begin(), inOrder.end(), [](const auto& a, const auto& b) { return a.Offset < b.Offset; });
    return inOrder;
}

bool TStickRig::OnVolume(const TStickPartition& partition, const std::string& path) const
{
    std::error_code error;
    // Looks inside the folder that backs the partition's volume; a filesystem error counts as
    // absent.
    return fs::exists(fs::path(TTempFolder::ToU8(stick.VolumeFolder(partition.Volume) + "/" + path)), error);
}

std::vector<std::string> TStickRig::AreaFiles() const
{
    std::vector<std::string> names;
    for (const auto& file : Disk().BootArea.Files)
        names.push_back(file.Name);
    // Sorted so that comparisons do not depend on the order in which files were written.
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> TStickRig::DataFiles() const
{
    std::map<std::string, std::string> files;
    const fs::path root(TTempFolder::ToU8(stick.VolumeFolder(Partitions()[0].Volume)));
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Keys are generic paths relative to the first partition's volume folder, such as
        // 照片/2026/mine.jpg; values are the whole file contents.
        files[fs::relative(entry.path(), root).generic_string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

void TStickRig::PutFile(const TStickPartition& partition, const std::string& path, const std::string& bytes) const
{
    const fs::path file(TTempFolder::ToU8(stick.VolumeFolder(partition.Volume) + "/" + path));
    // Unlike Stage, this creation throws if the folders cannot be made.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}
