#pragma once

// The PE task hand-off's texts, byte for byte.
inline constexpr const char* kReadyQuestion = "准备完成，是否重启计算机并且自动执行该任务？";
inline constexpr const char* kReadyYesButton = "是(&Y)";
inline constexpr const char* kReadyNoButton = "否(&N)";
// Argument: the boot entry's title.
inline constexpr const char* kKeepEntryFormat = "启动菜单保留「%s」(&S)";
inline constexpr const char* kTaskWriteFailedText = "无法写入任务文件，任务已取消。";
// The title of the boot entry the hand-off installs.
inline constexpr const char* kHandOffEntryTitle = "Veltra_WinPE";
