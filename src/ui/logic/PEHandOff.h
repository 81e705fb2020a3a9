#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The task the PE side is to carry out after the restart, as the page that
// prepared it knows it.
struct TPETask {
    bool Backup = false;          // a Ghost backup; else a restore
    std::uint8_t ImageKind = 0;   // 0 WIM family, 1 Ghost, 2 ISO
    std::string File;             // the image to make or to restore from
    std::string Description;      // backup: of the new restore point
    std::uint8_t Compression = 0; // backup: TCompressLevel
    std::int32_t Index = 0;       // restore: 1-based image in File
    bool Downloaded = false;      // restore: the image came from the online catalogue
};

// What the hand-off shows, through the page's window.
class IHandOffView {
public:
    virtual ~IHandOffView() = default;
    // The message box with a check box; true for the first button. checked: in and out.
    virtual bool AskWithCheck(const std::string& caption, const std::string& text,
                              const std::vector<std::string>& buttons, const std::string& checkText,
                              bool& checked) = 0;
    virtual void ShowError(const std::string& caption, const std::string& text) = 0;
    // The main window restarts Windows once it has gone, and closes now.
    virtual void RestartAndClose() = 0;
};

// The task file and the worker, as the hand-off uses them.
class IHandOffModel {
public:
    virtual ~IHandOffModel() = default;
    // The Install flag: the boot entry stays in the boot menu after the task.
    virtual void SetKeepEntry(bool keep) = 0;
    // Replaces any pending task; false when nothing was written.
    virtual bool WriteTask(const TPETask& task, bool autoRun) = 0;
    // Queues the removal that a cancelled task needs (the entry stops being the default).
    virtual void QueueCancelTask() = 0;
};

enum class THandOffOutcome {
    NotStarted, // the install reported a message: shown, nothing written
    Written,    // the task waits for the next start
    Restarting, // written, and the main window closes to restart
    Failed,     // not written: said so, and the temporary entry is being taken back
};

// The last step of a hand-off to PE, shared by the backup page and the
// reinstall wizard, once the local-mode install for it has finished.
class TPEHandOff {
public:
    TPEHandOff(IHandOffView& view, IHandOffModel& model) : view_(view), model_(model) {}

    // installMessage: what the install reported; empty when it succeeded.
    // written: told the write's outcome before anything follows it, so a
    // restore point is only recorded for a task that exists.
    THandOffOutcome Run(const std::string& caption, const std::string& installMessage, const TPETask& task,
                        const std::function<void(bool written)>& written = {});

private:
    IHandOffView& view_;
    IHandOffModel& model_;
};
