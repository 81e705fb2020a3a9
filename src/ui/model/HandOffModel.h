#pragma once

#include "ui/logic/PEHandOff.h"

class TLocalPEManagerClass;
class TWorkThread;

// The hand-off's model over the task file and the running worker. Portable,
// so a native test can run the hand-off against a real worker.
class THandOffModel : public IHandOffModel {
public:
    THandOffModel(TLocalPEManagerClass& flags, TWorkThread& worker) : flags_(flags), worker_(worker) {}

    void SetKeepEntry(bool keep) override;
    bool WriteTask(const TPETask& task, bool autoRun) override;
    // Kind 6 with origin 4, as the main menu's cancel does it.
    void QueueCancelTask() override;

private:
    TLocalPEManagerClass& flags_;
    TWorkThread& worker_;
};
