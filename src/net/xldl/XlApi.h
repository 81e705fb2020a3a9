#pragma once

// The download engine's ten entry points, as xldl.dll exports them (undecorated,
// __stdcall on 32-bit Windows) and as the portable core implements them. Text is
// UTF-8; paths are Windows paths.

#include <cstdint>

#if defined(_WIN32)
#define XL_CALL __stdcall
#else
#define XL_CALL
#endif

extern "C" {

// A task handle: 0 is no task.
typedef std::int32_t XL_HANDLE;

enum XlTaskState : std::int32_t {
    xlsError = 1,
    xlsPaused = 2, // created, not running
    xlsDownloading = 3,
    xlsComplete = 4,
    xlsStartPending = 5,
    xlsStopPending = 6,
};

struct XlTaskParameters {
    char Url[2084];
    char FileName[260]; // the file-name part of the target
    char SaveFolder[260]; // the folder part, with its trailing backslash
    std::int32_t Resume; // continue from FileName.td and FileName.td.cfg
};

struct XlTaskInfo {
    std::int32_t State; // XlTaskState
    std::int32_t FailCode; // a download error code when State is xlsError
    std::int64_t TotalSize; // bytes; 0 while unknown
    std::int64_t Downloaded;
    double Fraction; // 0..1
    std::int64_t Speed; // bytes per second
};

typedef std::int32_t(XL_CALL* XlInitFn)();
typedef std::int32_t(XL_CALL* XlUnInitFn)();
typedef XL_HANDLE(XL_CALL* XlCreateTaskFn)(const XlTaskParameters* parameters);
typedef XL_HANDLE(XL_CALL* XlCreateTaskByUrlFn)(const char* url, const char* saveFolder, const char* fileName,
                                                std::int32_t resume);
typedef std::int32_t(XL_CALL* XlQueryTaskInfoExFn)(XL_HANDLE task, XlTaskInfo* info);
typedef std::int32_t(XL_CALL* XlStartTaskFn)(XL_HANDLE task);
typedef std::int32_t(XL_CALL* XlStopTaskFn)(XL_HANDLE task);
typedef std::int32_t(XL_CALL* XlForceStopTaskFn)(XL_HANDLE task);
typedef std::int32_t(XL_CALL* XlDeleteTaskFn)(XL_HANDLE task);
typedef std::int32_t(XL_CALL* XlDelTempFileFn)(const XlTaskParameters* parameters);

} // extern "C"

// The same operations behind one seam: the loaded library on Windows, the
// portable core natively, a scripted engine in tests. Every call returns false
// (0 for a handle) for a handle it does not know.
class IXlEngine {
public:
    virtual ~IXlEngine() = default;
    virtual bool Init() = 0;
    virtual bool UnInit() = 0;
    virtual XL_HANDLE CreateTask(const XlTaskParameters& parameters) = 0;
    virtual bool QueryTaskInfoEx(XL_HANDLE task, XlTaskInfo& info) = 0;
    virtual bool StartTask(XL_HANDLE task) = 0;
    virtual bool StopTask(XL_HANDLE task) = 0;
    virtual bool ForceStopTask(XL_HANDLE task) = 0;
    virtual bool DeleteTask(XL_HANDLE task) = 0;
    virtual bool DelTempFile(const XlTaskParameters& parameters) = 0;
};
