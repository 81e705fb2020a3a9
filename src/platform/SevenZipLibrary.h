#pragma once

#include <cstdint>
#include <string>

// The 7-Zip library's object interfaces, laid out as its own headers declare
// them, in one portable form: COM vtables (IUnknown first, no virtual
// destructor, __stdcall on Windows) under the interface ids
// {23170F69-40C1-278A-0000-00gg00ii0000}. The Windows library (7za.dll) and the
// native one (7z.so) share this layout; what differs is wchar_t's width (2 and
// 4 bytes, the library's own OLECHAR either way), who allocates BSTRs and how
// the library is loaded, which TSevenZipLibrary hides. Only the entries used
// are named; later ones of an interface are never reached.
namespace SevenZip {

#if defined(_WIN32)
#define SEVENZIP_CALL __stdcall
#else
#define SEVENZIP_CALL
#endif

using THResult = std::int32_t;
using TPropId = std::uint32_t;
using TBstr = wchar_t*;

constexpr THResult kOk = 0;
constexpr THResult kFalse = 1;
constexpr THResult kNoInterface = static_cast<THResult>(0x80004002u);
constexpr THResult kAbort = static_cast<THResult>(0x80004004u);
constexpr THResult kFail = static_cast<THResult>(0x80004005u);
constexpr THResult kOutOfMemory = static_cast<THResult>(0x8007000Eu);

struct TGuid {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
    bool operator==(const TGuid&) const = default;
};

constexpr TGuid LibraryIid(std::uint8_t group, std::uint8_t id)
{
    return TGuid{0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, id, 0, 0}};
}
constexpr TGuid kIidUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr TGuid kIidSequentialInStream = LibraryIid(3, 0x01);
constexpr TGuid kIidSequentialOutStream = LibraryIid(3, 0x02);
constexpr TGuid kIidInStream = LibraryIid(3, 0x03);
constexpr TGuid kIidProgress = LibraryIid(0, 0x05);
constexpr TGuid kIidCryptoGetTextPassword = LibraryIid(5, 0x10);
constexpr TGuid kIidCryptoGetTextPassword2 = LibraryIid(5, 0x11);
constexpr TGuid kIidArchiveOpenCallback = LibraryIid(6, 0x10);
constexpr TGuid kIidArchiveExtractCallback = LibraryIid(6, 0x20);
constexpr TGuid kIidInArchive = LibraryIid(6, 0x60);
// The 7z format's handler class.
constexpr TGuid kClsid7z = {0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00}};

constexpr TPropId kpidPath = 3;
constexpr TPropId kpidIsDir = 6;
constexpr TPropId kpidSize = 7;
constexpr TPropId kpidMTime = 12;
constexpr TPropId kpidIsAnti = 21;

enum : std::uint16_t { kVtEmpty = 0, kVtBool = 11, kVtUi4 = 19, kVtUi8 = 21, kVtBstr = 8, kVtFileTime = 64 };

struct TFileTime {
    std::uint32_t Low;
    std::uint32_t High;
};

struct TPropVariant {
    std::uint16_t vt = kVtEmpty;
    std::uint16_t reserved1 = 0;
    std::uint16_t reserved2 = 0;
    std::uint16_t reserved3 = 0;
    union {
        std::uint64_t uhVal = 0;
        std::uint32_t ulVal;
        std::int16_t boolVal;
        TBstr bstrVal;
        TFileTime filetime;
    };
};
static_assert(sizeof(TPropVariant) == 16, "PROPVARIANT is 16 bytes on both architectures");

constexpr std::int32_t kAskExtract = 0;
enum : std::int32_t {
    kOpOk = 0,
    kOpUnsupportedMethod,
    kOpDataError,
    kOpCrcError,
    kOpUnavailable,
    kOpUnexpectedEnd,
    kOpDataAfterEnd,
    kOpIsNotArc,
    kOpHeadersError,
    kOpWrongPassword
};

// COM objects are released, never deleted through an interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

struct IUnknown7 {
    virtual THResult SEVENZIP_CALL QueryInterface(const TGuid& iid, void** object) = 0;
    virtual std::uint32_t SEVENZIP_CALL AddRef() = 0;
    virtual std::uint32_t SEVENZIP_CALL Release() = 0;

protected:
    ~IUnknown7() = default;
};
struct ISequentialInStream7 : IUnknown7 {
    virtual THResult SEVENZIP_CALL Read(void* data, std::uint32_t size, std::uint32_t* processed) = 0;

protected:
    ~ISequentialInStream7() = default;
};
struct IInStream7 : ISequentialInStream7 {
    virtual THResult SEVENZIP_CALL Seek(std::int64_t offset, std::uint32_t origin,
                                        std::uint64_t* position) = 0;

protected:
    ~IInStream7() = default;
};
struct ISequentialOutStream7 : IUnknown7 {
    virtual THResult SEVENZIP_CALL Write(const void* data, std::uint32_t size, std::uint32_t* processed) = 0;

protected:
    ~ISequentialOutStream7() = default;
};
struct IProgress7 : IUnknown7 {
    virtual THResult SEVENZIP_CALL SetTotal(std::uint64_t total) = 0;
    virtual THResult SEVENZIP_CALL SetCompleted(const std::uint64_t* done) = 0;

protected:
    ~IProgress7() = default;
};
struct IArchiveOpenCallback7 : IUnknown7 {
    virtual THResult SEVENZIP_CALL SetTotal(const std::uint64_t* files, const std::uint64_t* bytes) = 0;
    virtual THResult SEVENZIP_CALL SetCompleted(const std::uint64_t* files, const std::uint64_t* bytes) = 0;

protected:
    ~IArchiveOpenCallback7() = default;
};
struct IArchiveExtractCallback7 : IProgress7 {
    virtual THResult SEVENZIP_CALL GetStream(std::uint32_t index, ISequentialOutStream7** stream,
                                             std::int32_t mode) = 0;
    virtual THResult SEVENZIP_CALL PrepareOperation(std::int32_t mode) = 0;
    virtual THResult SEVENZIP_CALL SetOperationResult(std::int32_t result) = 0;

protected:
    ~IArchiveExtractCallback7() = default;
};
struct ICryptoGetTextPassword7 : IUnknown7 {
    virtual THResult SEVENZIP_CALL CryptoGetTextPassword(TBstr* password) = 0;

protected:
    ~ICryptoGetTextPassword7() = default;
};
struct ICryptoGetTextPassword27 : IUnknown7 {
    virtual THResult SEVENZIP_CALL CryptoGetTextPassword2(std::int32_t* defined, TBstr* password) = 0;

protected:
    ~ICryptoGetTextPassword27() = default;
};
struct IInArchive7 : IUnknown7 {
    virtual THResult SEVENZIP_CALL Open(IInStream7* stream, const std::uint64_t* maxCheckStart,
                                        IArchiveOpenCallback7* callback) = 0;
    virtual THResult SEVENZIP_CALL Close() = 0;
    virtual THResult SEVENZIP_CALL GetNumberOfItems(std::uint32_t* count) = 0;
    virtual THResult SEVENZIP_CALL GetProperty(std::uint32_t index, TPropId id, TPropVariant* value) = 0;
    virtual THResult SEVENZIP_CALL Extract(const std::uint32_t* indices, std::uint32_t count,
                                           std::int32_t testMode, IArchiveExtractCallback7* callback) = 0;

protected:
    ~IInArchive7() = default;
};

#pragma GCC diagnostic pop

} // namespace SevenZip

// The library, loaded by its full path (a Windows path; natively mapped to the
// host's file) and freed by the owner. Its strings are the library's own
// BSTRs: allocated and freed with its allocator, so a password handed over is
// one the library can free.
class TSevenZipLibrary {
public:
    TSevenZipLibrary() = default;
    ~TSevenZipLibrary();
    TSevenZipLibrary(const TSevenZipLibrary&) = delete;
    TSevenZipLibrary& operator=(const TSevenZipLibrary&) = delete;

    bool Load(const std::string& path);
    SevenZip::THResult CreateObject(const SevenZip::TGuid& clsid, const SevenZip::TGuid& iid, void** object);
    // A BSTR of the library's kind; the receiver frees it. nullptr when out of memory.
    SevenZip::TBstr AllocString(const std::wstring& text);
    // The value's text (empty for another type); frees what the value holds.
    std::wstring TakeString(SevenZip::TPropVariant& value);
    void Clear(SevenZip::TPropVariant& value);

    std::string LastError;

private:
    void Free();

    void* module_ = nullptr;
    using TCreateObject = SevenZip::THResult(SEVENZIP_CALL*)(const SevenZip::TGuid*, const SevenZip::TGuid*,
                                                             void**);
    using TAllocString = SevenZip::TBstr(SEVENZIP_CALL*)(const wchar_t*, unsigned);
    using TFreeString = void(SEVENZIP_CALL*)(SevenZip::TBstr);
    TCreateObject createObject_ = nullptr;
    TAllocString allocString_ = nullptr;
    TFreeString freeString_ = nullptr;
};

// A plain file for the library's streams: read and seek the archive, write an
// item. Paths are Windows paths in UTF-8.
class TArchiveFile {
public:
    TArchiveFile() = default;
    ~TArchiveFile();
    TArchiveFile(const TArchiveFile&) = delete;
    TArchiveFile& operator=(const TArchiveFile&) = delete;

    bool OpenRead(const std::string& path);
    // Creates or truncates the file.
    bool Create(const std::string& path);
    bool Read(void* data, std::uint32_t size, std::uint32_t& done);
    bool Write(const void* data, std::uint32_t size, std::uint32_t& done);
    // origin: 0 begin, 1 current, 2 end.
    bool Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t& position);
    // The last write time as a FILETIME value (100 ns since 1601, UTC).
    bool SetModified(std::uint64_t fileTime);
    void Close();

    // The system's error code of the last failure.
    int Error = 0;

private:
    std::intptr_t handle_ = -1;
};

// Size and last write time (FILETIME value) of a file; false when it is missing.
bool ArchiveFileStamp(const std::string& path, std::uint64_t& size, std::uint64_t& fileTime);
bool SetArchiveFileTime(const std::string& path, std::uint64_t fileTime);
// Creates one folder; true when it exists afterwards.
bool MakeArchiveFolder(const std::string& folder);
bool DeleteArchiveFile(const std::string& path);
