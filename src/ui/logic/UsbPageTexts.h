/*
 * Holds the USB page's fixed texts: the notices for a full system drive, a busy disk and the
 * program's own stick, the make and reset questions with their format slots, the success messages,
 * and the page's labels and button captions.
 */
#pragma once

// The USB page's texts, byte for byte.
inline constexpr const char* kUsbPlaceholder = "请插入需要制作启动盘的U盘";
inline constexpr const char* kLowSystemSpaceText = "系统盘临时目录可用空间少于1GB，请清理磁盘后重试。";
inline constexpr const char* kDiskInUseText =
    "该设备正在使用中，请关闭可能使用该设备的所有程序或窗口，然后重试。";
inline constexpr const char* kOwnStickText =
    "不能对本程序所在U盘进行操作，请把本程序目录移动到其他分区再重新操作。";

// The make questions' title and texts. Arguments: the item text, then line breaks.
inline constexpr const char* kMakeCaption = "将会删除U盘全部数据，且不可以恢复";
// Three slots: the item text, then two line breaks, as in Format(kMakeQuestionFormat, item,
// kLineBreak, kLineBreak), which puts the item on its own line, then the backup warning, then the
// question.
inline constexpr const char* kMakeQuestionFormat =
    "%s%s请自行备份该U盘的重要数据，以免丢失。%s您确定要继续制作吗？";
inline constexpr const char* kMakeEfiQuestionFormat =
    "%s%s请自行备份该U盘的重要数据，以免丢失。%s新版本支持EFI启动，是否扩展EFI启动支持？";
// Four slots rather than three: the item text, then three line breaks, the last one going between
// the two sentences that follow the backup warning.
inline constexpr const char* kMakeNoEfiQuestionFormat =
    "%s%s请自行备份该U盘的重要数据，以免丢失。%s但由于U盘空间不足，无法扩展EFI启动。"
    "若需要支持EFI启动，请使用更大容量U盘制作。%s您确定要继续制作吗？";
inline constexpr const char* kStickTooSmallText = "U盘空间不足，无法制作，请使用更大容量U盘制作";

inline constexpr const char* kResetCaption = "即将开始还原空间";
// Same three slots as the make question: the item text, then two line breaks.
inline constexpr const char* kResetQuestionFormat =
    "%s%s请自行备份该U盘的重要数据，以免丢失。%s您确定要继续吗？";
// Windows' carriage return and line feed pair, which a message box shows as a new line.
inline constexpr const char* kLineBreak = "\r\n";

inline constexpr const char* kMakeSuccessText = "恭喜您，启动U盘制作成功！";
inline constexpr const char* kUpgradeSuccessText = "恭喜您，启动U盘升级成功！";
inline constexpr const char* kRestoreSpaceSuccessText = "还原U盘空间成功！";

// The page's labels and buttons.
inline constexpr const char* kDeviceLabel = "选择U盘：";
inline constexpr const char* kModeLabel = "模式：";
inline constexpr const char* kFileSystemLabel = "格式：";
inline constexpr const char* kHintLines[] = {
    "制作过程中会更改U盘内核，某些安全软件会误报，请务必",
    "关闭或选择全部通过，以免造成“制作失败”",
    "此版本程序支持智能升级启动盘，以前的版本制作的U盘，",
    "“升级U盘”会判断是否支持升级并且给出相应提示",
    "制作完成后，引导文件隐藏可防格防毒",
};
inline constexpr const char* kMakeButtonCaption = "制作启动U盘";
inline constexpr const char* kUpgradeButtonCaption = "升级U盘";
inline constexpr const char* kResetButtonCaption = "还原空间";
inline constexpr const char* kTestButtonCaption = "模拟启动";
inline constexpr const char* kCustomButtonCaption = "个性化设置";
