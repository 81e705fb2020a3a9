#pragma once

// The boot-content write's user-facing texts.
inline constexpr const char* kStageWriteUd = "正在写入UD区，请稍候...";
inline constexpr const char* kStageWriteEfi = "正在写入EFI区，请稍候...";
// ISO name, blank line, oscdimg's last output line.
inline constexpr const char* kIsoFailed = "%s 创建失败。%s%s";
// Archive name, blank line, the archive library's words.
inline constexpr const char* kArchiveFailed = "%s 解压失败。%s%s";
inline constexpr const char* kUefiFilesFailed = "UEFI启动文件写入EFI区失败。";
inline constexpr const char* kPe64Failed = "10PE64启动文件写入EFI区失败。";
inline constexpr const char* kPe32Failed = "8PE32启动文件写入EFI区失败。";
inline constexpr const char* kEfiMarkerFailed = "EFI标识文件写入EFI区失败。";
inline constexpr const char* kEfiFilesFailed = "文件写入EFI区失败。";
inline constexpr const char* kDataLabel = "VeltraU盘";
inline constexpr const char* kBootEntryName = "Veltra";
