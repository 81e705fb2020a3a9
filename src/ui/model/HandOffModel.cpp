#include "ui/model/HandOffModel.h"

#include "engine/WorkThread.h"
#include "imaging/LocalPEManager.h"
#include "ui/logic/HandOffTexts.h"

#include <string_view>

// The dialog names the entry the worker's install makes.
static_assert(std::string_view(kHandOffEntryTitle) == kLocalMenuTitle);

void THandOffModel::SetKeepEntry(bool keep)
{
    flags_.SetInstalled(keep);
}

bool THandOffModel::WriteTask(const TPETask& task, bool autoRun)
{
    const auto kind = static_cast<TTaskImageKind>(task.ImageKind);
    if (task.Backup)
        return flags_.WriteBackupTask(kind, task.File, autoRun, static_cast<TCompressLevel>(task.Compression),
                                      task.Description);
    return flags_.WriteRestoreTask(kind, task.File, task.Downloaded, autoRun, task.Index);
}

void THandOffModel::QueueCancelTask()
{
    TLocalRemoveRequest request;
    request.Origin = 4;
    // The user's own install keeps its entry; only the default goes back.
    request.FullRemoval = !flags_.IsInstalled();
    worker_.QueueLocalRemove(request);
}
