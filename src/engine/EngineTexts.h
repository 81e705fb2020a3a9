#pragma once

// The worker's and the tasks' messages to the user.
inline constexpr const char* kBusyText = "程序正在工作，请稍候...";
// Arguments: line break, product name, official web-site address.
inline constexpr const char* kComponentsIncompleteFormat =
    "程序组件不完整，请联网下载，%s或前往%s官方网址（%s）下载完整版使用";
inline constexpr const char* kServerMaintenanceText = "服务器正在维护，请稍后重试";
inline constexpr const char* kOfflineFilesOnlyText = "离线状态，仅文件备份还原可用";
inline constexpr const char* kFinishedStageText = "完成";
inline constexpr const char* kTaskFailedText = "操作失败，程序内部错误";
