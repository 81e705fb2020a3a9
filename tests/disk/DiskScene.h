#pragma once

#include "core/ProcessRunner.h"
#include "disk/DiskManager.h"
#include "disk/PartitionManager.h"
#include "platform/FsRedirection.h"
#include "platform/ProcessLauncher.h"
#include "support/FakeDiskIo.h"
#include "support/FakeFileSystem.h"
#include "support/FakeShellFiles.h"
#include "support/FakeSystem.h"
#include "support/ShellLine.h"
#include "support/TempFolder.h"
#include "support/VirtualStick.h"

#include <sstream>
#include <string>
#include <vector>

constexpr std::int64_t MiB = 1024 * 1024;

// FORMAT and CHKDSK as the system runs them through the command interpreter,
// acting on the virtual stick: FORMAT gives the volume the file system and
// label asked for and empties it; CHKDSK ends with ChkdskExit. The fault
// "FORMAT" makes FORMAT end with code 1, "FORMAT-silent" end with 0 having
// changed nothing.
class TSystemTools : public IProcessLauncher {
public:
    explicit TSystemTools(const TVirtualStick& stick) : stick_(stick) {}

    bool Run(const std::string&, const std::string&, int, uint32_t, TEvent*, uint32_t& exitCode) override
    {
        exitCode = 1;
        return false;
    }
    bool Capture(const std::string& commandLine, const std::string& workDir, TEvent*, std::string& rawOutput,
                 uint32_t& exitCode) override
    {
        const std::string line = ShellCommandBody(CommandInterpreter(), commandLine);
        Lines.push_back(line);
        WorkDirs.push_back(workDir);
        if (Redirection)
            RedirectionOffDuringRun.push_back(Redirection->Off);
        rawOutput.clear();
        exitCode = 0;
        std::istringstream words(line);
        std::string program, letter, word;
        words >> program >> letter;
        if (program == "CHKDSK") {
            exitCode = ChkdskExit;
            return true;
        }
        if (program != "FORMAT")
            return false;
        std::string fs, label;
        while (words >> word) {
            if (word.rfind("/FS:", 0) == 0)
                fs = word.substr(4);
            else if (word.rfind("/V:", 0) == 0)
                label = word.substr(3);
        }
        std::uint32_t volume = 0;
        stick_.Update([&](TStickState& state) {
            TStickPartition* p = state.AtLetter(letter);
            if (!p || state.Fail("FORMAT")) {
                exitCode = 1;
                return false;
            }
            if (state.Fail("FORMAT-silent"))
                return false;
            p->FileSystem = fs == "ExFat" ? "exFAT" : fs;
            p->Label = label;
            p->Free = static_cast<std::uint64_t>(p->Length) - MiB;
            volume = p->Volume;
            return true;
        });
        if (volume != 0)
            stick_.ClearVolume(volume);
        return true;
    }
    std::string CommandInterpreter() override { return "C:\\Windows\\system32\\cmd.exe"; }

    struct TRedirection : IFsRedirection {
        bool Disable() override { return Off = true; }
        void Revert() override { Off = false; }
        bool Off = false;
    };

    std::vector<std::string> Lines;
    std::vector<std::string> WorkDirs;
    std::vector<bool> RedirectionOffDuringRun;
    std::uint32_t ChkdskExit = 0;
    TRedirection* Redirection = nullptr;

private:
    const TVirtualStick& stick_;
};

// The whole disk layer on a virtual stick in a temporary folder.
struct TDiskScene {
    TDiskScene()
    {
        Files.AddFolder("C:\\Windows\\system32");
        Tools.Redirection = &Redirection;
    }

    // Saves the scene and reads every disk as the refresh task would.
    void Build(const TStickState& state)
    {
        Stick.Save(state);
        Io.Sync();
    }
    void ReadAll()
    {
        Disks.Refresh();
        for (const auto& disk : Disks.Snapshot())
            Partitions.ReadDisk(disk.Number);
    }
    std::string VolumeFile(std::uint32_t volume, const std::string& name)
    {
        return Stick.VolumeFolder(volume) + "/" + name;
    }

    TTempFolder Temp;
    TVirtualStick Stick{Temp.Path("stick")};
    TFakeDiskIo Io{Stick};
    TSystemTools Tools{Stick};
    TSystemTools::TRedirection Redirection;
    TFakeFileSystem Files;
    TProcessRunner Runner{Tools, Files};
    TFakeSystemInfo System;
    TFakeShellFiles Shell;
    TPartitionManager Partitions{Io, Io, Runner, System, &Redirection};
    TDiskManager Disks{Io, Partitions, Io, System, Shell};
};

// What a stick sold as 2 GB holds.
constexpr std::uint64_t kTwoGbStick = 1967128576ull;

// A machine: fixed disk 0 with C:, an empty CD drive D:, and on disk 1 a 2 GB
// stick with its data partition E: and a hidden EFI partition at its end.
inline TStickState MachineWithStick(std::uint64_t stickSize = kTwoGbStick)
{
    TStickState state;
    TStickDisk system = TVirtualStick::FixedDisk(0, 500ull << 30);
    auto& c = TVirtualStick::AddMbr(state, system, MiB, 100ll << 30, 0x07, "NTFS", "C:");
    c.Active = true;
    state.Disks.push_back(system);
    TStickDisk stick = TVirtualStick::Stick(1, stickSize);
    const auto size = static_cast<std::int64_t>(stickSize);
    TVirtualStick::AddMbr(state, stick, 1024 * MiB, size - 1024 * MiB - 200 * MiB, 0x0C, "FAT32", "E:");
    TVirtualStick::AddMbr(state, stick, size - 200 * MiB, 200 * MiB, 0x1B, "FAT32", "").Label = "EFI";
    state.Disks.push_back(stick);
    state.Devices["D:"] = "\\Device\\CdRom0";
    return state;
}
