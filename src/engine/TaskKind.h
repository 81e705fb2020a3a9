#pragma once

#include <cstdint>

// What a task runs. 12 has no handler: it only marks the progress records of
// a downloaded image's verification (kDownloadProgressKind).
enum TTaskKind : std::uint8_t {
    tkRefreshDisks = 0,
    tkLoadHotkeys = 1,
    tkRestoreSpace = 2,
    tkMakeBootDisk = 3,
    tkUpgradeBootDisk = 4,
    tkInstallLocal = 5,
    tkRemoveLocal = 6,
    tkTestBoot = 7,
    tkUpdateProgram = 8,
    tkCustomizeMenu = 9,
    tkConfirmUpgrade = 10,
    tkCheckEnvironment = 11,
    tkBackupSystem = 13,
    tkFileBackupFull = 14,
    tkCancelBackups = 15,
    tkFileBackup = 16,
    tkFileRestore = 17,
    tkSystemBackup = 18,
    tkNoOp = 19,
    tkDeleteRestorePoint = 20,
    tkRenameRestorePoint = 21,
    tkSearchImages = 22,
    tkListIsoImages = 23,
    tkDownloadComponents = 24,
    tkPrepareDism = 25,
};

constexpr std::uint32_t KindBit(TTaskKind kind)
{
    return 1u << kind;
}
