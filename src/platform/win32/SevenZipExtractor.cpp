#include "platform/win32/SevenZipExtractor.h"

#include "core/PathText.h"
#include "platform/win32/DynamicLibrary.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

#include <windows.h>
// After windows.h, which it needs.
#include <oleauto.h>

#include <atomic>

// The library's object interfaces, declared as its headers lay them out: COM
// vtables under 7-Zip's own interface identifiers. Only the calls made here
// are named; the archive interface's later entries are never reached.
namespace {

constexpr GUID SevenZipGuid(unsigned char group, unsigned char sub)
{
    return GUID{0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, sub, 0, 0}};
}
constexpr GUID kIidSequentialInStream = SevenZipGuid(3, 0x01);
constexpr GUID kIidSequentialOutStream = SevenZipGuid(3, 0x02);
constexpr GUID kIidInStream = SevenZipGuid(3, 0x03);
constexpr GUID kIidProgress = SevenZipGuid(0, 0x05);
constexpr GUID kIidCryptoGetTextPassword = SevenZipGuid(5, 0x10);
constexpr GUID kIidArchiveOpenCallback = SevenZipGuid(6, 0x10);
constexpr GUID kIidArchiveExtractCallback = SevenZipGuid(6, 0x20);
constexpr GUID kIidInArchive = SevenZipGuid(6, 0x60);
// The 7z format's handler.
constexpr GUID kClsid7z = {0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00}};

constexpr PROPID kpidPath = 3;
constexpr PROPID kpidIsDir = 6;
constexpr INT32 kAskExtract = 0;
enum : INT32 {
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

struct ISequentialInStream7 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Read(void* data, UINT32 size, UINT32* processed) = 0;
};
struct IInStream7 : ISequentialInStream7 {
    virtual HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 origin, UINT64* position) = 0;
};
struct ISequentialOutStream7 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Write(const void* data, UINT32 size, UINT32* processed) = 0;
};
struct IProgress7 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetTotal(UINT64 total) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64* done) = 0;
};
struct IArchiveOpenCallback7 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetTotal(const UINT64* files, const UINT64* bytes) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64* files, const UINT64* bytes) = 0;
};
struct IArchiveExtractCallback7 : IProgress7 {
    virtual HRESULT STDMETHODCALLTYPE GetStream(UINT32 index, ISequentialOutStream7** stream, INT32 mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE PrepareOperation(INT32 mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOperationResult(INT32 result) = 0;
};
struct ICryptoGetTextPassword7 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) = 0;
};
struct IInArchive7 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Open(IInStream7* stream, const UINT64* maxCheckStart,
                                           IArchiveOpenCallback7* callback) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfItems(UINT32* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProperty(UINT32 index, PROPID id, PROPVARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Extract(const UINT32* indices, UINT32 count, INT32 testMode,
                                              IArchiveExtractCallback7* callback) = 0;
};

using TCreateObject = HRESULT(WINAPI*)(const GUID* clsid, const GUID* iid, void** object);

// Reference counting for the objects handed to the library; each is created
// with one reference that its creator releases.
template <typename TBase> class TUnknown : public TBase {
public:
    virtual ~TUnknown() = default;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // Answers for IUnknown, for each identifier in ids, and nothing else.
    HRESULT Answer(REFIID iid, void** object, std::initializer_list<std::pair<const GUID*, void*>> ids)
    {
        *object = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown))
            *object = static_cast<IUnknown*>(static_cast<TBase*>(this));
        for (const auto& [id, pointer] : ids)
            if (IsEqualGUID(iid, *id))
                *object = pointer;
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

private:
    std::atomic<ULONG> references_{1};
};

class TInFile : public TUnknown<IInStream7> {
public:
    explicit TInFile(void* handle) : file_(handle) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid, object,
                      {{&kIidInStream, static_cast<IInStream7*>(this)},
                       {&kIidSequentialInStream, static_cast<ISequentialInStream7*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE Read(void* data, UINT32 size, UINT32* processed) override
    {
        DWORD read = 0;
        const BOOL ok = ReadFile(file_.Get(), data, size, &read, nullptr);
        if (processed)
            *processed = read;
        return ok ? S_OK : HRESULT_FROM_WIN32(GetLastError());
    }
    HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 origin, UINT64* position) override
    {
        LARGE_INTEGER distance, result;
        distance.QuadPart = offset;
        if (!SetFilePointerEx(file_.Get(), distance, &result, origin))
            return HRESULT_FROM_WIN32(GetLastError());
        if (position)
            *position = static_cast<UINT64>(result.QuadPart);
        return S_OK;
    }

private:
    TWinHandle file_;
};

class TOutFile : public TUnknown<ISequentialOutStream7> {
public:
    explicit TOutFile(void* handle) : file_(handle) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid, object, {{&kIidSequentialOutStream, static_cast<ISequentialOutStream7*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE Write(const void* data, UINT32 size, UINT32* processed) override
    {
        DWORD written = 0;
        const BOOL ok = WriteFile(file_.Get(), data, size, &written, nullptr);
        if (processed)
            *processed = written;
        return ok ? S_OK : HRESULT_FROM_WIN32(GetLastError());
    }

private:
    TWinHandle file_;
};

BSTR PasswordCopy(const std::wstring& password)
{
    return SysAllocStringLen(password.data(), static_cast<UINT>(password.size()));
}

class TOpenCallback : public TUnknown<IArchiveOpenCallback7>, public ICryptoGetTextPassword7 {
public:
    explicit TOpenCallback(std::wstring password) : password_(std::move(password)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid, object,
                      {{&kIidArchiveOpenCallback, static_cast<IArchiveOpenCallback7*>(this)},
                       {&kIidCryptoGetTextPassword, static_cast<ICryptoGetTextPassword7*>(this)}});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return TUnknown::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return TUnknown::Release(); }
    HRESULT STDMETHODCALLTYPE SetTotal(const UINT64*, const UINT64*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64*, const UINT64*) override { return S_OK; }
    // Archives whose item names are encrypted ask already while opening.
    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override
    {
        asked = true;
        *password = PasswordCopy(password_);
        return *password ? S_OK : E_OUTOFMEMORY;
    }
    bool asked = false;

private:
    std::wstring password_;
};

class TExtractCallback : public TUnknown<IArchiveExtractCallback7>, public ICryptoGetTextPassword7 {
public:
    TExtractCallback(IInArchive7& archive, std::wstring folder, std::wstring password)
        : archive_(archive), folder_(std::move(folder)), password_(std::move(password))
    {
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid, object,
                      {{&kIidArchiveExtractCallback, static_cast<IArchiveExtractCallback7*>(this)},
                       {&kIidProgress, static_cast<IProgress7*>(this)},
                       {&kIidCryptoGetTextPassword, static_cast<ICryptoGetTextPassword7*>(this)}});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return TUnknown::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return TUnknown::Release(); }
    HRESULT STDMETHODCALLTYPE SetTotal(UINT64) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override
    {
        *password = PasswordCopy(password_);
        return *password ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE PrepareOperation(INT32) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetOperationResult(INT32 result) override
    {
        if (result != kOpOk && firstFailure == kOpOk)
            firstFailure = result;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStream(UINT32 index, ISequentialOutStream7** stream, INT32 mode) override
    {
        *stream = nullptr;
        if (mode != kAskExtract)
            return S_OK;
        std::wstring path;
        bool folder = false;
        PROPVARIANT value;
        PropVariantInit(&value);
        if (archive_.GetProperty(index, kpidPath, &value) == S_OK && value.vt == VT_BSTR && value.bstrVal)
            path.assign(value.bstrVal, SysStringLen(value.bstrVal));
        PropVariantClear(&value);
        if (archive_.GetProperty(index, kpidIsDir, &value) == S_OK && value.vt == VT_BOOL)
            folder = value.boolVal != VARIANT_FALSE;
        PropVariantClear(&value);
        if (path.empty())
            return E_FAIL;
        const std::wstring target = folder_ + path;
        if (folder) {
            ForceFolder(target);
            return S_OK;
        }
        const size_t slash = target.find_last_of(L'\\');
        if (slash != std::wstring::npos)
            ForceFolder(target.substr(0, slash));
        void* file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            writeError = GetLastError();
            return HRESULT_FROM_WIN32(writeError);
        }
        *stream = new TOutFile(file);
        return S_OK;
    }

    INT32 firstFailure = kOpOk;
    DWORD writeError = 0;

private:
    static void ForceFolder(const std::wstring& folder)
    {
        for (size_t at = folder.find(L'\\', 3); at != std::wstring::npos; at = folder.find(L'\\', at + 1))
            CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
    }

    IInArchive7& archive_;
    std::wstring folder_;
    std::wstring password_;
};

// The library's words for an item's outcome.
std::string OperationText(INT32 result)
{
    switch (result) {
    case kOpUnsupportedMethod:
        return "Unsupported compression method";
    case kOpDataError:
        return "Data error";
    case kOpCrcError:
        return "CRC failed";
    case kOpUnavailable:
        return "Unavailable data";
    case kOpUnexpectedEnd:
        return "Unexpected end of data";
    case kOpDataAfterEnd:
        return "There are some data after the end of the payload data";
    case kOpIsNotArc:
        return "Is not archive";
    case kOpHeadersError:
        return "Headers Error";
    case kOpWrongPassword:
        return "Wrong password";
    default:
        return "Error " + std::to_string(result);
    }
}

// Releases an interface pointer the library handed out.
template <typename T> struct TReleased {
    T* pointer = nullptr;
    ~TReleased()
    {
        if (pointer)
            pointer->Release();
    }
};

} // namespace

bool TSevenZipExtractor::ExtractAll(const std::string& archive, const std::string& folder,
                                    const std::string& password, std::string& errorText)
{
    errorText.clear();
    TDynamicLibrary library;
    if (!library.Load(libraryPath_)) {
        errorText = library.LastError;
        return false;
    }
    auto createObject = library.Function<TCreateObject>("CreateObject");
    if (!createObject) {
        errorText = "CreateObject missing in " + libraryPath_;
        return false;
    }
    TReleased<IInArchive7> handler;
    if (createObject(&kClsid7z, &kIidInArchive, reinterpret_cast<void**>(&handler.pointer)) != S_OK ||
        !handler.pointer) {
        errorText = "Can not create the 7z handler";
        return false;
    }
    void* file = CreateFileW(Widen(archive).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errorText = "Can not open the file " + archive;
        return false;
    }
    const std::wstring secret = Widen(password);
    TReleased<TInFile> stream{new TInFile(file)};
    TReleased<TOpenCallback> opening{new TOpenCallback(secret)};
    const UINT64 maxCheckStart = 1 << 22;
    if (handler.pointer->Open(stream.pointer, &maxCheckStart, opening.pointer) != S_OK) {
        errorText = opening.pointer->asked ? "Wrong password" : "Can not open the file as archive";
        return false;
    }
    TReleased<TExtractCallback> extracting{
        new TExtractCallback(*handler.pointer, Widen(IncludeTrailingDelimiter(folder)), secret)};
    const HRESULT result = handler.pointer->Extract(nullptr, static_cast<UINT32>(-1), 0, extracting.pointer);
    handler.pointer->Close();
    if (extracting.pointer->firstFailure != kOpOk) {
        errorText = OperationText(extracting.pointer->firstFailure);
        return false;
    }
    if (result != S_OK) {
        errorText = extracting.pointer->writeError
                        ? "Can not write the file: error " + std::to_string(extracting.pointer->writeError)
                        : "Extraction failed";
        return false;
    }
    return true;
}
