#pragma once

#include "core/Constants.h"
#include "tools/ExtractedFiles.h"

#include <cstdint>
#include <functional>
#include <string>

class IAppEnvironment;
class IArchiveExtractor;
class IProgramStarter;
class TAppConfig;

// The memory the emulator gets, in MiB, for the available physical memory in
// bytes: 768, or 80 % of what is available when that is no more than 768 MiB.
int QemuMemoryMiB(std::uint64_t availableBytes);

// QEMU boots a finished stick in an emulator, so the user can test it without
// restarting the computer. The emulator and its firmware files come from the
// component archive Qemu.7z, extracted into the run's temporary folder; before
// every run that folder must hold exactly what was extracted, unchanged, else
// it is extracted again from the verified archive. The emulator reads the
// stick through a temporary overlay ("-snapshot"), so the test changes nothing.
class TQemuClass {
public:
    // availableMemory: the available physical memory in bytes.
    TQemuClass(TAppConfig& config, IAppEnvironment& files, IArchiveExtractor* archive,
               IProgramStarter& starter, std::function<std::uint64_t()> availableMemory);
    // Deletes the extracted emulator's folder.
    ~TQemuClass();
    TQemuClass(const TQemuClass&) = delete;
    TQemuClass& operator=(const TQemuClass&) = delete;

    // Boots physical disk n with the firmware and waits until the emulator
    // ends, or until the calling task is told to stop, which ends the
    // emulator. Meanwhile its window carries this program's title. LastError
    // is empty after a run that ended by itself.
    void TestDisk(int n, TBootMode firmware);
    // The emulator's command line for disk n.
    std::string CommandLine(int n, TBootMode firmware);

    std::string ArchivePath;
    std::string ExePath;
    std::string LastError;

private:
    bool Available();

    TAppConfig& config_;
    IAppEnvironment& files_;
    IArchiveExtractor* archive_; // null: no extractor, the emulator cannot run
    IProgramStarter& starter_;
    std::function<std::uint64_t()> availableMemory_;
    TExtractedFiles extracted_;
};
