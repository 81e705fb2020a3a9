/*
 * Texts for the update dialog. kDownloadingFormat takes the file number and batch size. Each
 * failure suffix starts with two spaces and follows that counter. The countdown formats take the
 * seconds left.
 */
#pragma once

// The update dialog's texts.
inline constexpr const char* kDownloadComponentsTitle = "下载组件";
inline constexpr const char* kUpdateProgramTitle = "更新程序";
inline constexpr const char* kDownloadingFormat = "正在下载 - %d/%d";
inline constexpr const char* kHashFailedSuffix = "  文件全文校验失败";
inline constexpr const char* kBadAddressSuffix = "  无效的下载地址";
inline constexpr const char* kNetworkFailedSuffix = "  网络异常无法下载成功";
inline constexpr const char* kRetryFormat = "重试(%d)";
inline constexpr const char* kCloseFormat = "关闭(%d)";
inline constexpr const char* kRetryText = "重试";
inline constexpr const char* kCloseText = "关闭";
inline constexpr const char* kCancelUpdateQuestion =
    "程序正在更新，取消更新可能导致程序工作不正常！\r\n\r\n您确定要取消更新吗？";
