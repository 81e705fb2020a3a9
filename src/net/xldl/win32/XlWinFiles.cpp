/*
 * Implements the engine's file interface with the wide-character Win32 file calls, widening each
 * UTF-8 path through Widen. TWinXlFiles opens TWinFileWriter objects that own the file handle
 * through TWinHandle, and builds WriteSmallFile from OpenWriter, Write and Close. ReadSmallFile
 * and FileSize query the system directly, without a writer.
 */
#include "net/xldl/win32/XlWinFiles.h"

#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

#include <windows.h>

namespace {

class TWinFileWriter : public IXlFileWriter {
public:
    explicit TWinFileWriter(HANDLE file) : file_(file) {}

    bool Write(const char* data, std::size_t size) override
    {
        while (size > 0) {
            // WriteFile takes a DWORD count, so the data goes out in pieces of at most 1 MiB
            // (1,048,576 bytes); 2.5 MiB becomes 1 MiB, 1 MiB, then 0.5 MiB.
            const DWORD piece = size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size);
            DWORD written = 0;
            // A short write counts as a failure, and nothing reports how much of the data already
            // reached the file.
            if (!file_.Valid() || !::WriteFile(file_.Get(), data, piece, &written, nullptr) ||
                written != piece)
                return false;
            data += piece;
            size -= piece;
        }
        return true;
    }

    // No flush to the disk: it would cost a large download seconds, and the
    // owner checks every finished file's digest anyway.
    bool Close() override
    {
        if (!file_.Valid())
            return false;
        // Close answers false only when there is no valid handle; otherwise it releases the handle
        // and answers true.
        file_.Reset();
        return true;
    }

private:
    TWinHandle file_;
};

class TWinXlFiles : public IXlFiles {
public:
    std::unique_ptr<IXlFileWriter> OpenWriter(const std::string& path, bool append) override
    {
        HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return nullptr;
        // The writer takes the handle before the seek, so when the seek fails and null is
        // returned, the writer still owns the handle and closes it.
        auto writer = std::make_unique<TWinFileWriter>(file);
        LARGE_INTEGER zero = {};
        // A single seek to the end is enough, because each later WriteFile moves on from wherever
        // the previous one stopped.
        if (append && !::SetFilePointerEx(file, zero, nullptr, FILE_END))
            return nullptr;
        return writer;
    }

    std::int64_t FileSize(const std::string& path) override
    {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        if (!::GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return -1;
        // The two 32-bit halves are joined into one size; for example, high 1 and low 0 give
        // 4,294,967,296.
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                         data.nFileSizeLow);
    }

    bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes) override
    {
        TWinHandle file(::CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER size = {};
        if (!file.Valid() || !::GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
            static_cast<std::uint64_t>(size.QuadPart) > limit)
            return false;
        bytes.assign(static_cast<std::size_t>(size.QuadPart), '\0');
        DWORD got = 0;
        // An empty file skips ReadFile and answers true with empty bytes.
        if (!bytes.empty() &&
            (!::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) ||
             got != bytes.size()))
            return false;
        return true;
    }

    bool WriteSmallFile(const std::string& path, const std::string& bytes) override
    {
        auto writer = OpenWriter(path, false);
        return writer && writer->Write(bytes.data(), bytes.size()) && writer->Close();
    }

    bool RemoveFile(const std::string& path) override
    {
        if (::DeleteFileW(Widen(path).c_str()))
            return true;
        const DWORD error = ::GetLastError();
        // A missing file or missing folder both count as already gone.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }

    bool RenameOver(const std::string& source, const std::string& target) override
    {
        return ::MoveFileExW(Widen(source).c_str(), Widen(target).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != FALSE;
    }
};

} // namespace

std::shared_ptr<IXlFiles> MakeXlWinFiles()
{
    return std::make_shared<TWinXlFiles>();
}
