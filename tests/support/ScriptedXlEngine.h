#pragma once

#include "net/xldl/XlApi.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// A download engine that plays a script per URL. A created task is paused; a
// started one reports "start pending" until the test calls Advance, and then
// one step of its script per Advance (the last step stays). A stop passes
// through "stop pending" (one query) to paused; a force stop pauses at once.
// Reaching state 4 writes the script's bytes to the task's file through Write.
// Every call but a query is logged in Calls ("create <url>", "start <handle>", ...).
class TScriptedXlEngine : public IXlEngine {
public:
    struct TStep {
        std::int32_t State = xlsDownloading;
        std::int64_t Downloaded = 0;
        std::int64_t Total = 0;
        std::int32_t FailCode = 0;
        std::int64_t Speed = 0;
        bool QueryFails = false; // this step's queries fail
    };
    struct TScript {
        std::vector<TStep> Steps{{.State = xlsComplete, .Downloaded = 10, .Total = 10}};
        bool CreateFails = false;
        bool IgnoresStop = false;
        bool IgnoresForceStop = false;
        std::string Bytes = "the downloaded file";
    };

    std::map<std::string, TScript> Scripts; // by URL; others use the default script
    std::function<void(const std::string& file, const std::string& bytes)> Write;
    bool InitSucceeds = true;
    std::vector<std::string> Calls;
    // When set, each call is logged with "@<Stamp()>" after it.
    std::function<std::uint32_t()> Stamp;
    std::vector<XlTaskParameters> Created;

    void Advance()
    {
        for (auto& [handle, task] : tasks_) {
            if (!task.Started)
                continue;
            if (task.Step + 1 < static_cast<int>(task.Script.Steps.size()))
                ++task.Step;
            const TStep& step = task.Script.Steps[task.Step];
            task.Info.State = step.State;
            task.Info.Downloaded = step.Downloaded;
            task.Info.TotalSize = step.Total;
            task.Info.FailCode = step.FailCode;
            task.Info.Speed = step.Speed;
            task.Info.Fraction = step.Total > 0 ? static_cast<double>(step.Downloaded) / step.Total : 0;
            if (step.State == xlsComplete && !task.Written && Write) {
                task.Written = true;
                Write(std::string(task.Parameters.SaveFolder) + task.Parameters.FileName, task.Script.Bytes);
            }
        }
    }
    bool Known(XL_HANDLE handle) const { return tasks_.count(handle) != 0; }
    std::int32_t StateOf(XL_HANDLE handle) const { return tasks_.at(handle).Info.State; }

    bool Init() override
    {
        Log("init");
        return InitSucceeds;
    }
    bool UnInit() override
    {
        Log("uninit");
        return true;
    }
    XL_HANDLE CreateTask(const XlTaskParameters& parameters) override
    {
        Log(std::string("create ") + parameters.Url);
        Created.push_back(parameters);
        const auto script = Scripts.find(parameters.Url);
        TTask task;
        task.Script = script == Scripts.end() ? TScript{} : script->second;
        if (task.Script.CreateFails)
            return 0;
        task.Parameters = parameters;
        task.Info.State = xlsPaused;
        tasks_[++last_] = task;
        return last_;
    }
    bool QueryTaskInfoEx(XL_HANDLE handle, XlTaskInfo& info) override
    {
        const auto task = tasks_.find(handle);
        if (task == tasks_.end())
            return false;
        TTask& t = task->second;
        if (t.Started && t.Step >= 0 && t.Script.Steps[t.Step].QueryFails)
            return false;
        info = t.Info;
        if (t.Stopping) {
            t.Stopping = false;
            t.Started = false;
            t.Info.State = xlsPaused;
        }
        return true;
    }
    bool StartTask(XL_HANDLE handle) override
    {
        Log("start " + std::to_string(handle));
        const auto task = tasks_.find(handle);
        if (task == tasks_.end() || task->second.Info.State != xlsPaused)
            return false;
        task->second.Started = true;
        task->second.Info.State = xlsStartPending;
        return true;
    }
    bool StopTask(XL_HANDLE handle) override
    {
        Log("stop " + std::to_string(handle));
        const auto task = tasks_.find(handle);
        if (task == tasks_.end())
            return false;
        if (!task->second.Script.IgnoresStop) {
            task->second.Info.State = xlsStopPending;
            task->second.Stopping = true;
        }
        return true;
    }
    bool ForceStopTask(XL_HANDLE handle) override
    {
        Log("force " + std::to_string(handle));
        const auto task = tasks_.find(handle);
        if (task == tasks_.end())
            return false;
        if (!task->second.Script.IgnoresForceStop) {
            task->second.Info.State = xlsPaused;
            task->second.Started = false;
        }
        return true;
    }
    bool DeleteTask(XL_HANDLE handle) override
    {
        Log("delete " + std::to_string(handle));
        return tasks_.erase(handle) != 0;
    }
    bool DelTempFile(const XlTaskParameters& parameters) override
    {
        Log(std::string("deltemp ") + parameters.FileName);
        return true;
    }

private:
    void Log(const std::string& call)
    {
        Calls.push_back(Stamp ? call + "@" + std::to_string(Stamp()) : call);
    }

    struct TTask {
        TScript Script;
        XlTaskParameters Parameters{};
        XlTaskInfo Info{};
        int Step = -1;
        bool Started = false;
        bool Stopping = false;
        bool Written = false;
    };
    std::map<XL_HANDLE, TTask> tasks_;
    XL_HANDLE last_ = 0;
};
