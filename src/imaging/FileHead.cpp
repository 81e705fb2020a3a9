/*
 * Reads a byte range from a file that other handles may keep open, and reports the file's size.
 * The file is opened shared, sized by seeking to its end, and the range is checked against that
 * size before the bytes are read. The handle closes when the smart pointer leaves scope, on every
 * return path.
 */
#include "imaging/FileHead.h"

#include <cstdio>
#include <memory>

#ifdef _WIN32
#include "base/Utf.h"

#include <share.h>
#else
#include "platform/posix/HostPaths.h"

#include <sys/stat.h>
#endif

namespace {

struct TFileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using TFilePtr = std::unique_ptr<FILE, TFileCloser>;

TFilePtr OpenShared(const std::string& path)
{
#ifdef _WIN32
    const std::u16string wide = Utf8ToUtf16(path);
    // _SH_DENYNO lets other handles read and write the file while it is open here, and the S mode
    // flag asks for sequential-access caching.
    return TFilePtr(_wfsopen(reinterpret_cast<const wchar_t*>(wide.c_str()), L"rbS", _SH_DENYNO));
#else
    // A folder opens for reading here but is no file.
    const std::string host = HostPath(path);
    struct stat status {};
    if (stat(host.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;
    return TFilePtr(std::fopen(host.c_str(), "rb"));
#endif
}

bool SeekTo(FILE* file, std::int64_t offset, int origin)
{
#ifdef _WIN32
    return _fseeki64(file, offset, origin) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), origin) == 0;
#endif
}

std::int64_t Position(FILE* file)
{
#ifdef _WIN32
    return _ftelli64(file);
#else
    return ftello(file);
#endif
}

} // namespace

bool ReadFileAt(const std::string& path, std::uint64_t offset, std::size_t length, std::string& bytes,
                std::uint64_t& size)
{
    bytes.clear();
    size = 0;
    const TFilePtr file = OpenShared(path);
    if (!file || !SeekTo(file.get(), 0, SEEK_END))
        return false;
    const std::int64_t end = Position(file.get());
    if (end < 0)
        return false;
    size = static_cast<std::uint64_t>(end);
    // Written so the subtraction cannot underflow. With size 100, offset 90 and length 20, the
    // check 20 > 10 fails the read; offset 100 with length 0 passes and reads no bytes.
    if (offset > size || length > size - offset)
        return false;
    if (!SeekTo(file.get(), static_cast<std::int64_t>(offset), SEEK_SET))
        return false;
    bytes.resize(length);
    if (std::fread(bytes.data(), 1, length, file.get()) != length) {
        bytes.clear();
        return false;
    }
    return true;
}
