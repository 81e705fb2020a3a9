#pragma once

#include "net/xldl/XlApi.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class IXlFiles;
class THttpTransport;

// The download engine behind xldl.dll, portable. Each started task runs on a
// worker thread of its own: one HTTP GET (TCnHTTP) into FileName.td beside the
// target, with FileName.td.cfg recording the address, size and entity tag the
// bytes belong to; once every byte is there the .td becomes the target. A
// stopped or failed task keeps both files, so a later task with Resume set asks
// only for the rest ("Range") when the record still matches the address and the
// server's entity tag.
//
// States: 2 created or stopped, 5 starting (connecting), 3 receiving, 4 done,
// 6 stopping, 1 failed with a code: 16 an answer other than 200/206 or an
// address that is not http(s); 48 no server reached (no such host, refused);
// 64 receive time-out; 1, 2, 4 the .td could not be created, written or
// renamed; 0 the transfer ended short of its Content-Length.
class TXlCore : public IXlEngine {
public:
    // A new transport for each transfer.
    using TTransportFactory = std::function<std::unique_ptr<THttpTransport>()>;
    // Milliseconds of a steady clock.
    using TClock = std::function<std::uint64_t()>;

    // Silence this long on a connection fails a transfer with code 64. Under
    // wine this time-out is the only thing that ends a blocked receive, so a
    // force stop and UnInit wait this long for a worker before leaving it.
    static constexpr std::uint32_t kReceiveTimeoutMs = 10000;

    TXlCore(TTransportFactory newTransport, std::shared_ptr<IXlFiles> files,
            std::uint32_t receiveTimeoutMs = kReceiveTimeoutMs, TClock clock = {});
    ~TXlCore() override;
    TXlCore(const TXlCore&) = delete;
    TXlCore& operator=(const TXlCore&) = delete;

    bool Init() override;
    // Force-stops every task, waits for their workers (at most the receive
    // time-out in all) and forgets every handle.
    bool UnInit() override;
    // 0 before Init, and for parameters without a URL, file name or folder.
    XL_HANDLE CreateTask(const XlTaskParameters& parameters) override;
    bool QueryTaskInfoEx(XL_HANDLE task, XlTaskInfo& info) override;
    // From state 2 or 1; a task already under way answers true.
    bool StartTask(XL_HANDLE task) override;
    // The worker ends at its next block; the task passes 6 on its way to 2.
    bool StopTask(XL_HANDLE task) override;
    // As StopTask, and the connection is closed at once; waits for the worker
    // at most the receive time-out.
    bool ForceStopTask(XL_HANDLE task) override;
    // Force-stops a task under way; its files stay.
    bool DeleteTask(XL_HANDLE task) override;
    // Deletes FileName.td and FileName.td.cfg; true when neither is left.
    bool DelTempFile(const XlTaskParameters& parameters) override;

    // One task's record, shared by the engine and the task's worker thread.
    struct TTask;

private:
    std::shared_ptr<TTask> Find(XL_HANDLE task);
    std::uint64_t Now() const { return clock_(); }

    TTransportFactory newTransport_;
    std::shared_ptr<IXlFiles> files_;
    std::uint32_t receiveTimeoutMs_;
    TClock clock_;

    std::mutex lock_;
    bool ready_ = false;
    XL_HANDLE lastHandle_ = 0;
    std::map<XL_HANDLE, std::shared_ptr<TTask>> tasks_;
};
