// xldl.dll: the download engine's ten entry points over TXlCore, with WinINet
// for the transfers and the system's file calls for the files.

#include "net/xldl/XlApi.h"
#include "net/xldl/XlCore.h"
#include "net/xldl/win32/XlWinFiles.h"
#include "platform/win32/WinInetTransport.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>

// The records cross the library's boundary as bytes: the same layout in both architectures.
static_assert(sizeof(XlTaskParameters) == 2608 && offsetof(XlTaskParameters, Resume) == 2604);
static_assert(sizeof(XlTaskInfo) == 40 && offsetof(XlTaskInfo, TotalSize) == 8 &&
              offsetof(XlTaskInfo, Fraction) == 24 && offsetof(XlTaskInfo, Speed) == 32);

namespace {

std::mutex engineLock;

// Made by XL_Init and given up by XL_UnInit. The slot itself is never freed, so
// nothing waits for workers at unload, under the loader's lock, where that
// would hang the process. A call under way keeps the engine alive until it returns.
std::shared_ptr<TXlCore>& EngineSlot()
{
    static auto* slot = new std::shared_ptr<TXlCore>();
    return *slot;
}

std::shared_ptr<TXlCore> Engine()
{
    std::lock_guard<std::mutex> lock(engineLock);
    return EngineSlot();
}

// No exception leaves the library: a failure answers 0.
template <typename F> std::int32_t Guarded(F call)
{
    try {
        return call();
    } catch (...) {
        return 0;
    }
}

// Copies a text into a field of the record; false when it does not fit.
bool CopyField(char* field, std::size_t size, const char* text)
{
    if (!text)
        return false;
    const std::size_t length = strnlen(text, size);
    if (length == size)
        return false;
    std::memcpy(field, text, length + 1);
    return true;
}

} // namespace

extern "C" {

std::int32_t XL_CALL XL_Init()
{
    return Guarded([] {
        std::lock_guard<std::mutex> lock(engineLock);
        auto& engine = EngineSlot();
        if (!engine) {
            engine = std::make_shared<TXlCore>(MakeWinInetTransport, MakeXlWinFiles());
            engine->Init();
        }
        return 1;
    });
}

std::int32_t XL_CALL XL_UnInit()
{
    return Guarded([] {
        std::shared_ptr<TXlCore> going;
        {
            std::lock_guard<std::mutex> lock(engineLock);
            going.swap(EngineSlot());
        }
        return going && going->UnInit() ? 1 : 0;
    });
}

XL_HANDLE XL_CALL XL_CreateTask(const XlTaskParameters* parameters)
{
    return Guarded([&] {
        const auto core = Engine();
        return core && parameters ? core->CreateTask(*parameters) : 0;
    });
}

XL_HANDLE XL_CALL XL_CreateTaskByURL(const char* url, const char* saveFolder, const char* fileName,
                                     std::int32_t resume)
{
    return Guarded([&] {
        const auto core = Engine();
        auto parameters = std::make_unique<XlTaskParameters>();
        if (!core || !CopyField(parameters->Url, sizeof parameters->Url, url) ||
            !CopyField(parameters->SaveFolder, sizeof parameters->SaveFolder, saveFolder) ||
            !CopyField(parameters->FileName, sizeof parameters->FileName, fileName))
            return 0;
        parameters->Resume = resume;
        return core->CreateTask(*parameters);
    });
}

std::int32_t XL_CALL XL_QueryTaskInfoEx(XL_HANDLE task, XlTaskInfo* info)
{
    return Guarded([&] {
        const auto core = Engine();
        return core && info && core->QueryTaskInfoEx(task, *info) ? 1 : 0;
    });
}

std::int32_t XL_CALL XL_StartTask(XL_HANDLE task)
{
    return Guarded([&] {
        const auto core = Engine();
        return core && core->StartTask(task) ? 1 : 0;
    });
}

std::int32_t XL_CALL XL_StopTask(XL_HANDLE task)
{
    return Guarded([&] {
        const auto core = Engine();
        return core && core->StopTask(task) ? 1 : 0;
    });
}

std::int32_t XL_CALL XL_ForceStopTask(XL_HANDLE task)
{
    return Guarded([&] {
        const auto core = Engine();
        return core && core->ForceStopTask(task) ? 1 : 0;
    });
}

std::int32_t XL_CALL XL_DeleteTask(XL_HANDLE task)
{
    return Guarded([&] {
        const auto core = Engine();
        return core && core->DeleteTask(task) ? 1 : 0;
    });
}

std::int32_t XL_CALL XL_DelTempFile(const XlTaskParameters* parameters)
{
    return Guarded([&] {
        const auto core = Engine();
        return core && parameters && core->DelTempFile(*parameters) ? 1 : 0;
    });
}

} // extern "C"
