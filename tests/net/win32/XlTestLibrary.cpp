// A download engine library for the loader's tests: the ten entry points, one
// task at a time. A started task writes "from the library" to its file and is
// complete at once.
#include "net/xldl/XlApi.h"

#include <windows.h>

namespace {

// The one task's record; created and started follow its life, so a second CreateTask gets 0 until
// the first is deleted.
XlTaskParameters task;
bool created = false;
bool started = false;

} // namespace

extern "C" {

__declspec(dllexport) std::int32_t XL_CALL XL_Init()
{
    return 1;
}
__declspec(dllexport) std::int32_t XL_CALL XL_UnInit()
{
    return 1;
}

__declspec(dllexport) XL_HANDLE XL_CALL XL_CreateTask(const XlTaskParameters* parameters)
{
    if (created)
        return 0;
    task = *parameters;
    created = true;
    started = false;
    // 7 is the only handle handed out, and every other call checks for it.
    return 7;
}

// Creating a task by URL always answers 0.
__declspec(dllexport) XL_HANDLE XL_CALL
    XL_CreateTaskByURL(const char*, const char*, const char*, std::int32_t)
{
    return 0;
}

__declspec(dllexport) std::int32_t XL_CALL XL_QueryTaskInfoEx(XL_HANDLE handle, XlTaskInfo* info)
{
    if (!created || handle != 7)
        return 0;
    *info = XlTaskInfo{};
    // Before the start the task reads as paused with nothing done; after it, as complete with 16
    // bytes, the length of the text written.
    info->State = started ? xlsComplete : xlsPaused;
    info->TotalSize = info->Downloaded = started ? 16 : 0;
    info->Fraction = started ? 1 : 0;
    return 1;
}

__declspec(dllexport) std::int32_t XL_CALL XL_StartTask(XL_HANDLE handle)
{
    if (!created || handle != 7 || started)
        return 0;
    // Sized as both fields together, so a folder and name that each end within their own field fit
    // when joined.
    char path[sizeof task.SaveFolder + sizeof task.FileName];
    lstrcpyA(path, task.SaveFolder);
    // The name is appended straight after the folder, so the save folder must end in a separator.
    lstrcatA(path, task.FileName);
    const HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD written = 0;
    WriteFile(file, "from the library", 16, &written, nullptr);
    CloseHandle(file);
    // Once the file has been created the task counts as started, and any later start answers 0.
    started = true;
    return 1;
}

__declspec(dllexport) std::int32_t XL_CALL XL_StopTask(XL_HANDLE handle)
{
    return created && handle == 7;
}
__declspec(dllexport) std::int32_t XL_CALL XL_ForceStopTask(XL_HANDLE handle)
{
    return created && handle == 7;
}

__declspec(dllexport) std::int32_t XL_CALL XL_DeleteTask(XL_HANDLE handle)
{
    if (!created || handle != 7)
        return 0;
    // Deleting leaves the written file in place and allows a new task to be created.
    created = false;
    return 1;
}

__declspec(dllexport) std::int32_t XL_CALL XL_DelTempFile(const XlTaskParameters*)
{
    return 1;
}

} // extern "C"
