#include "net/xldl/XlCore.h"

#include "base/PathText.h"
#include "base/Text.h"
#include "core/Constants.h"
#include "net/CnHTTP.h"
#include "net/CnURLInfo.h"
#include "net/xldl/TdConfig.h"
#include "net/xldl/TransferSpeed.h"
#include "net/xldl/XlFiles.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <thread>

namespace {

// System error codes of a receive time-out: WinINet's own, and the socket's
// that wine reports when the request's time-out ends a blocked read.
constexpr std::uint32_t kInternetTimeout = 12002;
constexpr std::uint32_t kSocketTimeout = 10060;

// A .td.cfg is three short lines; anything larger is not ours.
constexpr std::size_t kMaxConfigBytes = 64 * 1024;

// What a stop or UnInit adds to the receive time-out for a worker that the
// time-out has just released to finish.
constexpr std::chrono::milliseconds kWorkerGrace{1000};

std::string FieldText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

// The first byte of a "bytes first-last/total" range; -1 when it is not one.
std::int64_t ContentRangeFirst(std::string_view value)
{
    value = TrimView(value);
    if (value.size() < 6 || !SameText(value.substr(0, 6), "bytes "))
        return -1;
    value = TrimView(value.substr(6));
    const std::size_t dash = value.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 18)
        return -1;
    std::int64_t first = 0;
    for (char c : value.substr(0, dash)) {
        if (c < '0' || c > '9')
            return -1;
        first = first * 10 + (c - '0');
    }
    return first;
}

std::uint64_t SteadyMilliseconds()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// The body's way into the .td: a stream over the writer opened when the
// headers were accepted.
class TWriterBuffer : public std::streambuf {
public:
    explicit TWriterBuffer(std::unique_ptr<IXlFileWriter>& writer) : writer_(writer) {}
    bool Failed() const { return failed_; }

protected:
    std::streamsize xsputn(const char* data, std::streamsize size) override
    {
        if (failed_ || !writer_ || !writer_->Write(data, static_cast<std::size_t>(size))) {
            failed_ = true;
            return 0;
        }
        return size;
    }

    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

private:
    std::unique_ptr<IXlFileWriter>& writer_;
    bool failed_ = false;
};

struct TOutcome {
    std::int32_t State = xlsError;
    std::int32_t Code = deUnknown;
};

} // namespace

struct TXlCore::TTask {
    std::string Url;
    std::string Folder; // with its trailing backslash
    std::string Name;
    bool Resume = false;

    std::mutex Lock; // guards everything below
    std::condition_variable Ended; // Running became false
    std::int32_t State = xlsPaused;
    std::int32_t FailCode = 0;
    std::int64_t Total = 0;
    std::int64_t Downloaded = 0;
    TTransferSpeed Speed;
    bool Running = false; // the worker has not ended yet
    bool StopRequested = false;
    TCnHTTP* Http = nullptr; // the worker's client while a request is under way
    std::thread Worker;
};

namespace {

// One run of a task on its worker thread.
class TTransfer {
public:
    TTransfer(TXlCore::TTask& task, const TXlCore::TTransportFactory& newTransport, IXlFiles& files,
              std::uint32_t receiveTimeoutMs, const TXlCore::TClock& clock)
        : task_(task), newTransport_(newTransport), files_(files), receiveTimeoutMs_(receiveTimeoutMs),
          clock_(clock), target_(task.Folder + task.Name), td_(target_ + ".td"), config_(td_ + ".cfg")
    {
    }

    TOutcome Run()
    {
        TCnURLInfo info;
        if (!ParseCnURL(task_.Url, info) || (info.Scheme != "http" && info.Scheme != "https"))
            return {xlsError, deInvalidAddress};
        if (task_.Resume)
            FindResumePoint();
        bool restart = false;
        TOutcome outcome = Attempt(restart);
        if (restart) {
            // The server's file is no longer the one the .td began with: all of it again.
            offset_ = 0;
            outcome = Attempt(restart);
        }
        return outcome;
    }

private:
    // The registration of the request's client with the task, for stops from other threads.
    class TClientShown {
    public:
        TClientShown(TXlCore::TTask& task, TCnHTTP& http) : task_(task)
        {
            std::lock_guard<std::mutex> lock(task_.Lock);
            task_.Http = &http;
        }
        ~TClientShown()
        {
            std::lock_guard<std::mutex> lock(task_.Lock);
            task_.Http = nullptr;
        }
        TClientShown(const TClientShown&) = delete;
        TClientShown& operator=(const TClientShown&) = delete;

    private:
        TXlCore::TTask& task_;
    };

    bool StopRequested()
    {
        std::lock_guard<std::mutex> lock(task_.Lock);
        return task_.StopRequested;
    }

    // Resuming needs a record for this very address and a .td shorter than the whole.
    void FindResumePoint()
    {
        std::string text;
        TTdConfig record;
        if (!files_.ReadSmallFile(config_, kMaxConfigBytes, text) || !ParseTdConfig(text, record) ||
            record.Url != task_.Url)
            return;
        const std::int64_t size = files_.FileSize(td_);
        if (size <= 0 || size >= record.Total)
            return;
        record_ = record;
        offset_ = size;
        std::lock_guard<std::mutex> lock(task_.Lock);
        task_.Total = record.Total;
        task_.Downloaded = size;
    }

    TOutcome Attempt(bool& restart)
    {
        restart = false;
        code_ = -1;
        headersSeen_ = false;
        base_ = 0;
        received_ = 0;
        expected_ = -1;
        writer_.reset();

        TCnHTTP http(newTransport_());
        http.Decoding = false; // the bytes on the wire are the file's bytes, ranges included
        // A stop does not wait for a block: it closes the connection.
        http.WholeBlocks = true;
        http.ConnectTimeout = http.SendTimeout = http.ReceiveTimeout = receiveTimeoutMs_;
        if (offset_ > 0) {
            // If-Range: a server whose file changed sends all of it (200) instead of a piece.
            http.ExtraHeaders = {"Range: bytes=" + std::to_string(offset_) + "-",
                                 "If-Range: " + record_.ETag};
        }
        http.OnHeadersReceived = [this](const TResponseHeader& header, bool& refuse) {
            refuse = !Accept(header);
        };
        http.OnProgress = [this](std::int64_t, std::int64_t done, bool& abort) {
            received_ = done;
            std::lock_guard<std::mutex> lock(task_.Lock);
            task_.Downloaded = base_ + done;
            task_.Speed.Add(clock_(), task_.Downloaded);
            abort = task_.StopRequested;
        };
        TWriterBuffer buffer(writer_);
        std::ostream stream(&buffer);

        bool ok = false;
        std::uint32_t error = 0;
        if (!StopRequested()) {
            TClientShown shown(task_, http);
            ok = http.Request(task_.Url, &stream);
            error = http.ErrorCode;
        }
        const bool closed = !writer_ || writer_->Close();
        writer_.reset();

        if (restart_) {
            restart_ = false;
            restart = true;
            return {};
        }
        const bool whole = expected_ < 0 || received_ >= expected_;
        if (ok && code_ < 0 && closed && !buffer.Failed() && whole)
            return Finish();
        if (StopRequested())
            return {xlsPaused, 0};
        if (code_ >= 0)
            return {xlsError, code_};
        if (buffer.Failed() || !closed)
            return {xlsError, deWriteFile};
        if (error == kInternetTimeout || error == kSocketTimeout)
            return {xlsError, deTimeout};
        if (!headersSeen_)
            return {xlsError, error != 0 ? deNoIp : deInvalidAddress};
        // The first failed read ends a transfer, and a clean end before
        // Content-Length is no better: the bytes are short.
        return {xlsError, deUnknown};
    }

    // The answer's headers: a whole file (200), or the rest of ours (206) when
    // it matches the record. False refuses the body.
    bool Accept(const TResponseHeader& header)
    {
        headersSeen_ = true;
        if (StopRequested())
            return false;
        std::int64_t total = -1;
        if (header.StatusCode == 206 && offset_ > 0) {
            if (ContentRangeFirst(header.Value("Content-Range")) != offset_ ||
                header.TotalSize != record_.Total || header.Value("ETag") != record_.ETag) {
                restart_ = true;
                return false;
            }
            base_ = offset_;
            total = record_.Total;
        } else if (header.StatusCode == 200) {
            base_ = 0;
            total = header.ContentLength;
        } else {
            code_ = deInvalidAddress;
            return false;
        }
        expected_ = header.ContentLength;
        writer_ = files_.OpenWriter(td_, base_ > 0);
        if (!writer_) {
            code_ = deCreateFile;
            return false;
        }
        // What these bytes are, for a later task to resume them; without an
        // entity tag or a size nothing could be matched, and an older record
        // must not stay to mislead.
        std::string text;
        if (!FormatTdConfig({task_.Url, total, header.Value("ETag")}, text) ||
            !files_.WriteSmallFile(config_, text))
            files_.RemoveFile(config_);

        std::lock_guard<std::mutex> lock(task_.Lock);
        if (!task_.StopRequested)
            task_.State = xlsDownloading;
        task_.Total = total > 0 ? total : 0;
        task_.Downloaded = base_;
        task_.Speed.Start(clock_(), base_);
        return true;
    }

    TOutcome Finish()
    {
        if (!files_.RenameOver(td_, target_))
            return {xlsError, deRename};
        files_.RemoveFile(config_);
        std::lock_guard<std::mutex> lock(task_.Lock);
        task_.Downloaded = base_ + received_;
        if (task_.Total < task_.Downloaded)
            task_.Total = task_.Downloaded;
        return {xlsComplete, 0};
    }

    TXlCore::TTask& task_;
    const TXlCore::TTransportFactory& newTransport_;
    IXlFiles& files_;
    const std::uint32_t receiveTimeoutMs_;
    const TXlCore::TClock& clock_;
    const std::string target_;
    const std::string td_;
    const std::string config_;

    TTdConfig record_; // the .td.cfg that offset_ resumes
    std::int64_t offset_ = 0; // bytes of the .td to keep; 0 for a fresh start

    // The current attempt.
    std::unique_ptr<IXlFileWriter> writer_;
    std::int32_t code_ = -1; // a failure the headers decided
    bool headersSeen_ = false;
    bool restart_ = false;
    std::int64_t base_ = 0; // bytes before this answer's body
    std::int64_t received_ = 0; // body bytes so far
    std::int64_t expected_ = -1; // the body's Content-Length
};

void RunWorker(std::shared_ptr<TXlCore::TTask> task, TXlCore::TTransportFactory newTransport,
               std::shared_ptr<IXlFiles> files, std::uint32_t receiveTimeoutMs, TXlCore::TClock clock)
{
    TOutcome outcome;
    try {
        outcome = TTransfer(*task, newTransport, *files, receiveTimeoutMs, clock).Run();
    } catch (...) {
        outcome = {xlsError, deUnknown};
    }
    std::lock_guard<std::mutex> lock(task->Lock);
    task->State = outcome.State;
    task->FailCode = outcome.State == xlsError ? outcome.Code : 0;
    task->Running = false;
    task->Ended.notify_all();
}

// Tells a worker to stop at its next block; cancel also closes its connection.
void RequestStop(TXlCore::TTask& task, bool cancel)
{
    std::lock_guard<std::mutex> lock(task.Lock);
    if (!task.Running)
        return;
    task.StopRequested = true;
    task.State = xlsStopPending;
    if (task.Http)
        cancel ? task.Http->Cancel() : task.Http->Abort();
}

// True when the worker ended before the deadline; its thread is then joined,
// else left to end on its own (it holds the task).
bool WaitForWorker(TXlCore::TTask& task, std::chrono::steady_clock::time_point deadline, bool leave)
{
    std::unique_lock<std::mutex> lock(task.Lock);
    const bool ended = task.Ended.wait_until(lock, deadline, [&] { return !task.Running; });
    if (ended && task.Worker.joinable())
        task.Worker.join(); // it no longer needs the lock
    else if (!ended && leave && task.Worker.joinable())
        task.Worker.detach();
    return ended;
}

} // namespace

TXlCore::TXlCore(TTransportFactory newTransport, std::shared_ptr<IXlFiles> files,
                 std::uint32_t receiveTimeoutMs, TClock clock)
    : newTransport_(std::move(newTransport)), files_(std::move(files)), receiveTimeoutMs_(receiveTimeoutMs),
      clock_(clock ? std::move(clock) : TClock(SteadyMilliseconds))
{
}

TXlCore::~TXlCore()
{
    UnInit();
}

bool TXlCore::Init()
{
    std::lock_guard<std::mutex> lock(lock_);
    ready_ = true;
    return true;
}

bool TXlCore::UnInit()
{
    std::map<XL_HANDLE, std::shared_ptr<TTask>> tasks;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (!ready_)
            return false;
        ready_ = false;
        tasks.swap(tasks_);
    }
    // Every connection closed first, so the workers wind down together.
    for (auto& entry : tasks)
        RequestStop(*entry.second, true);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(receiveTimeoutMs_) + kWorkerGrace;
    for (auto& entry : tasks)
        WaitForWorker(*entry.second, deadline, true);
    return true;
}

std::shared_ptr<TXlCore::TTask> TXlCore::Find(XL_HANDLE task)
{
    std::lock_guard<std::mutex> lock(lock_);
    const auto found = tasks_.find(task);
    return found == tasks_.end() ? nullptr : found->second;
}

XL_HANDLE TXlCore::CreateTask(const XlTaskParameters& parameters)
{
    auto task = std::make_shared<TTask>();
    task->Url = FieldText(parameters.Url, sizeof parameters.Url);
    task->Name = FieldText(parameters.FileName, sizeof parameters.FileName);
    task->Folder = FieldText(parameters.SaveFolder, sizeof parameters.SaveFolder);
    task->Resume = parameters.Resume != 0;
    if (task->Url.empty() || task->Name.empty() || task->Folder.empty())
        return 0;
    task->Folder = IncludeTrailingDelimiter(task->Folder);

    std::lock_guard<std::mutex> lock(lock_);
    if (!ready_)
        return 0;
    // Handles count up from 1, never 0 (no task) or -1 (the adapter's mark),
    // and a freed handle comes back only after two billion others.
    do {
        lastHandle_ = lastHandle_ >= 0x7FFFFFFF - 1 ? 1 : lastHandle_ + 1;
    } while (tasks_.count(lastHandle_) != 0);
    tasks_[lastHandle_] = std::move(task);
    return lastHandle_;
}

bool TXlCore::QueryTaskInfoEx(XL_HANDLE task, XlTaskInfo& info)
{
    const auto found = Find(task);
    if (!found)
        return false;
    std::lock_guard<std::mutex> lock(found->Lock);
    info = {};
    info.State = found->State;
    info.FailCode = found->FailCode;
    info.TotalSize = found->Total;
    info.Downloaded = found->Downloaded;
    if (found->State == xlsComplete)
        info.Fraction = 1.0;
    else if (found->Total > 0)
        info.Fraction =
            std::min(1.0, static_cast<double>(found->Downloaded) / static_cast<double>(found->Total));
    info.Speed = found->State == xlsDownloading ? found->Speed.BytesPerSecond(Now()) : 0;
    return true;
}

bool TXlCore::StartTask(XL_HANDLE task)
{
    const auto found = Find(task);
    if (!found)
        return false;
    std::lock_guard<std::mutex> lock(found->Lock);
    if (found->Running)
        return true;
    if (found->State == xlsComplete)
        return false;
    if (found->Worker.joinable())
        found->Worker.join(); // ended: it no longer needs the lock
    found->State = xlsStartPending;
    found->FailCode = 0;
    found->Total = 0; // until a resumed .td or the answer says
    found->Downloaded = 0;
    found->StopRequested = false;
    found->Speed = {};
    found->Running = true;
    try {
        found->Worker = std::thread(RunWorker, found, newTransport_, files_, receiveTimeoutMs_, clock_);
    } catch (...) {
        found->Running = false;
        found->State = xlsPaused;
        return false;
    }
    return true;
}

bool TXlCore::StopTask(XL_HANDLE task)
{
    const auto found = Find(task);
    if (!found)
        return false;
    RequestStop(*found, false);
    return true;
}

bool TXlCore::ForceStopTask(XL_HANDLE task)
{
    const auto found = Find(task);
    if (!found)
        return false;
    RequestStop(*found, true);
    WaitForWorker(*found,
                  std::chrono::steady_clock::now() + std::chrono::milliseconds(receiveTimeoutMs_) +
                      kWorkerGrace,
                  false);
    return true;
}

bool TXlCore::DeleteTask(XL_HANDLE task)
{
    std::shared_ptr<TTask> found;
    {
        std::lock_guard<std::mutex> lock(lock_);
        const auto entry = tasks_.find(task);
        if (entry == tasks_.end())
            return false;
        found = std::move(entry->second);
        tasks_.erase(entry);
    }
    RequestStop(*found, true);
    WaitForWorker(
        *found,
        std::chrono::steady_clock::now() + std::chrono::milliseconds(receiveTimeoutMs_) + kWorkerGrace, true);
    return true;
}

bool TXlCore::DelTempFile(const XlTaskParameters& parameters)
{
    const std::string name = FieldText(parameters.FileName, sizeof parameters.FileName);
    const std::string folder = FieldText(parameters.SaveFolder, sizeof parameters.SaveFolder);
    if (name.empty() || folder.empty())
        return false;
    const std::string td = IncludeTrailingDelimiter(folder) + name + ".td";
    const bool dataGone = files_->RemoveFile(td);
    const bool recordGone = files_->RemoveFile(td + ".cfg");
    return dataGone && recordGone;
}
