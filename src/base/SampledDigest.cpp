/*
 * Fingerprints a file by hashing up to eight evenly spaced 64 KiB blocks instead of its whole
 * content. SampleLayout turns the size into a block count and a gap. TSharedReader opens the file
 * read-only and reads at given offsets. SampledFileDigest reads block k at offset k times (gap
 * plus block size) and feeds each read into TMd5.
 */
#include "base/SampledDigest.h"

#include "base/Md5.h"
#include "base/Utf.h"

#include <fcntl.h>
#include <vector>
#ifdef _WIN32
#include <io.h>
#include <share.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A read-only descriptor that lets other programs keep reading and writing.
class TSharedReader {
public:
    explicit TSharedReader(const std::string& fileName)
    {
#ifdef _WIN32
        const std::u16string wide = Utf8ToUtf16(fileName);
        // The path reaches the wide open call as UTF-16, and _SH_DENYNO lets other programs keep
        // the file open for reading and writing.
        fd_ = _wsopen(reinterpret_cast<const wchar_t*>(wide.c_str()), _O_RDONLY | _O_BINARY, _SH_DENYNO);
#else
        fd_ = open(fileName.c_str(), O_RDONLY);
#endif
    }
    ~TSharedReader()
    {
        if (fd_ >= 0) {
#ifdef _WIN32
            _close(fd_);
#else
            close(fd_);
#endif
        }
    }
    TSharedReader(const TSharedReader&) = delete;
    TSharedReader& operator=(const TSharedReader&) = delete;

    bool Opened() const { return fd_ >= 0; }

    bool Size(std::uint64_t& size) const
    {
#ifdef _WIN32
        const long long length = _filelengthi64(fd_);
        if (length < 0)
            return false;
        size = static_cast<std::uint64_t>(length);
#else
        struct stat info {};
        // On POSIX anything but a regular file fails here, so its digest is empty.
        if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        size = static_cast<std::uint64_t>(info.st_size);
#endif
        return true;
    }

    // Up to size bytes from offset; the count read, or -1.
    long long ReadAt(std::uint64_t offset, unsigned char* buffer, unsigned size) const
    {
#ifdef _WIN32
        if (_lseeki64(fd_, static_cast<long long>(offset), SEEK_SET) < 0)
            return -1;
        const auto readSome = [this](unsigned char* at, unsigned count) { return _read(fd_, at, count); };
#else
        if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
            return -1;
        const auto readSome = [this](unsigned char* at, unsigned count) { return read(fd_, at, count); };
#endif
        unsigned done = 0;
        // A read may return fewer bytes than asked for, so the loop goes on until the block is
        // full or the file ends; at the end the short count is returned.
        while (done < size) {
            const auto n = readSome(buffer + done, size - done);
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            done += static_cast<unsigned>(n);
        }
        return done;
    }

private:
    int fd_ = -1;
};

} // namespace

TSampleLayout SampleLayout(std::uint64_t size)
{
    TSampleLayout layout;
    if (size >= 8 * kSampleBlock)
        layout.blocks = 8;
    else if (size <= kSampleBlock)
        layout.blocks = 1;
    else
        layout.blocks = size / kSampleBlock;
    if (layout.blocks > 1)
        layout.gap = (size - layout.blocks * kSampleBlock) / (layout.blocks - 1);
    return layout;
}

std::string SampledFileDigest(const std::string& fileName)
{
    TSharedReader file(fileName);
    std::uint64_t size = 0;
    if (!file.Opened() || !file.Size(size))
        return {};
    const TSampleLayout layout = SampleLayout(size);
    std::vector<unsigned char> block(kSampleBlock);
    TMd5 md5;
    for (std::uint64_t k = 0; k < layout.blocks; ++k) {
        const long long read = file.ReadAt(k * (layout.gap + kSampleBlock), block.data(), kSampleBlock);
        if (read < 0)
            return {};
        // Only the bytes actually read are hashed. A file of up to 64 KiB is therefore hashed
        // whole, and an empty file gives the digest of no data.
        md5.Update(block.data(), static_cast<size_t>(read));
    }
    return md5.HexUpper();
}
