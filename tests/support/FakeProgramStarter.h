#pragma once

#include "platform/Event.h"
#include "platform/ProgramStarter.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A started program as the watcher sees it: it runs until its window is
// closed (Close) or it is terminated; its window appears after a few polls
// and keeps the last title it was given.
class TFakeStartedProgram : public IStartedProgram {
public:
    TProgramWait Wait(std::uint32_t ms, TEvent* stop) override
    {
        if (!ended_) {
            if (stop && stop->Wait(ms))
                return TProgramWait::Stopped;
            if (!stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        const int polls = ++Polls;
        std::lock_guard hold(lock_);
        if (polls == WindowAfterPolls)
            windowShown_ = true;
        // The emulator names its window itself once it has booted.
        if (polls == RenameAtPoll && windowShown_)
            SetTitleLocked(kOwnTitle);
        if (polls == CloseAtPoll)
            ended_ = true;
        return ended_ ? TProgramWait::Ended : TProgramWait::Running;
    }
    bool SetWindowTitle(const std::string& title) override
    {
        std::lock_guard hold(lock_);
        if (!windowShown_ || ended_)
            return false;
        SetTitleLocked(title);
        return true;
    }
    void Terminate() override
    {
        Terminated = true;
        ended_ = true;
    }

    // Runs again from its start, with the same behaviour.
    void Restart()
    {
        std::lock_guard hold(lock_);
        Polls = 0;
        Terminated = false;
        ended_ = false;
        windowShown_ = false;
        titles_.clear();
    }
    // The user closes the emulator's window: the program ends.
    void Close() { ended_ = true; }
    bool Ended() const { return ended_; }
    // The titles the window has shown, in order.
    std::vector<std::string> Titles()
    {
        std::lock_guard hold(lock_);
        return titles_;
    }

    static constexpr const char* kOwnTitle = "QEMU";
    std::atomic<int> Polls{0};
    // Polls after which the window appears, the emulator renames it, and the
    // user closes it (0: never).
    int WindowAfterPolls = 3;
    int RenameAtPoll = 0;
    int CloseAtPoll = 0;
    std::atomic<bool> Terminated{false};

private:
    void SetTitleLocked(const std::string& title)
    {
        if (titles_.empty() || titles_.back() != title)
            titles_.push_back(title);
    }

    std::atomic<bool> ended_{false};
    std::atomic<bool> windowShown_{false};
    std::mutex lock_;
    std::vector<std::string> titles_;
};

// Records each start and hands out the program it started; with Fails the
// start fails with FailText as the system's text.
class TFakeProgramStarter : public IProgramStarter {
public:
    std::unique_ptr<IStartedProgram> Start(const std::string& commandLine, const std::string& workDir,
                                           std::string& errorText) override
    {
        std::lock_guard hold(lock_);
        CommandLines.push_back(commandLine);
        WorkDirs.push_back(workDir);
        if (OnStart)
            OnStart();
        if (Fails) {
            errorText = FailText;
            return nullptr;
        }
        current_->Restart();
        auto program = std::make_unique<TRelay>(current_);
        started_ = true;
        return program;
    }

    // The program of the last start (one program at a time in these tests).
    TFakeStartedProgram& Program() { return *current_; }
    bool Started()
    {
        std::lock_guard hold(lock_);
        return started_;
    }
    std::vector<std::string> CommandLines;
    std::vector<std::string> WorkDirs;
    bool Fails = false;
    std::string FailText;
    // Runs as the program starts (it reads its files then).
    std::function<void()> OnStart;

private:
    // The watcher owns what Start returns; the test keeps reaching the program.
    class TRelay : public IStartedProgram {
    public:
        explicit TRelay(std::shared_ptr<TFakeStartedProgram> program) : program_(std::move(program)) {}
        TProgramWait Wait(std::uint32_t ms, TEvent* stop) override { return program_->Wait(ms, stop); }
        bool SetWindowTitle(const std::string& title) override { return program_->SetWindowTitle(title); }
        void Terminate() override { program_->Terminate(); }

    private:
        std::shared_ptr<TFakeStartedProgram> program_;
    };

    std::mutex lock_;
    bool started_ = false;
    std::shared_ptr<TFakeStartedProgram> current_ = std::make_shared<TFakeStartedProgram>();
};
