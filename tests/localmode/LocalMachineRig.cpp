/*
 * Builds a simulated machine for local-mode tests and drives the work thread through it. The
 * constructor fills the config's folders with tool files and images, records their hashes, and
 * packs staged boot files into Boot.7z. It then lays out disk 0 with a system partition and W:,
 * writes the system store file, refreshes the disk views, and wires the services into a
 * TWorkThread. Install, Remove and RefreshAtStart queue one task and pump the UI until its done
 * callback fires or a time limit passes. TLocalLauncher forwards tool runs and can arm a one-shot
 * fault when a command line contains given text.
 */
#include "localmode/LocalMachineRig.h"

#include "engine/WorkThread.h"
#include "localmode/LocalAdapters.h"
#include "platform/posix/HostPaths.h"
#include "support/Pack7z.h"

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace std::string_literals;

namespace fs = std::filesystem;

namespace {

// The host's 7-Zip library, linked into the bin folder as 7za.dll so archive code finds it there.
constexpr const char* kLibrary = "/usr/lib/p7zip/7z.so";

// A file that cannot be opened yields an empty string.
std::string ReadHost(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Maps each regular file under root to its contents, keyed by its forward-slash path relative to
// root. A missing root gives an empty map instead of an exception.
std::map<std::string, std::string> FilesBelow(const fs::path& root)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    if (!fs::is_directory(root, error))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).generic_string()] = ReadHost(entry.path());
    return files;
}

} // namespace

bool TLocalLauncher::Run(const std::string& commandLine, const std::string& workDir, int showWindow,
                         uint32_t timeoutMs, TEvent* stop, uint32_t& exitCode)
{
    // Arming comes before the run, so a matching command already sees the fault when it starts.
    Arm(commandLine);
    return tools_.Run(commandLine, workDir, showWindow, timeoutMs, stop, exitCode);
}

bool TLocalLauncher::Capture(const std::string& commandLine, const std::string& workDir, TEvent* stop,
                             std::string& rawOutput, uint32_t& exitCode)
{
    Arm(commandLine);
    return tools_.Capture(commandLine, workDir, stop, rawOutput, exitCode);
}

void TLocalLauncher::FailAt(const std::string& text, const std::string& operation)
{
    // The lock is needed because the worker thread runs commands through Arm while the test thread
    // calls FailAt and reads the command lines.
    std::lock_guard hold(lock_);
    text_ = text;
    operation_ = operation;
}

void TLocalLauncher::Arm(const std::string& commandLine)
{
    std::lock_guard hold(lock_);
    // Nothing happens while disarmed or when the command line lacks the text. Clearing operation_
    // after a match makes the fault fire on the first match only.
    if (operation_.empty() || commandLine.find(text_) == std::string::npos)
        return;
    stick_.Update([this](TStickState& state) {
        state.Faults[operation_] = 1;
        return true;
    });
    operation_.clear();
}

std::vector<std::string> TLocalLauncher::CommandLines()
{
    std::lock_guard hold(lock_);
    return tools_.CommandLines;
}

void TLocalLauncher::ClearCommandLines()
{
    std::lock_guard hold(lock_);
    tools_.CommandLines.clear();
}

// The statements run in order: config and files first, then the disk state and store file, then
// the refresh of the disk views, and only then the worker, which captures the finished services.
TLocalMachineRig::TLocalMachineRig(bool uefi) : uefi_(uefi)
{
    // Points the global config at this rig. The destructor clears it only after the worker is
    // gone.
    AppConfig = &config;
    config.BackupDir = "C:\\Data\\Backup\\";
    env.ForceFolder(config.BinDir);
    std::error_code error;
    // The error_code overload keeps a failed link, such as one that already exists, from throwing.
    fs::create_symlink(kLibrary, HostPath(config.BinDir + "7za.dll"), error);
    config.RecordFileHash(config.BinDir + "7za.dll");
    for (const char* tool : {"bcdedit.exe", "grubinst.exe", "Oscdimg\\oscdimg_amd64.exe",
                             "Oscdimg\\etfsboot.com", "Oscdimg\\efisys.bin"})
        Record(config.BinDir + tool, std::string("the tool ") + tool);
    // The s suffix keeps the embedded null bytes. Without it, the conversion would stop at the
    // first one. The text holds two lines beginning "title".
    Record(config.BinDir + "Oscdimg\\grldr",
           "\x7fGRLDR loader grldr\0\0timeout 0\0\0"s +
               "\ntimeout 0\ndefault 0\n\ntitle PE 1\ncommand /SRS/F6IMG\n\n"
               "title PE 2\nmap --mem /boot/PE.iso (0xff)\n");
    Record(config.FileDir + "10PE64.wim", "pe 64");
    Record(config.FileDir + "8PE32.wim", "pe 32");
    Record(config.FileDir + "03PE.wim", "pe 03");
    Record(config.ExToolsWim, "extra tools");
    // Stage always returns true, so ready_ reports only whether packing succeeded. The hash below
    // is recorded either way.
    ready_ =
        Stage({{"BIOS/NT6/boot/BCD", "regf\n[{bootmgr}] Windows Boot Manager\n"},
               {"BCD/UD_10PEx64", "regf\n[{bootmgr}] ready\n"},
               {"BCD/UD_8PEx86", "regf\n[{bootmgr}] ready 32\n"},
               {"UEFI/boot/Boot.sdi", "sdi"},
               {"EFI/Microsoft/Boot/bootmgfw.efi", "new boot manager"},
               {"BIOS/NT5/boot/NTD.COM", "ntd"},
               {"BIOS/NT5/boot/SETUPL03.BIN", "setup"},
               {"BIOS/NT5/boot/W2K3", "rdpath=\\BOOT\\03PE.wim\r\n"},
               {"BIOS/NT5/SRS/F6IMG", "drivers"}}) &&
        PackWith7z(temp.Path("stage"), HostPath(config.FileDir + "Boot.7z"), config.Services.ArchivePassword);
    config.RecordFileHash(config.FileDir + "Boot.7z");

    // Disk 0: the system partition (volume 1, no letter), W: beside it.
    TStickState state;
    // 500ull << 30 is 500 GiB.
    TStickDisk disk = TVirtualStick::FixedDisk(0, 500ull << 30, uefi ? 1 : 0);
    // 446 + 64 + 2 is 512 bytes, the length DiskHead returns.
    disk.Head = std::string(446, 'm') + std::string(64, '\0') + "\x55\xAA";
    if (uefi) {
        // In UEFI mode, the first partition spans 1 MiB to 100 MiB with no letter, and the data
        // partition W: starts at 101 MiB. BIOS mode uses the same layout with an active system
        // partition.
        TVirtualStick::AddGpt(state, disk, kMiB, 100 * kMiB, kGptEsp, "FAT32", "");
        TVirtualStick::AddGpt(state, disk, 101 * kMiB, 100ll << 30, kGptData, "NTFS", "W:");
        env.Uefi = true;
        system.Version = {.Major = 6, .Minor = 1, .ServicePack = 1, .Build = 7601};
    } else {
        auto& active = TVirtualStick::AddMbr(state, disk, kMiB, 100 * kMiB, 0x07, "NTFS", "");
        active.Active = true;
        active.BootSector = "BOOTMGR is compressed";
        TVirtualStick::AddMbr(state, disk, 101 * kMiB, 100ll << 30, 0x07, "NTFS", "W:");
        system.Version = {.Major = 10, .Minor = 0, .Build = 19045};
    }
    state.Disks.push_back(disk);
    stick.Save(state);
    // The store is a host file on the boot folder. Its loader path ends in efi or exe to match the
    // mode.
    const fs::path store = fs::path(BootFolder()) / StorePath();
    fs::create_directories(store.parent_path());
    std::ofstream(store, std::ios::binary)
        << "regf\n[{bootmgr}] Windows Boot Manager\ndevice=partition=\\Device\\HarddiskVolume1\n"
           "default={current}\ndisplayorder={current}\ntimeout=30\n[{current}] Windows Boot Loader\n"
           "description=Windows\ndevice=partition=C:\npath=\\Windows\\system32\\winload."
        << (uefi ? "efi" : "exe") << "\n";
    if (uefi) {
        std::ofstream(fs::path(BootFolder()) / "EFI/Microsoft/Boot/bootmgfw.efi", std::ios::binary)
            << "old boot manager";
        // The system partition's letter is a temporary one: its version under any.
        for (char letter = 'D'; letter <= 'Z'; ++letter)
            env.Versions[std::string(1, letter) + ":\\EFI\\Microsoft\\Boot\\bootmgfw.efi"] = "6.1.7601.17514";
    }
    // The saved disk state is synced before the disk list is refreshed, and every disk's
    // partitions are read after that.
    io.Sync();
    disks.Refresh();
    for (const auto& d : disks.Snapshot())
        partitions.ReadDisk(d.Number);

    services.Ui = &ui;
    services.Config = &config;
    services.Update = &updater;
    services.DiskManager = &disks;
    services.Disks = &refresh;
    services.Tools = {&runner, &env, &system, nullptr, &io, &registry, nullptr, &disks};
    services.LocalPE = &flags;
    TLocalModeParts parts;
    parts.Flags = &flags;
    parts.Volumes = &volumes;
    parts.Version = kVersion;
    // Records each question and answers with Yes, which a test can change before running a task.
    parts.AskYesNo = [this](const std::string& text) {
        Questions.push_back(text);
        return Yes;
    };
    services.NewLocalMode = LocalModeFactory(parts);
    worker = std::make_unique<TWorkThread>(services);
}

TLocalMachineRig::~TLocalMachineRig()
{
    // The worker goes first, so its thread never sees a cleared global config.
    worker.reset();
    AppConfig = nullptr;
}

// Puts the bytes into the fake environment and records the file's hash in the config.
void TLocalMachineRig::Record(const std::string& file, const std::string& bytes)
{
    env.Put(file, bytes);
    config.RecordFileHash(file);
}

void TLocalMachineRig::PutImage(const std::string& name, std::uint64_t bytes)
{
    const std::string file = config.FileDir + name;
    {
        // The inner scope closes the stream so every byte is on disk before the hash below is
        // taken.
        std::ofstream out(HostPath(file), std::ios::binary | std::ios::trunc);
        std::string block(1 << 20, '\0');
        // The 1 MiB block has a fixed pattern, with each byte being i * 131 + i / 4096 truncated
        // to char.
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 131 + i / 4096);
        // Whole blocks are written while they fit, and the last one is cut to what remains. 1.5
        // MiB becomes one full block and one of 512 KiB.
        for (std::uint64_t written = 0; written < bytes; written += block.size())
            out.write(block.data(),
                      static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), bytes - written)));
    }
    config.RecordFileHash(file);
}

// Writes each file under the temp folder's "stage/" path, creating parent folders. It always
// returns true.
bool TLocalMachineRig::Stage(std::initializer_list<std::pair<std::string, std::string>> files)
{
    for (const auto& [file, bytes] : files) {
        const fs::path path(TTempFolder::ToU8(temp.Path("stage/" + file)));
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    return true;
}

TLocalInstallRequest TLocalMachineRig::Request(std::uint8_t method, const std::string& password,
                                               bool makeDefault)
{
    TLocalInstallRequest request;
    request.Partition = std::make_shared<TPartitionInfo>();
    request.Partition->Letter = "C:";
    request.BootMethod = method;
    request.MenuTitle = "Veltra_WinPE";
    request.MenuPassword = password;
    request.HotKey = "F11";
    request.WaitTime = 5;
    request.MakeDefault = makeDefault;
    return request;
}

// Runs one queued task with the worker active, waiting up to 120 seconds. It returns the worker's
// LastError, or "<timeout>" if neither done callback fired.
std::string TLocalMachineRig::Run(const std::function<void()>& queue)
{
    bool done = false;
    // Both callbacks are set before queueing, so a task that finishes at once still sets done.
    worker->OnLocalInstallDone = [&](TWorkThread&, int) { done = true; };
    worker->OnLocalRemoveDone = [&](TTaskThread&, int) { done = true; };
    queue();
    worker->SetActive(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done && std::chrono::steady_clock::now() < end)
        ui.WaitAndProcess(5);
    worker->SetActive(false);
    // The callbacks capture the local done, so they are cleared before it goes out of scope.
    worker->OnLocalInstallDone = nullptr;
    worker->OnLocalRemoveDone = nullptr;
    return done ? worker->LastError : "<timeout>";
}

std::string TLocalMachineRig::Install(const TLocalInstallRequest& request)
{
    return Run([&] { worker->QueueLocalInstall(request); });
}

std::string TLocalMachineRig::Remove(std::uint8_t origin, bool fullRemoval)
{
    return Run([&] { worker->QueueLocalRemove(TLocalRemoveRequest{origin, fullRemoval}); });
}

bool TLocalMachineRig::RefreshAtStart()
{
    bool done = false;
    // Marks the refresh source as having changes before queueing the refresh. This waits up to 60
    // seconds and returns whether the refresh finished.
    refresh.Changes = true;
    worker->OnDisksRefreshed = [&](TTaskThread&, int) { done = true; };
    worker->QueueRefreshDisks(true, false);
    worker->SetActive(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < end)
        ui.WaitAndProcess(5);
    worker->SetActive(false);
    worker->OnDisksRefreshed = nullptr;
    return done;
}

// Sets the fault at once, unlike TLocalLauncher::FailAt, which waits for a matching command line.
void TLocalMachineRig::Fault(const std::string& operation)
{
    stick.Update([&operation](TStickState& state) {
        state.Faults[operation] = 1;
        return true;
    });
}

// Files on the boot folder, keyed by their forward-slash paths relative to it.
std::map<std::string, std::string> TLocalMachineRig::BootFiles() const
{
    return FilesBelow(fs::path(BootFolder()));
}

std::string TLocalMachineRig::BootFile(const std::string& path) const
{
    return ReadHost(fs::path(BootFolder()) / path);
}

bool TLocalMachineRig::OnBootPartition(const std::string& path) const
{
    return fs::exists(fs::path(BootFolder()) / path);
}

std::string TLocalMachineRig::DiskHead() const
{
    // The first 512 bytes of disk 0's head, the size the constructor gave it.
    return stick.Load().Disk(0)->Head.substr(0, 512);
}

// Contents of the host files under the mapped folder. A missing folder gives an empty map.
std::map<std::string, std::string> TLocalMachineRig::Tree(const std::string& folder)
{
    return FilesBelow(fs::path(TTempFolder::ToU8(HostPath(folder))));
}
