/*
 * Computes SHA-1 digests of files and text through the platform digest. A file is opened with
 * writers kept out, measured for the progress total, and then read chunk by chunk into the digest.
 */
#include "core/FileDigest.h"

#include "base/Utf.h"
#include "platform/CodePage.h"
#include "platform/Digest.h"

#include <cstdio>
#include <memory>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#else
#include <sys/stat.h>
#endif

namespace {

constexpr size_t kChunk = 4 * 1024 * 1024;

struct TFileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using TFilePtr = std::unique_ptr<FILE, TFileCloser>;

TFilePtr OpenDenyWrite(const std::string& fileName)
{
#ifdef _WIN32
    const std::u16string wide = Utf8ToUtf16(fileName);
    // _SH_DENYWR lets other readers in but refuses writers while the digest runs; the wide call
    // takes the UTF-8 name converted to UTF-16.
    return TFilePtr(_wfsopen(reinterpret_cast<const wchar_t*>(wide.c_str()), L"rb", _SH_DENYWR));
#else
    return TFilePtr(std::fopen(fileName.c_str(), "rb"));
#endif
}

bool Length(FILE* file, uint64_t& size)
{
#ifdef _WIN32
    const long long length = _filelengthi64(_fileno(file));
    if (length < 0)
        return false;
    size = static_cast<uint64_t>(length);
#else
    struct stat info {};
    if (fstat(fileno(file), &info) != 0)
        return false;
    size = static_cast<uint64_t>(info.st_size);
#endif
    return true;
}

} // namespace

std::string FileSHA1(const std::string& fileName, const TDigestProgress& progress)
{
    const TFilePtr file = OpenDenyWrite(fileName);
    uint64_t total = 0;
    if (!file || !Length(file.get(), total))
        return {};
    // Chunks go straight into our buffer; the stream's own buffer would only copy.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    std::vector<unsigned char> buffer(kChunk);
    TDigest digest(TDigestKind::Sha1);
    uint64_t done = 0;
    while (true) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        // A zero read ends the loop both at end of file and on a read error; ferror below tells
        // the two apart.
        if (got == 0)
            break;
        digest.Update(buffer.data(), got);
        done += got;
        if (progress) {
            bool cancel = false;
            progress(cancel, done, total);
            // Returning here closes the file through its owner and gives no digest.
            if (cancel)
                return {};
        }
    }
    if (std::ferror(file.get()))
        return {};
    // An empty file skips the loop, never calls progress, and gives the digest of no bytes.
    return digest.HexUpper();
}

std::string TextSHA1(std::string_view text) { return DigestHex(TDigestKind::Sha1, Utf8ToAnsi(text)); }
