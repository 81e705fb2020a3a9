#pragma once

// The main window's messages and menu texts, byte for byte.
inline constexpr const char* kRecommendedSuffix = "(推荐)";
// Argument: the version name.
inline constexpr const char* kPEUefiRefusalFormat =
    "当前是 UEFI 模式，只有在传统 BIOS 兼容性模式才可以使用 %s。";
// Arguments: the version name, a blank line, the version name.
inline constexpr const char* kPEAboveMaximumFormat =
    "当前计算机硬件配置可能不满足使用 %s。%s是否设置 PE 版本为 %s？";
inline constexpr const char* kBlankLine = "\r\n\r\n";
inline constexpr const char* kPESetReinstallText = "设置成功，请重新安装本地模式使其生效。";
inline constexpr const char* kDownloadAllQuestion =
    "下载所有组件后，当系统没有网络时，可以正常使用所有功能。\r\n\r\n是否开始下载所有组件？";
inline constexpr const char* kNewVersionStatusText = "检测到新版本";
// The update link's menu.
inline constexpr const char* kPlainDownloadText = "普通下载";
inline constexpr const char* kEngineDownloadText = "迅雷下载";
// Arguments: drive letter, volume label, file system, free space.
inline constexpr const char* kPartitionItemFormat = "%s | %s | %s | 可用空间：%s";
inline constexpr const char* kNoVolumeLabelText = "本地磁盘";
// Arguments: disk number, " " + drive letters joined by "," (or nothing), name, size.
inline constexpr const char* kUsbItemFormat = "(hd%d)%s %s (%s)";
// Arguments: rounded percentage, report text.
inline constexpr const char* kProgressFormat = "%d%% %s";
// Arguments: the new version, the date part, the program's notes part.
inline constexpr const char* kUpdateHeadFormat = "检测到新版本：%s%s%s";
inline constexpr const char* kUpdateDatePrefix = "\r\n\r\n更新时间：";
inline constexpr const char* kUpdateProgramNotesPrefix = "\r\n\r\n主程序\r\n";
inline constexpr const char* kUpdateQuestion = "是否立即更新最新版本？";
inline constexpr const char* kUpdateCaption = "亲，有新版或修正版本了！";
inline constexpr const char* kAllComponentsPresentText = "程序所有组件已经存在，无需下载。";
inline constexpr const char* kAllComponentsRestartText = "程序所有组件下载完成，将关闭程序以进行组件更新。";
inline constexpr const char* kAllComponentsDoneText = "程序所有组件下载完成。";
inline constexpr const char* kDownloadNoticeText =
    "此功能需要下载所需组件才能正常工作，点击“确定”即可开始下载。";
inline constexpr const char* kDownloadNoticeButton = "确定(&O)";
inline constexpr const char* kDownloadNoticeCheck = "不再显示(&S)";
inline constexpr const char* kCoreComponentsSuggestion =
    "本程序目前为在线版，为了您以后使用的方便，建议您下载核心组件以实现全部功能。\r\n\r\n"
    "您也可以稍后在右上角菜单中的“下载所有组件”执行本操作。\r\n\r\n点击确定立即下载。";

// The main window's parts.
inline constexpr const char* kMainCaption = "Veltra U盘启动工具";
inline constexpr const char* kUsbButtonCaption = "U盘启动";
inline constexpr const char* kLocalButtonCaption = "本地模式";
inline constexpr const char* kWebsiteButtonCaption = "访问官网";
inline constexpr const char* kVersionPlaceholder = "vxxxx";
inline constexpr const char* kStatusPlaceholder = "目前为最新版";
inline constexpr const char* kUpdateLinkText = "立即更新";

// pmMenu.
inline constexpr const char* kMenuDownloadAll = "下载所有组件(&D)";
inline constexpr const char* kMenuCancelTask = "取消任务(&C)";
inline constexpr const char* kMenuShortcuts = "创建快捷方式(&L)";
inline constexpr const char* kMenuPEVersion = "本地模式PE版本(&P)";
inline constexpr const char* kMenuAbout = "关于我们(&A)";
inline constexpr const char* kMenuExit = "退出(&X)";

// The support dialog.
inline constexpr const char* kSupportCaption = "关于我们";
inline constexpr const char* kSupportFollow = "扫码关注公众号";
inline constexpr const char* kSupportTutorials = "海量教程";
inline constexpr const char* kSupportGroup = "Orvane官方QQ群";
