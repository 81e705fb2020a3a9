/*
 * Wraps a loaded engine library as an IXlEngine. Load checks the file against the component
 * register, loads it and fetches all ten entry points by name, giving nullptr with a reason in
 * lastError when a step fails. Each method then forwards to its entry point and turns a nonzero
 * result into true.
 */
#include "net/win32/XlLibraryEngine.h"

#include "core/AppConfig.h"

std::unique_ptr<TXlLibraryEngine> TXlLibraryEngine::Load(TAppConfig& config, const std::string& path,
                                                         std::string& lastError)
{
    // Loaded into this elevated process: only the copy the component register knows.
    if (!config.VerifyFile(path)) {
        lastError = "not a verified component: " + path;
        return nullptr;
    }
    // The constructor is private, so the engine is built with new inside its own static member.
    std::unique_ptr<TXlLibraryEngine> engine(new TXlLibraryEngine);
    TDynamicLibrary& library = engine->library_;
    // A failed load passes on the library's own error text as the reason.
    if (!library.Load(path)) {
        lastError = library.LastError;
        return nullptr;
    }
    engine->init_ = library.Function<XlInitFn>("XL_Init");
    engine->unInit_ = library.Function<XlUnInitFn>("XL_UnInit");
    engine->createTask_ = library.Function<XlCreateTaskFn>("XL_CreateTask");
    engine->createTaskByUrl_ = library.Function<XlCreateTaskByUrlFn>("XL_CreateTaskByURL");
    engine->queryTaskInfoEx_ = library.Function<XlQueryTaskInfoExFn>("XL_QueryTaskInfoEx");
    engine->startTask_ = library.Function<XlStartTaskFn>("XL_StartTask");
    engine->stopTask_ = library.Function<XlStopTaskFn>("XL_StopTask");
    engine->forceStopTask_ = library.Function<XlForceStopTaskFn>("XL_ForceStopTask");
    engine->deleteTask_ = library.Function<XlDeleteTaskFn>("XL_DeleteTask");
    engine->delTempFile_ = library.Function<XlDelTempFileFn>("XL_DelTempFile");
    // All ten must resolve before the engine is handed out, so no method needs a null check.
    if (!engine->init_ || !engine->unInit_ || !engine->createTask_ || !engine->createTaskByUrl_ ||
        !engine->queryTaskInfoEx_ || !engine->startTask_ || !engine->stopTask_ || !engine->forceStopTask_ ||
        !engine->deleteTask_ || !engine->delTempFile_) {
        lastError = "an entry point is missing in " + path;
        return nullptr;
    }
    // Cleared on success, so text from an earlier failure does not stay in lastError.
    lastError.clear();
    return engine;
}

bool TXlLibraryEngine::Init()
{
    return init_() != 0;
}
bool TXlLibraryEngine::UnInit()
{
    return unInit_() != 0;
}
// The library's handle is returned as is; 0 means no task.
XL_HANDLE TXlLibraryEngine::CreateTask(const XlTaskParameters& parameters)
{
    return createTask_(&parameters);
}
bool TXlLibraryEngine::QueryTaskInfoEx(XL_HANDLE task, XlTaskInfo& info)
{
    return queryTaskInfoEx_(task, &info) != 0;
}
bool TXlLibraryEngine::StartTask(XL_HANDLE task)
{
    return startTask_(task) != 0;
}
bool TXlLibraryEngine::StopTask(XL_HANDLE task)
{
    return stopTask_(task) != 0;
}
bool TXlLibraryEngine::ForceStopTask(XL_HANDLE task)
{
    return forceStopTask_(task) != 0;
}
bool TXlLibraryEngine::DeleteTask(XL_HANDLE task)
{
    return deleteTask_(task) != 0;
}
bool TXlLibraryEngine::DelTempFile(const XlTaskParameters& parameters)
{
    return delTempFile_(&parameters) != 0;
}
