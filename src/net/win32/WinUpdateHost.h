#pragma once

#include "net/UpdateHost.h"

#include <functional>

// What the Windows updater host asks of its owner: the archive extraction
// (the program's 7-Zip adapter), the online state, the checking thread's stop
// event and the configured branch, and the single-instance mutex.
struct TUpdateHostHooks {
    std::function<bool(const std::string& archive, const std::string& folder,
                       const std::vector<std::string>& names, const std::string& password,
                       std::string& errorText)>
        Extract;
    std::function<bool()> CanDownload;
    std::function<bool()> Stopping;
    // false when the wait was ended by a stop; empty: a plain sleep.
    std::function<bool(std::uint32_t milliseconds)> Pause;
    std::function<int()> BranchIndex;
    std::function<void()> CloseInstanceMutex;
};

// The updater's files and processes on Windows.
class TWinUpdateHost : public IUpdateHost {
public:
    explicit TWinUpdateHost(TUpdateHostHooks hooks) : hooks_(std::move(hooks)) {}

    bool FileExists(const std::string& file) override;
    bool FileSize(const std::string& file, std::int64_t& size) override;
    bool RemoveFile(const std::string& file) override;
    bool ForceFolder(const std::string& folder) override;
    bool CopyFileOver(const std::string& source, const std::string& destination) override;
    bool MoveTo(const std::string& source, const std::string& destination) override;
    bool SetLastWriteTime(const std::string& file, double days) override;
    bool IsSevenZip(const std::string& file) override;
    bool Extract(const std::string& archive, const std::string& folder, const std::vector<std::string>& names,
                 const std::string& password, std::string& errorText) override;
    bool CanDownload() override { return hooks_.CanDownload && hooks_.CanDownload(); }
    bool Stopping() override { return hooks_.Stopping && hooks_.Stopping(); }
    bool Pause(std::uint32_t milliseconds) override;
    int BranchIndex() override { return hooks_.BranchIndex ? hooks_.BranchIndex() : 0; }
    void CloseInstanceMutex() override
    {
        if (hooks_.CloseInstanceMutex)
            hooks_.CloseInstanceMutex();
    }
    bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) override;

private:
    TUpdateHostHooks hooks_;
};
