/*
 * Backs the 7-Zip seams on POSIX. TSevenZipLibrary loads a shared library with dlopen and resolves
 * CreateObject plus its string allocate and free functions, which it then uses to build and
 * release BSTR property values. TArchiveFile reads, writes and seeks on a raw descriptor. The free
 * functions stat, stamp, create and delete files and folders. Every path goes through HostPath
 * first, and times are converted between FILETIME counts and timespec.
 */
#include "platform/SevenZipLibrary.h"

#include "platform/posix/HostPaths.h"

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace SevenZip;

namespace {

// FILETIME counts 100 ns from 1601; the host counts from 1970.
constexpr std::uint64_t kEpochDifference = 116444736000000000ull;

// For fileTime = kEpochDifference + 15 this gives 0 s and 1500 ns. For kEpochDifference - 5,
// since1970 is -5, so rest becomes 9999995 and seconds -1, which gives -1 s and 999999500 ns.
timespec ToTimespec(std::uint64_t fileTime)
{
    // Times before 1970 wrap in the unsigned subtraction, and the signed cast turns them back into
    // a negative count.
    const std::int64_t since1970 = static_cast<std::int64_t>(fileTime - kEpochDifference);
    std::int64_t seconds = since1970 / 10000000;
    std::int64_t rest = since1970 % 10000000;
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    return timespec{static_cast<time_t>(seconds), static_cast<long>(rest * 100)};
}

// The inverse of ToTimespec; nanoseconds below 100 are dropped.
std::uint64_t ToFileTime(const timespec& time)
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(time.tv_sec) * 10000000 +
                                      time.tv_nsec / 100) +
           kEpochDifference;
}

} // namespace

TSevenZipLibrary::~TSevenZipLibrary()
{
    Free();
}

// Any previously loaded module is freed first. RTLD_NOW resolves all symbols now, so unresolved
// dependencies fail at this point rather than at a later call.
bool TSevenZipLibrary::Load(const std::string& path)
{
    Free();
    const std::string host = HostPath(path);
    module_ = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) {
        const char* reason = dlerror();
        LastError = "LoadLibrary failed for " + path + " (" + (reason ? reason : "unknown") + ")";
        return false;
    }
    createObject_ = reinterpret_cast<TCreateObject>(dlsym(module_, "CreateObject"));
    // Natively the library brings its own BSTR functions and frees with them.
    allocString_ = reinterpret_cast<TAllocString>(dlsym(module_, "SysAllocStringLen"));
    freeString_ = reinterpret_cast<TFreeString>(dlsym(module_, "SysFreeString"));
    // A library lacking any of the three exports is unloaded, so a loaded module always has all
    // three.
    if (!createObject_ || !allocString_ || !freeString_) {
        LastError = "CreateObject missing in " + path;
        Free();
        return false;
    }
    LastError.clear();
    return true;
}

// Clearing the pointers makes CreateObject and AllocString report failure once unloaded.
void TSevenZipLibrary::Free()
{
    if (module_)
        dlclose(module_);
    module_ = nullptr;
    createObject_ = nullptr;
    allocString_ = nullptr;
    freeString_ = nullptr;
}

THResult TSevenZipLibrary::CreateObject(const TGuid& clsid, const TGuid& iid, void** object)
{
    *object = nullptr;
    // The out pointer is cleared first, so callers see nullptr on every failure, including kFail
    // when nothing is loaded.
    return createObject_ ? createObject_(&clsid, &iid, object) : kFail;
}

TBstr TSevenZipLibrary::AllocString(const std::wstring& text)
{
    // nullptr when no library is loaded.
    return allocString_ ? allocString_(text.data(), static_cast<unsigned>(text.size())) : nullptr;
}

// Reads the length from the 32-bit word before the text, so embedded nulls survive; with 4-byte
// wchar_t a prefix of 12 gives 3 characters. The value is freed and left empty afterwards.
std::wstring TSevenZipLibrary::TakeString(TPropVariant& value)
{
    std::wstring text;
    if (value.vt == kVtBstr && value.bstrVal) {
        // The length before the text counts bytes.
        const std::uint32_t bytes = reinterpret_cast<const std::uint32_t*>(value.bstrVal)[-1];
        text.assign(value.bstrVal, bytes / sizeof(wchar_t));
    }
    Clear(value);
    return text;
}

void TSevenZipLibrary::Clear(TPropVariant& value)
{
    // Only BSTRs own memory to free; every other type is simply reset to empty.
    if (value.vt == kVtBstr && value.bstrVal && freeString_)
        freeString_(value.bstrVal);
    value.vt = kVtEmpty;
    value.uhVal = 0;
}

TArchiveFile::~TArchiveFile()
{
    Close();
}

// Any open descriptor is closed first; on failure errno is kept in Error and the object has no
// descriptor.
bool TArchiveFile::OpenRead(const std::string& path)
{
    Close();
    const int fd = open(HostPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Error = errno;
        return false;
    }
    handle_ = fd;
    return true;
}

bool TArchiveFile::Create(const std::string& path)
{
    Close();
    // An existing file is truncated; 0644 is further narrowed by the process umask.
    const int fd = open(HostPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Error = errno;
        return false;
    }
    handle_ = fd;
    return true;
}

bool TArchiveFile::Read(void* data, std::uint32_t size, std::uint32_t& done)
{
    // One read call, which may return fewer bytes than asked; end of file gives true with done 0.
    const ssize_t read = ::read(static_cast<int>(handle_), data, size);
    done = read > 0 ? static_cast<std::uint32_t>(read) : 0;
    if (read < 0)
        Error = errno;
    return read >= 0;
}

bool TArchiveFile::Write(const void* data, std::uint32_t size, std::uint32_t& done)
{
    done = 0;
    const auto* bytes = static_cast<const char*>(data);
    // Loops over short writes and retries on EINTR until all size bytes are out.
    while (done < size) {
        const ssize_t written = ::write(static_cast<int>(handle_), bytes + done, size - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Error = errno;
            return false;
        }
        done += static_cast<std::uint32_t>(written);
    }
    return true;
}

bool TArchiveFile::Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t& position)
{
    // origin indexes this table: 0 is from the start, 1 from the current position, 2 from the end.
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin > 2) {
        Error = EINVAL;
        return false;
    }
    const off_t at = lseek(static_cast<int>(handle_), static_cast<off_t>(offset), whence[origin]);
    if (at < 0) {
        Error = errno;
        return false;
    }
    position = static_cast<std::uint64_t>(at);
    return true;
}

bool TArchiveFile::SetModified(std::uint64_t fileTime)
{
    // UTIME_OMIT leaves the access time alone, so only the modification time changes.
    const timespec times[2] = {timespec{0, UTIME_OMIT}, ToTimespec(fileTime)};
    if (futimens(static_cast<int>(handle_), times) != 0) {
        Error = errno;
        return false;
    }
    return true;
}

void TArchiveFile::Close()
{
    // -1 marks no descriptor, so a second Close does nothing.
    if (handle_ != -1)
        ::close(static_cast<int>(handle_));
    handle_ = -1;
}

bool ArchiveFileStamp(const std::string& path, std::uint64_t& size, std::uint64_t& fileTime)
{
    struct stat status;
    // A folder is rejected as if missing.
    if (stat(HostPath(path).c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return false;
    size = static_cast<std::uint64_t>(status.st_size);
    fileTime = ToFileTime(status.st_mtim);
    return true;
}

bool SetArchiveFileTime(const std::string& path, std::uint64_t fileTime)
{
    const timespec times[2] = {timespec{0, UTIME_OMIT}, ToTimespec(fileTime)};
    return utimensat(AT_FDCWD, HostPath(path).c_str(), times, 0) == 0;
}

bool MakeArchiveFolder(const std::string& folder)
{
    std::string host = HostPath(folder);
    // Trailing slashes go except for a lone "/", so "/tmp/a/" becomes "/tmp/a".
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    // mkdir makes only the last component; an existing folder counts as success, but an existing
    // file does not.
    if (mkdir(host.c_str(), 0755) == 0)
        return true;
    struct stat status;
    return stat(host.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool DeleteArchiveFile(const std::string& path)
{
    return unlink(HostPath(path).c_str()) == 0;
}
