#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The shared vocabularies: ordinals are stored in settings, passed to tools
// and sent in reports, and the texts are shown as they stand, so neither the
// order nor the texts may change.

// Image files the local search and the image search accept (compared without regard to case).
inline constexpr std::array<std::string_view, 5> ImageFileExts = {".GHO", ".WIM", ".SWM", ".ESD", ".ISO"};

enum TUsbMode : std::uint8_t { umHdd, umZip };
enum TFileSystemType : std::uint8_t { fstFAT32, fstExFat, fstNTFS };
enum TBootMode : std::uint8_t { bmBIOS, bmUEFI64, bmUEFI32 };
enum TBranchType : std::uint8_t { btBasic };
enum TArchitecture : std::uint8_t { arUnknown, arX64, arIA64, arX86 };
enum TCompressLevel : std::uint8_t { clFast, clHigh, clMax };
enum TBackupKind : std::uint8_t { bkIncremental, bkGhost };

// 1-based; 0 means no state has been set yet and shows nothing.
enum TNetState : std::uint8_t {
    nsNone = 0,
    nsChecking = 1,
    nsFetchingUpdate,
    nsOnline,
    nsOfflineFilesOnly,
    nsOfflineLocal,
    nsComplete,
    nsServerDown,
};

// 1-based, stored as the integer key WinPEVer.
enum TPEVersion : std::uint8_t { pvWin2003 = 1, pvWin8x86, pvWin10x64 };

enum TBackupRestoreTag : std::uint8_t {
    brtUserProfile,
    brtFiles,
    brtBrowsers,
    brtDriver,
    brtQQChat,
    brtWangwangChat,
    brtSystem,
};

inline constexpr std::array<std::string_view, 2> UsbModeTexts = {"USB-HDD", "USB-ZIP"};
inline constexpr std::array<std::string_view, 3> FileSystemTexts = {"FAT32", "ExFat", "NTFS"};
// Allocation unit passed to FORMAT with each file system.
inline constexpr std::array<std::string_view, 3> FileSystemAllocationUnits = {"8192", "32K", "4096"};
inline constexpr std::array<std::string_view, 3> BootModeTexts = {"BIOS", "UEFI 64位", "UEFI 32位"};
inline constexpr std::array<std::string_view, 1> BranchTypeNames = {"Basic"};
inline constexpr std::array<std::string_view, 4> ArchitectureTexts = {"Unknown", "x64", "ia64", "x86"};
inline constexpr std::array<std::string_view, 3> CompressLevelTexts = {"快速压缩", "高压缩", "最高压缩"};
inline constexpr std::array<std::string_view, 2> BackupKindTexts = {"增量备份", "Ghost备份"};
// Entry n-1 is the text of state n.
inline constexpr std::array<std::string_view, 7> NetStateTexts = {
    "正在检测网络状态，请稍等",     "网络畅通，正在获取更新信息", "网络畅通，可以使用全部功能",
    "离线状态，仅文件备份还原可用", "离线状态，可以使用本地功能", "全部组件完整",
    "服务器正在维护，请稍后重试",
};
// Entry n-1 is the text of version n.
inline constexpr std::array<std::string_view, 3> PEVersionTexts = {"Windows 2003 PE", "Windows 8 PE x86",
                                                                   "Windows 10 PE x64"};

// Download engine error codes that a failure report names.
enum TDownloadError : std::uint8_t {
    deUnknown = 0,
    deCreateFile = 1,
    deWriteFile = 2,
    deReadFile = 3,
    deRename = 4,
    dePieceCheck = 5,
    deFileCheck = 6,
    deDeleteFile = 7,
    deInvalidAddress = 16,
    deProxyType = 32,
    deProxyAuth = 33,
    deNoIp = 48,
    deTimeout = 64,
    deCancelled = 65,
    deEngineCrash = 66,
    deBadTaskId = 67,
};

std::string_view Text(TUsbMode value);
std::string_view Text(TFileSystemType value);
std::string_view AllocationUnit(TFileSystemType value);
std::string_view Text(TBootMode value);
std::string_view Text(TBranchType value);
std::string_view Text(TArchitecture value);
std::string_view Text(TCompressLevel value);
std::string_view Text(TBackupKind value);
std::string_view Text(TNetState value);   // empty for nsNone
std::string_view Text(TPEVersion value);

// The engine's text for an error code; empty for a code the table lacks.
std::string_view DownloadErrorText(int code);

// Ordinal of a display text, compared without regard to case (a combo box's
// text read back); nothing when no entry matches.
template <typename E>
std::optional<E> FromText(std::string_view text);
