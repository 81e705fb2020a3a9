#pragma once

#include "engine/EngineServices.h"
#include "usbmaker/StickQuestion.h"

#include <cstdint>
#include <functional>
#include <string>

class IBootContentWriter;
class IFileSystem;
class ISystemInfo;
class TPartitionManager;

// The boot-area and EFI partition sizes of the current branch, in MiB.
struct TStickSizes {
    std::uint32_t UdMiB = 0;
    std::uint32_t EfiMiB = 0;
};

struct TMakerServices {
    TPartitionManager* Partitions = nullptr;
    IBootContentWriter* Writer = nullptr;
    // The Windows version the retry policy asks, and the files the EFI marker is looked for in.
    ISystemInfo* System = nullptr;
    IFileSystem* Files = nullptr;
    std::function<TStickSizes()> Sizes;
    // The locked-stick question and the upgrade's questions; without it every
    // question is answered Cancel (or No).
    std::function<TStickAnswer(const TStickQuestion& question)> Ask;
    // A pause that no stop request cuts short; a sleep when empty.
    std::function<void(std::uint32_t ms)> Pause;
};

// Kinds 3 and 4: partitions a stick (scheme 0: boot area first; scheme 1:
// partitions first), or prepares a made stick for its upgrade, hands it to
// the boot-content write and leaves the outcome for the retry decision.
class TUsbMaker : public IStickMaker {
public:
    explicit TUsbMaker(const TMakerServices& services);

    void Run(TTaskThread& task) override;
    bool NextAttempt(const TTaskThread& ended, TMakeSettings& next) override;
    void ConfirmUpgrade(TTaskThread& task) override;

    // Readies the stick for partitioning: one FAT32 partition over a disk
    // without a readable volume, and a letter for it.
    bool PrepareDisk(TTaskThread& task);
    // Gives the whole stick back as one FAT32 partition; false when it ended
    // early, with LastError saying why.
    bool RestoreSpace(TTaskThread& task) override;

private:
    class TAttempt;
    TStickAnswer Ask(const TStickQuestion& question);

    TMakerServices services_;
};

// The space restore's messages when it cannot go on.
inline constexpr const char* kInitialiseDiskErrorText = "Initialize disk error";
