#pragma once

#include "core/Constants.h"        // TCompressLevel
#include "disk/PartitionManager.h" // TPartitionRef
#include "engine/LocalRequests.h"  // TLocalBootState

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TAppConfig;
class TDiskManager;

// Sections and keys of the PE task file.
inline constexpr const char* kTaskSection = "Task";
inline constexpr const char* kVeltraSection = "Veltra";

// Image kinds of a task: the PE side picks its tool by them.
enum TTaskImageKind : std::uint8_t { tikWim = 0, tikGhost = 1, tikIso = 2 };

// Where the volumes of a task are found; the PE side finds them again by
// their serial numbers, whatever letters they get there.
class ITaskVolumes {
public:
    virtual ~ITaskVolumes() = default;
    // The volume that holds the Windows folder; empty when none is known.
    virtual TPartitionRef WindowsVolume() = 0;
    // The volume of a drive ("X:"); empty when none is known.
    virtual TPartitionRef DriveVolume(const std::string& drive) = 0;
};

// The volumes as the disk layer last read them.
class TDiskTaskVolumes : public ITaskVolumes {
public:
    TDiskTaskVolumes(TDiskManager& disks, TPartitionManager& partitions)
        : disks_(disks), partitions_(partitions)
    {
    }
    TPartitionRef WindowsVolume() override;
    TPartitionRef DriveVolume(const std::string& drive) override;

private:
    TDiskManager& disks_;
    TPartitionManager& partitions_;
};

// The PE task file (data root\Backup\System\Config.ini): the task the PE side
// carries out after a restart, and the local-mode flags in section "Veltra".
// The boot state is cached here; computing it is local mode's business.
class TLocalPEManagerClass {
public:
    // winPE: whether the program runs inside PE; asked each time it matters.
    // volumes: where a task's volumes are found; without it no task is written.
    TLocalPEManagerClass(TAppConfig& config, std::function<bool()> winPE, ITaskVolumes* volumes = nullptr);

    // Local mode counts as installed; after a task, whether its boot entry stays.
    bool IsInstalled();
    void SetInstalled(bool value);
    // The boot entry that was the default before local mode became it.
    std::string PreviousDefault();
    void SetPreviousDefault(const std::string& value);
    // The branch number the update manager reads; never written here.
    int BranchIndex();

    // Replace any pending task with a new one. Both volumes (Windows's and the
    // file's) must be known and every key written: otherwise false, and no
    // task is left behind, not even half of one.
    bool WriteBackupTask(TTaskImageKind kind, const std::string& file, bool autoRun,
                         TCompressLevel compression, const std::string& description);
    bool WriteRestoreTask(TTaskImageKind kind, const std::string& file, bool downloaded, bool autoRun,
                          std::int32_t index);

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
    // out: the serial numbers of the Windows volume and of the file's volume.
    bool FindVolumes(const std::string& file, std::uint32_t& windows, std::uint32_t& image);
    // The keys in order; on any refused write the section goes again.
    bool WriteTask(const std::vector<std::pair<const char*, std::string>>& keys);
    // Writes key only when its stored value differs.
    void WriteChanged(const char* key, const std::string& value);

    TAppConfig& config_;
    std::function<bool()> winPE_;
    ITaskVolumes* volumes_;
};
