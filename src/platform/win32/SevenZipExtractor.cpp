/*
 * Extracts a whole 7z archive by loading the library, creating its 7z handler through CreateObject
 * and driving it with small COM objects defined here: a file-backed input stream, an open callback
 * and an extract callback that both answer password questions, and one output stream per extracted
 * file. ExtractAll opens the archive, checks every item path with IsContainedArchivePath before
 * anything is written, then extracts all items into the target folder. The extract callback
 * creates folders and files as the library asks for streams, deletes output of items that fail,
 * and records the first item failure and any file-creation error, which ExtractAll turns into
 * errorText.
 */
#include "platform/win32/SevenZipExtractor.h"

#include "base/PathText.h"
#include "platform/win32/ComPtr.h"
#include "platform/win32/DynamicLibrary.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <initializer_list>
#include <utility>
#include <vector>

// The library's object interfaces, laid out as its own headers declare them:
// COM vtables (IUnknown first, __stdcall methods) under its interface ids
// {23170F69-40C1-278A-0000-00gg00ii0000}. Only the entries used here are
// named; later ones of an interface are never reached. They live outside the
// unnamed namespace: there the compiler may take this file's classes for all
// that derive from them and turn a call into the handler, which only the
// library implements, into a pure virtual call.
namespace SevenZipLib {

// COM objects are released, never deleted through an interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

constexpr GUID LibraryIid(unsigned char group, unsigned char id)
{
    // Group goes into the fourth Data4 byte and id into the sixth, matching the pattern above:
    // LibraryIid(6, 0x60) gives {23170F69-40C1-278A-0000-000600600000}.
    return GUID{0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, id, 0, 0}};
}
constexpr GUID kIidSequentialInStream = LibraryIid(3, 0x01);
constexpr GUID kIidSequentialOutStream = LibraryIid(3, 0x02);
constexpr GUID kIidInStream = LibraryIid(3, 0x03);
constexpr GUID kIidProgress = LibraryIid(0, 0x05);
constexpr GUID kIidCryptoGetTextPassword = LibraryIid(5, 0x10);
constexpr GUID kIidCryptoGetTextPassword2 = LibraryIid(5, 0x11);
constexpr GUID kIidArchiveOpenCallback = LibraryIid(6, 0x10);
constexpr GUID kIidArchiveExtractCallback = LibraryIid(6, 0x20);
constexpr GUID kIidInArchive = LibraryIid(6, 0x60);
// The 7z format's handler class.
constexpr GUID kClsid7z = {0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00}};

// Property ids passed to GetProperty; kAskExtract is the GetStream mode in which the library wants
// a stream to write the item to.
constexpr PROPID kpidPath = 3;
constexpr PROPID kpidIsDir = 6;
constexpr PROPID kpidIsAnti = 21;
constexpr INT32 kAskExtract = 0;
// Per-item outcomes passed to SetOperationResult, numbered upward from kOpOk = 0 in this order;
// OperationText turns each into text.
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

protected:
    ~ISequentialInStream7() = default;
};
struct IInStream7 : ISequentialInStream7 {
    virtual HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 origin, UINT64* position) = 0;

protected:
    ~IInStream7() = default;
};
struct ISequentialOutStream7 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Write(const void* data, UINT32 size, UINT32* processed) = 0;

protected:
    ~ISequentialOutStream7() = default;
};
struct IProgress7 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetTotal(UINT64 total) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64* done) = 0;

protected:
    ~IProgress7() = default;
};
struct IArchiveOpenCallback7 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetTotal(const UINT64* files, const UINT64* bytes) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64* files, const UINT64* bytes) = 0;

protected:
    ~IArchiveOpenCallback7() = default;
};
// Derives from IProgress7, so its SetTotal and SetCompleted take the vtable slots before
// GetStream, and an implementation must provide both.
struct IArchiveExtractCallback7 : IProgress7 {
    virtual HRESULT STDMETHODCALLTYPE GetStream(UINT32 index, ISequentialOutStream7** stream, INT32 mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE PrepareOperation(INT32 mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOperationResult(INT32 result) = 0;

protected:
    ~IArchiveExtractCallback7() = default;
};
struct ICryptoGetTextPassword7 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) = 0;

protected:
    ~ICryptoGetTextPassword7() = default;
};
struct ICryptoGetTextPassword27 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CryptoGetTextPassword2(INT32* defined, BSTR* password) = 0;

protected:
    ~ICryptoGetTextPassword27() = default;
};
// The declaration order fixes the vtable slot each call goes through, so these methods cannot be
// reordered or have others inserted between them.
struct IInArchive7 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Open(IInStream7* stream, const UINT64* maxCheckStart,
                                          IArchiveOpenCallback7* callback) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfItems(UINT32* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProperty(UINT32 index, PROPID id, PROPVARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Extract(const UINT32* indices, UINT32 count, INT32 testMode,
                                             IArchiveExtractCallback7* callback) = 0;

protected:
    ~IInArchive7() = default;
};

#pragma GCC diagnostic pop

} // namespace SevenZipLib

namespace {

using namespace SevenZipLib;

using TCreateObject = HRESULT(WINAPI*)(const GUID* clsid, const GUID* iid, void** object);

// Reference counting for the objects handed to the library. Each starts with
// the one reference its creator holds; none has a virtual destructor, so the
// vtables hold exactly the interface's entries.
template <typename TSelf>
class TRefCount {
public:
    // Returns the new count, as AddRef must.
    ULONG Add() { return ++references_; }
    // Deletes self as its most derived type when the count reaches zero, so the caller must not
    // touch the object after the last Drop.
    ULONG Drop(TSelf* self)
    {
        const ULONG left = --references_;
        if (left == 0)
            delete self;
        return left;
    }

private:
    // Starts at 1 for the creator's reference, so a new object is handed out without an AddRef.
    std::atomic<ULONG> references_{1};
};

// Fills object for IUnknown or any of ids; the first entry's pointer stands for IUnknown.
HRESULT Answer(REFIID iid, void** object, std::initializer_list<std::pair<const GUID*, void*>> ids)
{
    *object = nullptr;
    // IUnknown maps to the first entry so that every QueryInterface for IUnknown on one object
    // yields the same pointer.
    if (IsEqualGUID(iid, IID_IUnknown))
        *object = ids.begin()->second;
    // A matching id sets the pointer of its own interface subobject: for TOpenCallback,
    // kIidCryptoGetTextPassword yields the ICryptoGetTextPassword7 part, whose address differs
    // from the IArchiveOpenCallback7 part.
    for (const auto& [id, pointer] : ids)
        if (IsEqualGUID(iid, *id))
            *object = pointer;
    if (!*object)
        return E_NOINTERFACE;
    // Every pointer given addresses an interface subobject that starts with IUnknown, so this
    // AddRef reaches the object's own count.
    static_cast<IUnknown*>(*object)->AddRef();
    return S_OK;
}

// Presents an already open read handle as the seekable stream Open reads the archive from; the
// TWinHandle member closes it when the last reference is dropped.
class TInFile final : public IInStream7 {
public:
    explicit TInFile(void* handle) : file_(handle) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid, object, {{&kIidInStream, static_cast<IInStream7*>(this)},
                                    {&kIidSequentialInStream, static_cast<ISequentialInStream7*>(this)}});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return count_.Add(); }
    ULONG STDMETHODCALLTYPE Release() override { return count_.Drop(this); }
    HRESULT STDMETHODCALLTYPE Read(void* data, UINT32 size, UINT32* processed) override
    {
        DWORD read = 0;
        // At end of file ReadFile succeeds with read 0, so the library gets S_OK and a processed
        // count of 0.
        const BOOL ok = ReadFile(file_.Get(), data, size, &read, nullptr);
        if (processed)
            *processed = read;
        return ok ? S_OK : HRESULT_FROM_WIN32(GetLastError());
    }
    HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 origin, UINT64* position) override
    {
        LARGE_INTEGER distance, result;
        distance.QuadPart = offset;
        // origin is passed straight as SetFilePointerEx's move method, so the library's origin
        // values must equal FILE_BEGIN, FILE_CURRENT and FILE_END.
        if (!SetFilePointerEx(file_.Get(), distance, &result, origin))
            return HRESULT_FROM_WIN32(GetLastError());
        if (position)
            *position = static_cast<UINT64>(result.QuadPart);
        return S_OK;
    }

private:
    TRefCount<TInFile> count_;
    TWinHandle file_;
};

// Write stream for one extracted file; the handle GetStream opened is closed when the library
// drops its last reference.
class TOutFile final : public ISequentialOutStream7 {
public:
    explicit TOutFile(void* handle) : file_(handle) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid, object, {{&kIidSequentialOutStream, static_cast<ISequentialOutStream7*>(this)}});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return count_.Add(); }
    ULONG STDMETHODCALLTYPE Release() override { return count_.Drop(this); }
    HRESULT STDMETHODCALLTYPE Write(const void* data, UINT32 size, UINT32* processed) override
    {
        DWORD written = 0;
        const BOOL ok = WriteFile(file_.Get(), data, size, &written, nullptr);
        if (processed)
            *processed = written;
        return ok ? S_OK : HRESULT_FROM_WIN32(GetLastError());
    }

private:
    TRefCount<TOutFile> count_;
    TWinHandle file_;
};

// Answers the library's password questions with the one password given.
class TPasswordSource : public ICryptoGetTextPassword7, public ICryptoGetTextPassword27 {
protected:
    // Protected and non-virtual: objects are deleted only as TOpenCallback or TExtractCallback,
    // through their own TRefCount.
    ~TPasswordSource() = default;

public:
    explicit TPasswordSource(std::wstring password) : password_(std::move(password)) {}
    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override
    {
        // Records that the library wanted a password, which ExtractAll uses to tell a wrong
        // password from other failures.
        asked = true;
        *password = SysAllocStringLen(password_.data(), static_cast<UINT>(password_.size()));
        return *password ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword2(INT32* defined, BSTR* password) override
    {
        // defined is set to 1 to tell the library a password is supplied; the text is the same one
        // CryptoGetTextPassword hands out.
        if (defined)
            *defined = 1;
        return CryptoGetTextPassword(password);
    }
    bool asked = false;

private:
    std::wstring password_;
};

// Callback for Open: progress calls are accepted and ignored, and its TPasswordSource part answers
// any password question asked while opening.
class TOpenCallback final : public IArchiveOpenCallback7, public TPasswordSource {
public:
    using TPasswordSource::TPasswordSource;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid, object,
                      {{&kIidArchiveOpenCallback, static_cast<IArchiveOpenCallback7*>(this)},
                       {&kIidCryptoGetTextPassword, static_cast<ICryptoGetTextPassword7*>(this)},
                       {&kIidCryptoGetTextPassword2, static_cast<ICryptoGetTextPassword27*>(this)}});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return count_.Add(); }
    ULONG STDMETHODCALLTYPE Release() override { return count_.Drop(this); }
    HRESULT STDMETHODCALLTYPE SetTotal(const UINT64*, const UINT64*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64*, const UINT64*) override { return S_OK; }

private:
    TRefCount<TOpenCallback> count_;
};

// Returns empty when the item has no readable BSTR path; forward slashes become backslashes so the
// path can be joined to folder_ and split by ForceFolders.
std::wstring ItemPath(IInArchive7& archive, UINT32 index)
{
    std::wstring path;
    PROPVARIANT value;
    PropVariantInit(&value);
    if (archive.GetProperty(index, kpidPath, &value) == S_OK && value.vt == VT_BSTR && value.bstrVal)
        path.assign(value.bstrVal, SysStringLen(value.bstrVal));
    // Frees the BSTR the library allocated, after its text has been copied out.
    PropVariantClear(&value);
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

// True only for a VT_BOOL property that is not VARIANT_FALSE; a missing property or one of another
// type reads as false.
bool ItemFlag(IInArchive7& archive, UINT32 index, PROPID id)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    const bool set = archive.GetProperty(index, id, &value) == S_OK && value.vt == VT_BOOL &&
                     value.boolVal != VARIANT_FALSE;
    PropVariantClear(&value);
    return set;
}

// Creates every missing folder of relative below base (which exists).
void ForceFolders(const std::wstring& base, const std::wstring& relative)
{
    // For relative "a\b\c" this creates base + "a" and base + "a\b"; the line after it adds base +
    // "a\b\c".
    for (size_t at = relative.find(L'\\'); at != std::wstring::npos; at = relative.find(L'\\', at + 1))
        CreateDirectoryW((base + relative.substr(0, at)).c_str(), nullptr);
    // Failures are not checked: an existing folder makes CreateDirectoryW fail harmlessly, and a
    // folder that cannot be made shows up when a file below it cannot be created.
    CreateDirectoryW((base + relative).c_str(), nullptr);
}

// Holds the handler by reference, so it must not outlive it; folder_ ends with a separator, so
// folder_ + path names an item's target.
class TExtractCallback final : public IArchiveExtractCallback7, public TPasswordSource {
public:
    TExtractCallback(IInArchive7& archive, std::wstring folder, std::wstring password)
        : TPasswordSource(std::move(password)), archive_(archive), folder_(std::move(folder))
    {
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid, object,
                      {{&kIidArchiveExtractCallback, static_cast<IArchiveExtractCallback7*>(this)},
                       {&kIidProgress, static_cast<IProgress7*>(this)},
                       {&kIidCryptoGetTextPassword, static_cast<ICryptoGetTextPassword7*>(this)},
                       {&kIidCryptoGetTextPassword2, static_cast<ICryptoGetTextPassword27*>(this)}});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return count_.Add(); }
    ULONG STDMETHODCALLTYPE Release() override { return count_.Drop(this); }
    // Progress and preparation notices are accepted and ignored.
    HRESULT STDMETHODCALLTYPE SetTotal(UINT64) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PrepareOperation(INT32) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetOperationResult(INT32 result) override
    {
        // A damaged item's partial output must not pass for the real file.
        if (result != kOpOk && !current_.empty())
            DeleteFileW(current_.c_str());
        // Cleared on every outcome, so a failure reported later can never delete an earlier item's
        // file.
        current_.clear();
        // Only the first failing outcome is kept; later ones do not overwrite it.
        if (result != kOpOk && firstFailure == kOpOk)
            firstFailure = result;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStream(UINT32 index, ISequentialOutStream7** stream, INT32 mode) override
    {
        *stream = nullptr;
        // Cleared here as well, so an item that gets no file leaves no earlier name behind for
        // SetOperationResult.
        current_.clear();
        // Outside extract mode, and for anti items, the library gets S_OK with no stream, so
        // nothing is written for that item.
        if (mode != kAskExtract || ItemFlag(archive_, index, kpidIsAnti))
            return S_OK;
        // Every path was checked before extraction started.
        const std::wstring path = ItemPath(archive_, index);
        // A folder item only needs its folders, including itself, created; it gets no stream.
        if (ItemFlag(archive_, index, kpidIsDir)) {
            ForceFolders(folder_, path);
            return S_OK;
        }
        const size_t slash = path.find_last_of(L'\\');
        // An item at the top level has no backslash and needs no parent folders.
        if (slash != std::wstring::npos)
            ForceFolders(folder_, path.substr(0, slash));
        const std::wstring target = folder_ + path;
        // CREATE_ALWAYS truncates a file that already exists at the target; share mode 0 keeps
        // others from opening it while it is written.
        void* file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            // The failing HRESULT ends extraction; ExtractAll reports this name and code only if
            // no item failure was recorded.
            writeError = GetLastError();
            writeTarget = target;
            return HRESULT_FROM_WIN32(writeError);
        }
        // Set only once the file exists, so SetOperationResult deletes nothing after a failed
        // create.
        current_ = target;
        *stream = new TOutFile(file);
        return S_OK;
    }

    // Results read by ExtractAll after Extract returns.
    INT32 firstFailure = kOpOk;
    DWORD writeError = 0;
    std::wstring writeTarget;

private:
    TRefCount<TExtractCallback> count_;
    IInArchive7& archive_;
    std::wstring folder_;
    std::wstring current_;
};

// The library's own words for an item's outcome.
std::string OperationText(INT32 result)
{
    // Unknown codes fall through to the number: 12 gives "Error 12".
    switch (result) {
    case kOpUnsupportedMethod: return "Unsupported compression method";
    case kOpDataError: return "Data error";
    case kOpCrcError: return "CRC failed";
    case kOpUnavailable: return "Unavailable data";
    case kOpUnexpectedEnd: return "Unexpected end of data";
    case kOpDataAfterEnd: return "There are some data after the end of the payload data";
    case kOpIsNotArc: return "Is not archive";
    case kOpHeadersError: return "Headers Error";
    case kOpWrongPassword: return "Wrong password";
    default: return "Error " + std::to_string(result);
    }
}

} // namespace

bool IsContainedArchivePath(const std::wstring& path)
{
    // An empty path is refused too, so an item whose path cannot be read blocks the whole
    // extraction; a colon excludes both drive letters and stream names.
    if (path.empty() || path.find(L':') != std::wstring::npos)
        return false;
    // A leading separator makes the path rooted, whether written with a backslash or a forward
    // slash.
    if (path[0] == L'\\' || path[0] == L'/')
        return false;
    size_t start = 0;
    // Walks each component between separators, including an empty last one after a trailing
    // separator: "a\..\b" stops at "..", while "...", "..a" and "." pass.
    while (start <= path.size()) {
        size_t end = path.find_first_of(L"\\/", start);
        if (end == std::wstring::npos)
            end = path.size();
        // Equal only when the whole component is "..": compare takes exactly end - start
        // characters from start.
        if (path.compare(start, end - start, L"..") == 0)
            return false;
        // After the last component end equals size, so start becomes size + 1 and the loop ends.
        start = end + 1;
    }
    return true;
}

bool TSevenZipExtractor::ExtractAll(const std::string& archive, const std::string& folder,
                                    const std::string& password, std::string& errorText)
{
    errorText.clear();
    TDynamicLibrary library;
    // The library is loaded for this call only and freed when library goes out of scope at return.
    if (!library.Load(libraryPath_)) {
        errorText = library.LastError;
        return false;
    }
    auto createObject = library.Function<TCreateObject>("CreateObject");
    if (!createObject) {
        errorText = "CreateObject missing in " + libraryPath_;
        return false;
    }
    // Declared after the library: every object is released before it is freed.
    TComPtr<IInArchive7> handler;
    // The handler must be both reported created and non-null before it is used.
    if (createObject(&kClsid7z, &kIidInArchive, reinterpret_cast<void**>(handler.Out())) != S_OK ||
        !handler) {
        errorText = "Can not create the 7z handler";
        return false;
    }
    // Opened only after the handler exists, so the earlier failures leave no file handle to close.
    void* file = CreateFileW(Widen(archive).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errorText = "Can not open the file " + archive;
        return false;
    }
    const std::wstring secret = Widen(password);
    // From here the stream owns the file handle and closes it on every path out.
    TComPtr<TInFile> stream(new TInFile(file));
    TComPtr<TOpenCallback> opening(new TOpenCallback(secret));
    // 1 << 22 is 4,194,304 bytes, passed as the handler's maxCheckStart.
    const UINT64 maxCheckStart = 1 << 22;
    if (handler->Open(stream.Get(), &maxCheckStart, opening.Get()) != S_OK) {
        // If the password was asked for while opening, a failed open is blamed on the password.
        errorText = opening->asked ? "Wrong password" : "Can not open the file as archive";
        return false;
    }

    UINT32 count = 0;
    if (handler->GetNumberOfItems(&count) != S_OK) {
        // Once Open has succeeded, each exit closes the handler first.
        handler->Close();
        errorText = "Can not read the archive's items";
        return false;
    }
    // Every item is checked before anything is created, so a single bad path leaves the target
    // folder untouched.
    for (UINT32 i = 0; i < count; ++i) {
        const std::wstring path = ItemPath(*handler.Get(), i);
        if (!IsContainedArchivePath(path)) {
            handler->Close();
            errorText = "Unsafe item path in the archive: " + Narrow(path);
            return false;
        }
    }

    // The trailing delimiter is what lets the callback join folder and item path by plain
    // concatenation; failure of CreateDirectoryW, as for an existing folder, is not checked.
    const std::wstring target = Widen(IncludeTrailingDelimiter(folder));
    CreateDirectoryW(target.c_str(), nullptr);
    TComPtr<TExtractCallback> extracting(new TExtractCallback(*handler.Get(), target, secret));
    // A null index list with a count of 0xFFFFFFFF asks for every item; testMode 0 writes output
    // instead of only testing.
    const HRESULT result = handler->Extract(nullptr, static_cast<UINT32>(-1), 0, extracting.Get());
    handler->Close();
    // An item failure takes precedence over the HRESULT Extract returned.
    if (extracting->firstFailure != kOpOk) {
        errorText = OperationText(extracting->firstFailure);
        // Encrypted data that does not check out is most often the wrong password.
        if (extracting->asked && (extracting->firstFailure == kOpDataError || extracting->firstFailure == kOpCrcError))
            errorText += " in encrypted file. Wrong password?";
        return false;
    }
    // Reached only when no item failed: a recorded write error names the file, otherwise the raw
    // HRESULT is given.
    if (result != S_OK) {
        errorText = extracting->writeError ? "Can not write the file " + Narrow(extracting->writeTarget) +
                                                 ": error " + std::to_string(extracting->writeError)
                                           : "Extraction failed: error " + std::to_string(result);
        return false;
    }
    return true;
}
