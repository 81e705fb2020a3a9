/*
 * Message, caption and label texts for the local-install page, read by TLocalPresenter. The
 * refusal texts go through Refuse, which shows them and then focuses the box that was refused. The
 * Format strings take the arguments named in the comment above each one. The limits that the
 * wait-time and low-space texts state match kMaximumWaitTime and kMinimumSystemSpace in
 * LocalPresenter.cpp, so a change to either limit needs its text changed as well.
 */
#pragma once

// The local page's texts, byte for byte.
inline constexpr const char* kLocalLowSystemSpaceText = "系统盘临时目录可用空间少于1GB，请清理磁盘后重试。";
inline constexpr const char* kWaitTimeRefusedText = "等待时间只能输入 0-30 数字，请重新输入。";
inline constexpr const char* kPasswordRefusedText = "密码不允许特殊字符，请重新输入。";
inline constexpr const char* kMenuNameEmptyText = "菜单名称不能为空，请重新输入。";
inline constexpr const char* kMenuNameRefusedText = "菜单名称不允许特殊字符，请重新输入。";
// HotkeyMethodClicked shows this on a UEFI machine after it has put the choice back to the menu
// method.
inline constexpr const char* kUefiHotkeyText =
    "当前是 UEFI 模式，只有在传统 BIOS 兼容性模式才可以使用热键启动。";
// PasswordFocused shows this once, after it has disabled the password box for good.
inline constexpr const char* kUefiPasswordText =
    "当前是 UEFI 模式，只有在传统 BIOS 兼容性模式才可以设置密码。";

// Argument: the partition's drive.
inline constexpr const char* kInstallCaptionFormat = "即将开始安装到 %s";
// Argument: a line break.
inline constexpr const char* kInstallQuestionFormat = "即将安装到本地硬盘。%s您确定要继续吗？";
inline constexpr const char* kUninstallCaption = "即将开始卸载";
// Argument: a line break.
inline constexpr const char* kUninstallQuestionFormat = "即将开始从本地硬盘卸载。%s您确定要继续吗？";
// Argument: the title box's hint text.
inline constexpr const char* kNotInstalledFormat = "本地硬盘未安装%s。";
// Passed as the %s of both question formats, so each confirmation splits into two lines in the
// message box.
inline constexpr const char* kLocalLineBreak = "\r\n";

// TaskDone shows this only when the worker reports no error; otherwise the error text is shown
// instead.
inline constexpr const char* kInstallSuccessText = "恭喜您，已经成功安装到本地硬盘！";
inline constexpr const char* kRemoveSuccessText = "从本地硬盘卸载成功！";

// The page's labels and buttons.
inline constexpr const char* kPartitionLabel = "安装分区：";
inline constexpr const char* kBootMethodLabel = "启动方式：";
inline constexpr const char* kMenuMethodCaption = "系统菜单";
inline constexpr const char* kHotkeyMethodCaption = "热键启动";
inline constexpr const char* kWaitTimeLabel = "等待时间";
inline constexpr const char* kWaitTimeUnit = "秒";
inline constexpr const char* kPasswordLabel = "密码：";
inline constexpr const char* kMenuNameLabel = "标题：";
inline constexpr const char* kInstallButtonCaption = "一键安装本地模式";
inline constexpr const char* kUninstallButtonCaption = "卸载";
inline constexpr const char* kLocalCustomButtonCaption = "个性化设置";
