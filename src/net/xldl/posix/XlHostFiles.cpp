/*
 * Implements the engine's file interface on the host with std::filesystem and file streams,
 * turning each Windows path into a host path through HostPath. THostXlFiles opens THostFileWriter
 * objects for streamed data and builds WriteSmallFile from OpenWriter, Write and Close, while
 * ReadSmallFile sizes its buffer from FileSize. MakeXlHostFiles hands out one shared instance.
 */
#include "net/xldl/posix/XlHostFiles.h"

#include "platform/posix/HostPaths.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// HostPath's result is taken as UTF-8 bytes through u8string, so non-ASCII names reach the file
// system as UTF-8 rather than in the locale's narrow encoding.
std::filesystem::path Host(const std::string& path)
{
    const std::string host = HostPath(path);
    return std::filesystem::path(std::u8string(host.begin(), host.end()));
}

class THostFileWriter : public IXlFileWriter {
public:
    explicit THostFileWriter(std::ofstream file) : file_(std::move(file)) {}

    bool Write(const char* data, std::size_t size) override
    {
        // A write on a closed stream or one that sets badbit or failbit answers false; a failed
        // stream stays failed, so every later Write fails too.
        return file_.is_open() && file_.write(data, static_cast<std::streamsize>(size)).good();
    }

    bool Close() override
    {
        if (!file_.is_open())
            return false;
        file_.close();
        // close sets failbit when the final flush or close fails, which is how a lost tail of
        // buffered bytes is reported.
        return !file_.fail();
    }

private:
    std::ofstream file_;
};

class THostXlFiles : public IXlFiles {
public:
    std::unique_ptr<IXlFileWriter> OpenWriter(const std::string& path, bool append) override
    {
        std::error_code error;
        // A folder at the path is refused before opening, so the caller gets null rather than a
        // stream on a directory.
        if (std::filesystem::is_directory(Host(path), error))
            return nullptr;
        // With app every write lands at the current end of the file; with trunc an existing file
        // is emptied.
        std::ofstream file(Host(path), std::ios::binary | (append ? std::ios::app : std::ios::trunc));
        if (!file)
            return nullptr;
        return std::make_unique<THostFileWriter>(std::move(file));
    }

    std::int64_t FileSize(const std::string& path) override
    {
        std::error_code error;
        const auto host = Host(path);
        // Missing files, folders and other non-regular entries all answer -1.
        if (!std::filesystem::is_regular_file(host, error))
            return -1;
        const auto size = std::filesystem::file_size(host, error);
        return error ? -1 : static_cast<std::int64_t>(size);
    }

    bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes) override
    {
        const std::int64_t size = FileSize(path);
        if (size < 0 || static_cast<std::uint64_t>(size) > limit)
            return false;
        std::ifstream file(Host(path), std::ios::binary);
        bytes.assign(static_cast<std::size_t>(size), '\0');
        // An empty file passes: a read of 0 bytes gives a gcount of 0, so the result is true with
        // empty bytes.
        return file && file.read(bytes.data(), size).gcount() == size;
    }

    bool WriteSmallFile(const std::string& path, const std::string& bytes) override
    {
        auto writer = OpenWriter(path, false);
        return writer && writer->Write(bytes.data(), bytes.size()) && writer->Close();
    }

    bool RemoveFile(const std::string& path) override
    {
        std::error_code error;
        // remove reports no error when nothing was there, so a missing file counts as removed.
        std::filesystem::remove(Host(path), error);
        return !error;
    }

    bool RenameOver(const std::string& source, const std::string& target) override
    {
        std::error_code error;
        if (std::filesystem::is_directory(Host(target), error))
            return false;
        // On POSIX, rename replaces an existing target file in one step.
        std::filesystem::rename(Host(source), Host(target), error);
        return !error;
    }
};

} // namespace

std::shared_ptr<IXlFiles> MakeXlHostFiles()
{
    return std::make_shared<THostXlFiles>();
}
