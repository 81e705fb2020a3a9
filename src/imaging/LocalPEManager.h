#pragma once

#include "engine/LocalRequests.h" // TLocalBootState

#include <functional>
#include <string>

class TAppConfig;

// Sections and keys of the PE task file.
inline constexpr const char* kTaskSection = "Task";
inline constexpr const char* kVeltraSection = "Veltra";

// The PE task file (data root\Backup\System\Config.ini): the task the PE side
// carries out after a restart, and the local-mode flags in section "Veltra".
// The boot state is cached here; computing it is local mode's business.
class TLocalPEManagerClass {
public:
    // winPE: whether the program runs inside PE; asked each time it matters.
    TLocalPEManagerClass(TAppConfig& config, std::function<bool()> winPE);

    // Local mode counts as installed; after a task, whether its boot entry stays.
    bool IsInstalled();
    void SetInstalled(bool value);
    // The boot entry that was the default before local mode became it.
    std::string PreviousDefault();
    void SetPreviousDefault(const std::string& value);
    // The branch number the update manager reads; never written here.
    int BranchIndex();

    // Erases section "Task"; true when it existed and is gone.
    bool ClearTask();
    // Task/Task of the pending task (0 when none).
    int PendingTaskKind();
    // Inside PE a written task is pending; on the desktop only while the
    // local-mode entry is still the default boot entry.
    bool IsTaskPending();
    // A pending task names file as its image (letter case ignored).
    bool IsTaskFile(const std::string& file);

    // The cached state; the first call asks compute and keeps its answer.
    TLocalBootState GetLocalBootState(const std::function<TLocalBootState()>& compute);
    // Sets the state without computing it (after an install or a removal).
    void SetLocalBootState(TLocalBootState state);

    // The file under the current data root (the data root may move while the program runs).
    std::string TaskFile() const;
    bool StateCached = false;
    TLocalBootState LocalBootState = lbsAbsent;

private:
    // Writes key only when its stored value differs.
    void WriteChanged(const char* key, const std::string& value);

    TAppConfig& config_;
    std::function<bool()> winPE_;
};
