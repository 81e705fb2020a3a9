#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The download engine's own files: the target, its ".td" (the bytes so far)
// and ".td.cfg" (what they belong to). Paths are Windows paths in UTF-8.

// One file open for writing; closed by Close or when the owner goes.
class IXlFileWriter {
public:
    virtual ~IXlFileWriter() = default;
    // True when every byte was written.
    virtual bool Write(const char* data, std::size_t size) = 0;
    // Flushes and closes; true when everything reached the file.
    virtual bool Close() = 0;
};

class IXlFiles {
public:
    virtual ~IXlFiles() = default;

    // append: keep what the file holds and write after it; otherwise it is
    // created empty (truncated when it exists). Null when it cannot be opened.
    virtual std::unique_ptr<IXlFileWriter> OpenWriter(const std::string& path, bool append) = 0;
    // The size in bytes; -1 when there is no such file.
    virtual std::int64_t FileSize(const std::string& path) = 0;
    // The whole file when it is no longer than limit bytes.
    virtual bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes) = 0;
    // Creates or replaces the file with these bytes.
    virtual bool WriteSmallFile(const std::string& path, const std::string& bytes) = 0;
    // True when the file is gone afterwards (also when there was none).
    virtual bool RemoveFile(const std::string& path) = 0;
    // Renames source to target, replacing a file already there.
    virtual bool RenameOver(const std::string& source, const std::string& target) = 0;
};
