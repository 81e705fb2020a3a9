#pragma once

class TTaskThread;

// The boot-content write of a make or upgrade attempt: the UD write, the EFI
// write and the data-partition finishing, run on the task's own thread once
// the stick has been partitioned (or left as it is, for other scheme values).
class IBootContentWriter {
public:
    virtual ~IBootContentWriter() = default;

    // Reads task.Disk, Kind, UsbMode, Efi, FileSystem and JobCode; reports its
    // stages through task.ReportStage and waits through task.WaitDiskReady.
    // false: the attempt ends here, in the UD or EFI write. task.LastError holds
    // the message (empty when the disk stopped answering); an EFI-write failure
    // has also set task.Failed, and task.TimedOut when the thread's last error
    // was 258; the UD write's ISO message leaves Failed clear.
    // true: the finishing step has run. When it failed, task.LastError holds its
    // message and task.Failed (and task.TimedOut on 258) are already set; the
    // caller still releases the EFI letter and reports the last stage.
    virtual bool Write(TTaskThread& task) = 0;
};
