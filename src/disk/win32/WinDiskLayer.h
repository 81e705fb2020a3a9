#pragma once

#include "core/ProcessRunner.h"
#include "disk/DiskManager.h"
#include "disk/PartitionManager.h"
#include "platform/win32/WinDiskIo.h"
#include "platform/win32/WinDrives.h"
#include "platform/win32/WinFileSystem.h"
#include "platform/win32/WinProcessLauncher.h"
#include "platform/win32/WinShellFiles.h"
#include "platform/win32/WinSystemInfo.h"
#include "platform/win32/Wow64Redirection.h"

// The machine's disk layer with the system objects it runs on: one instance
// for the program, handed to the worker. It must outlive the worker, whose
// tasks use it.
class TWinDiskLayer {
public:
    TWinDiskLayer()
        : Runner(launcher_, files_), Partitions(io_, drives_, Runner, system_, &redirection_),
          Disks(io_, Partitions, drives_, system_, shellFiles_)
    {
    }
    TWinDiskLayer(const TWinDiskLayer&) = delete;
    TWinDiskLayer& operator=(const TWinDiskLayer&) = delete;

    ISystemInfo& System() { return system_; }
    IDiskIo& Io() { return io_; }
    // Starts the programs the engine watches while they run (the test boot's emulator).
    IProgramStarter& Programs() { return launcher_; }
    // Streams the imaging tools' output.
    IProcessLauncher& Launcher() { return launcher_; }
    IFsRedirection& Redirection() { return redirection_; }

private:
    TWinDiskIo io_;
    TWinDrives drives_;
    TWinSystemInfo system_;
    TWinProcessLauncher launcher_;
    TWinFileSystem files_;
    TWinShellFiles shellFiles_;
    TWinFsRedirection redirection_;

public:
    TProcessRunner Runner;
    TPartitionManager Partitions;
    TDiskManager Disks;
};
