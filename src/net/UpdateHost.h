#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the component updater needs beyond the configuration: file operations
// on Windows paths (UTF-8), the component archives, the state of the calling
// thread and of the network, and the start of the program at exit.
class IUpdateHost {
public:
    virtual ~IUpdateHost() = default;

    virtual bool FileExists(const std::string& file) = 0;
    // out: the size in bytes; false when the file cannot be looked at.
    virtual bool FileSize(const std::string& file, std::int64_t& size) = 0;
    virtual bool RemoveFile(const std::string& file) = 0;
    // Creates the folder and its parents; true when it exists afterwards.
    virtual bool ForceFolder(const std::string& folder) = 0;
    virtual bool CopyFileOver(const std::string& source, const std::string& destination) = 0;
    // Moves (renames) a file; it may cross volumes. Fails when destination exists.
    virtual bool MoveTo(const std::string& source, const std::string& destination) = 0;
    // days: the last-write time as a day count since 1899-12-30 with fraction, local time.
    virtual bool SetLastWriteTime(const std::string& file, double days) = 0;

    // Whether the file starts with the 7z signature.
    virtual bool IsSevenZip(const std::string& file) = 0;
    // The items named (all when names is empty, keeping their paths) of a
    // verified archive into folder. out errorText: why it failed.
    virtual bool Extract(const std::string& archive, const std::string& folder,
                         const std::vector<std::string>& names, const std::string& password,
                         std::string& errorText) = 0;

    // Online features are usable (the user allows downloads and the update
    // server was seen reachable).
    virtual bool CanDownload() = 0;
    // The calling thread is being stopped.
    virtual bool Stopping() = 0;
    // Waits on the calling thread's stop event; false when it was set.
    virtual bool Pause(std::uint32_t milliseconds) = 0;
    // The index of the configured update branch type (0 names "Basic").
    virtual int BranchIndex() = 0;

    // At exit: the single-instance mutex goes first, so the program started
    // next is not turned away as a second instance.
    virtual void CloseInstanceMutex() = 0;
    // Starts the program with the given arguments; false when it did not start.
    virtual bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) = 0;
};
