#pragma once

#include "net/xldl/XlApi.h"
#include "platform/win32/DynamicLibrary.h"

#include <memory>
#include <string>

class TAppConfig;

// The engine as a loaded library: its ten entry points fetched by name.
class TXlLibraryEngine : public IXlEngine {
public:
    // nullptr when the file fails the component check, cannot be loaded or
    // lacks an entry point; the reason is in lastError.
    static std::unique_ptr<TXlLibraryEngine> Load(TAppConfig& config, const std::string& path,
                                                  std::string& lastError);

    bool Init() override;
    bool UnInit() override;
    XL_HANDLE CreateTask(const XlTaskParameters& parameters) override;
    bool QueryTaskInfoEx(XL_HANDLE task, XlTaskInfo& info) override;
    bool StartTask(XL_HANDLE task) override;
    bool StopTask(XL_HANDLE task) override;
    bool ForceStopTask(XL_HANDLE task) override;
    bool DeleteTask(XL_HANDLE task) override;
    bool DelTempFile(const XlTaskParameters& parameters) override;

private:
    TXlLibraryEngine() = default;

    TDynamicLibrary library_;
    XlInitFn init_ = nullptr;
    XlUnInitFn unInit_ = nullptr;
    XlCreateTaskFn createTask_ = nullptr;
    XlCreateTaskByUrlFn createTaskByUrl_ = nullptr;
    XlQueryTaskInfoExFn queryTaskInfoEx_ = nullptr;
    XlStartTaskFn startTask_ = nullptr;
    XlStopTaskFn stopTask_ = nullptr;
    XlForceStopTaskFn forceStopTask_ = nullptr;
    XlDeleteTaskFn deleteTask_ = nullptr;
    XlDelTempFileFn delTempFile_ = nullptr;
};
