/*
 * Extracts 7z archives through a 7-Zip library loaded into this process. Extract checks the file's
 * leading signature and the library file's verification. TOpenArchive then loads the library and
 * opens the archive through reference-counted stream and callback objects written for the
 * library's interfaces. It rejects the whole archive if any item path could leave the destination.
 * The selected items, or all of them, are written by TExtractCallback, which creates folders as
 * needed and deletes the output of any item that fails. The public helpers take archive,
 * destination and password from the configuration, and DefaultsIntact compares the working copies
 * of the default items against the archive's entries.
 */
#include "tools/SevenZipClass.h"

#include "base/PathText.h"
#include "base/Text.h"
#include "base/Utf.h"
#include "core/AppConfig.h"
#include "platform/AppEnvironment.h"
#include "platform/SevenZipLibrary.h"
#include "tools/ToolText.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <set>
#include <utility>

using namespace SevenZip;

// Pairs of an item path inside UD.7z and the name its working copy has in the application data
// folder. One archive item appears under two working names; ExtractDefaults asks for it twice and
// Extract collapses the duplicate.
const std::array<TSevenZipClass::TDefaultItem, 7> TSevenZipClass::kDefaults = {{
    {"MYSET", "MYSET"},
    {"Res.7z", "Res.7z"},
    {"IVLT\\IVLT\\Desk.jpg", "Desk.tmp"},
    {"Back.jpg", "Back.tmp"},
    {"IVLT\\IVLT\\GRUB\\MENU.LST", "gfba"},
    {"IVLT\\IVLT\\GRUB\\MENU.LST", "MENU.LST"},
    {"IVLT\\IVLT\\GRUB\\MESSAGE", "MSG"},
}};

namespace {

// The bytes a file must begin with for HasSevenZipSignature to accept it.
constexpr unsigned char kSignature[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};

// wchar_t is UTF-16 on Windows and UTF-32 natively; the library speaks the platform's own.
std::string FromWide(const std::wstring& text)
{
    // A two-byte wchar_t already holds UTF-16 units, which are reinterpreted as they are.
    if constexpr (sizeof(wchar_t) == 2) {
        return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
    } else {
        std::u16string units;
        for (wchar_t c : text) {
            auto code = static_cast<std::uint32_t>(c);
            // A code point above U+FFFF becomes a surrogate pair: U+1F600 gives 0xF600 after the
            // subtraction, hence 0xD83D and 0xDE00.
            if (code >= 0x10000 && code <= 0x10FFFF) {
                code -= 0x10000;
                units += static_cast<char16_t>(0xD800 + (code >> 10));
                units += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
            } else {
                // Values beyond U+10FFFF become the replacement character U+FFFD.
                units += static_cast<char16_t>(code > 0x10FFFF ? 0xFFFD : code);
            }
        }
        return Utf16ToUtf8(units);
    }
}

std::wstring ToWide(const std::string& text)
{
    const std::u16string units = Utf8ToUtf16(text);
    if constexpr (sizeof(wchar_t) == 2) {
        return std::wstring(units.begin(), units.end());
    } else {
        std::wstring wide;
        for (size_t i = 0; i < units.size(); ++i) {
            std::uint32_t code = units[i];
            // A high surrogate followed by a low one is joined back into one code point: 0xD83D
            // 0xDE00 gives U+1F600. A lone surrogate is copied as its own value.
            if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                units[i + 1] < 0xE000)
                code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
            wide += static_cast<wchar_t>(code);
        }
        return wide;
    }
}

// Reference counting for the objects handed to the library. Each starts with
// the one reference its creator holds; none has a virtual destructor, so the
// vtables hold exactly the interface's entries.
template <typename TSelf> class TRefCount {
public:
    std::uint32_t Add() { return ++references_; }
    // The count is atomic, so AddRef and Release on different threads lose no updates; the object
    // deletes itself when the last reference goes.
    std::uint32_t Drop(TSelf* self)
    {
        const std::uint32_t left = --references_;
        if (left == 0)
            delete self;
        return left;
    }

private:
    // Starts at one: the reference of whoever created the object with new, which a TRef then takes
    // over.
    std::atomic<std::uint32_t> references_{1};
};

// Holds one reference to a library object or one of ours.
template <typename T> class TRef {
public:
    TRef() = default;
    // Takes over a reference the caller already holds; it is released on Reset or destruction.
    explicit TRef(T* object) : object_(object) {}
    ~TRef() { Reset(); }
    TRef(const TRef&) = delete;
    TRef& operator=(const TRef&) = delete;
    void Reset()
    {
        if (object_)
            object_->Release();
        object_ = nullptr;
    }
    // For creation calls that write a new pointer: any held reference is released first, and the
    // pointer written becomes owned.
    T** Out()
    {
        Reset();
        return &object_;
    }
    T* Get() const { return object_; }
    T* operator->() const { return object_; }

private:
    T* object_ = nullptr;
};

// Fills object for IUnknown or any of ids; the first entry's pointer stands for IUnknown.
THResult Answer(const TGuid& iid, void** object, std::initializer_list<std::pair<const TGuid*, void*>> ids)
{
    *object = nullptr;
    // A request for IUnknown is answered with the first entry's pointer, so every interface of the
    // object yields the same IUnknown.
    if (iid == kIidUnknown)
        *object = ids.begin()->second;
    for (const auto& [id, pointer] : ids)
        if (iid == *id)
            *object = pointer;
    // An id not in the list leaves object null and answers kNoInterface.
    if (!*object)
        return kNoInterface;
    // The caller receives one added reference of its own.
    static_cast<IUnknown7*>(*object)->AddRef();
    return kOk;
}

// The library's error code for a failed system call.
THResult SystemError(int code)
{
    // System error codes map into the library's failure range: code 5 gives 0x80070005. A zero
    // code, with no system error to report, gives kFail.
    return code ? static_cast<THResult>(0x80070000u | (code & 0xFFFF)) : kFail;
}

class TInFile final : public IInStream7 {
public:
    THResult SEVENZIP_CALL QueryInterface(const TGuid& iid, void** object) override
    {
        return Answer(iid, object,
                      {{&kIidInStream, static_cast<IInStream7*>(this)},
                       {&kIidSequentialInStream, static_cast<ISequentialInStream7*>(this)}});
    }
    std::uint32_t SEVENZIP_CALL AddRef() override { return count_.Add(); }
    std::uint32_t SEVENZIP_CALL Release() override { return count_.Drop(this); }
    THResult SEVENZIP_CALL Read(void* data, std::uint32_t size, std::uint32_t* processed) override
    {
        // processed receives the bytes actually read even when the read fails, and a failure
        // reports the file's system error.
        std::uint32_t done = 0;
        const bool ok = File.Read(data, size, done);
        if (processed)
            *processed = done;
        return ok ? kOk : SystemError(File.Error);
    }
    THResult SEVENZIP_CALL Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position) override
    {
        std::uint64_t at = 0;
        // position is filled only after a successful seek.
        if (!File.Seek(offset, origin, at))
            return SystemError(File.Error);
        if (position)
            *position = at;
        return kOk;
    }

    TArchiveFile File;

private:
    TRefCount<TInFile> count_;
};

class TOutFile final : public ISequentialOutStream7 {
public:
    THResult SEVENZIP_CALL QueryInterface(const TGuid& iid, void** object) override
    {
        return Answer(iid, object, {{&kIidSequentialOutStream, static_cast<ISequentialOutStream7*>(this)}});
    }
    std::uint32_t SEVENZIP_CALL AddRef() override { return count_.Add(); }
    std::uint32_t SEVENZIP_CALL Release() override { return count_.Drop(this); }
    THResult SEVENZIP_CALL Write(const void* data, std::uint32_t size, std::uint32_t* processed) override
    {
        std::uint32_t done = 0;
        const bool ok = File.Write(data, size, done);
        if (processed)
            *processed = done;
        return ok ? kOk : SystemError(File.Error);
    }

    TArchiveFile File;

private:
    TRefCount<TOutFile> count_;
};

// Answers the library's password questions with the one password given.
class TPasswordSource : public ICryptoGetTextPassword7, public ICryptoGetTextPassword27 {
protected:
    // Protected: these objects are deleted only by the derived classes' own reference counts,
    // never through this base.
    ~TPasswordSource() = default;

public:
    TPasswordSource(TSevenZipLibrary& library, std::wstring password)
        : library_(library), password_(std::move(password))
    {
    }
    THResult SEVENZIP_CALL CryptoGetTextPassword(TBstr* password) override
    {
        // Asked records that the library wanted a password; the open and extract errors use it to
        // suspect a wrong password.
        Asked = true;
        *password = library_.AllocString(password_);
        // A failed string allocation is reported as out of memory.
        return *password ? kOk : kOutOfMemory;
    }
    THResult SEVENZIP_CALL CryptoGetTextPassword2(std::int32_t* defined, TBstr* password) override
    {
        // Always reports a password as defined: the one given, even if it is empty.
        if (defined)
            *defined = 1;
        return CryptoGetTextPassword(password);
    }
    bool Asked = false;

private:
    TSevenZipLibrary& library_;
    std::wstring password_;
};

class TOpenCallback final : public IArchiveOpenCallback7, public TPasswordSource {
public:
    using TPasswordSource::TPasswordSource;
    THResult SEVENZIP_CALL QueryInterface(const TGuid& iid, void** object) override
    {
        return Answer(iid, object,
                      {{&kIidArchiveOpenCallback, static_cast<IArchiveOpenCallback7*>(this)},
                       {&kIidCryptoGetTextPassword, static_cast<ICryptoGetTextPassword7*>(this)},
                       {&kIidCryptoGetTextPassword2, static_cast<ICryptoGetTextPassword27*>(this)}});
    }
    std::uint32_t SEVENZIP_CALL AddRef() override { return count_.Add(); }
    std::uint32_t SEVENZIP_CALL Release() override { return count_.Drop(this); }
    // Progress while opening is accepted and not reported anywhere.
    THResult SEVENZIP_CALL SetTotal(const std::uint64_t*, const std::uint64_t*) override { return kOk; }
    THResult SEVENZIP_CALL SetCompleted(const std::uint64_t*, const std::uint64_t*) override { return kOk; }

private:
    TRefCount<TOpenCallback> count_;
};

struct TItem {
    std::string Path; // components joined by '\'
    bool IsFolder = false;
    // GetStream gives anti-items no output.
    bool IsAnti = false;
    // The uncompressed size, compared by DefaultsIntact; 0 when the archive gives none.
    std::uint64_t Size = 0;
    // Modified is set on the output only when this is true.
    bool HasTime = false;
    std::uint64_t Modified = 0; // FILETIME value
};

// Creates every missing folder of relative (components joined by '\') below
// base, remembering what exists so that a folder of many items is made once.
class TFolderMaker {
public:
    explicit TFolderMaker(std::string base) : base_(std::move(base)) {}
    bool Make(const std::string& relative)
    {
        // Empty or already made needs nothing. Otherwise parents come first: "a\b\c" makes "a",
        // then "a\b", then "a\b\c", each once per object.
        if (relative.empty() || made_.count(relative))
            return true;
        const size_t slash = relative.find_last_of('\\');
        if (slash != std::string::npos && !Make(relative.substr(0, slash)))
            return false;
        if (!MakeArchiveFolder(base_ + relative))
            return false;
        made_.insert(relative);
        return true;
    }

private:
    std::string base_;
    std::set<std::string> made_;
};

class TExtractCallback final : public IArchiveExtractCallback7, public TPasswordSource {
public:
    TExtractCallback(TSevenZipLibrary& library, const std::vector<TItem>& items, std::string folder,
                     std::wstring password)
        : TPasswordSource(library, std::move(password)), items_(items), folder_(std::move(folder)),
          folders_(folder_)
    {
    }
    THResult SEVENZIP_CALL QueryInterface(const TGuid& iid, void** object) override
    {
        return Answer(iid, object,
                      {{&kIidArchiveExtractCallback, static_cast<IArchiveExtractCallback7*>(this)},
                       {&kIidProgress, static_cast<IProgress7*>(this)},
                       {&kIidCryptoGetTextPassword, static_cast<ICryptoGetTextPassword7*>(this)},
                       {&kIidCryptoGetTextPassword2, static_cast<ICryptoGetTextPassword27*>(this)}});
    }
    std::uint32_t SEVENZIP_CALL AddRef() override { return count_.Add(); }
    std::uint32_t SEVENZIP_CALL Release() override { return count_.Drop(this); }
    THResult SEVENZIP_CALL SetTotal(std::uint64_t) override { return kOk; }
    THResult SEVENZIP_CALL SetCompleted(const std::uint64_t*) override { return kOk; }
    THResult SEVENZIP_CALL PrepareOperation(std::int32_t) override { return kOk; }
    THResult SEVENZIP_CALL SetOperationResult(std::int32_t result) override
    {
        if (current_.Get()) {
            // The archive's time is set only after a clean result, and before the file is closed.
            if (result == kOpOk && currentItem_->HasTime)
                current_->File.SetModified(currentItem_->Modified);
            current_->File.Close();
            current_.Reset();
            // A damaged item's partial output must not pass for the real file.
            if (result != kOpOk)
                DeleteArchiveFile(currentPath_);
        }
        // Only the first failing result is kept, so later failures do not replace it in the
        // message.
        if (result != kOpOk && FirstFailure == kOpOk)
            FirstFailure = result;
        return kOk;
    }
    THResult SEVENZIP_CALL GetStream(std::uint32_t index, ISequentialOutStream7** stream,
                                     std::int32_t mode) override
    {
        *stream = nullptr;
        // Drops our reference to a previous output whose result was never reported.
        current_.Reset();
        // Requests other than extraction, indexes out of range and anti-items get a null stream,
        // so nothing is written for them.
        if (mode != kAskExtract || index >= items_.size() || items_[index].IsAnti)
            return kOk;
        // Every path was checked before extraction started.
        const TItem& item = items_[index];
        if (item.IsFolder) {
            // Folder items become folders, together with every missing parent.
            if (!folders_.Make(item.Path))
                return Failed(folder_ + item.Path, 0);
            return kOk;
        }
        const size_t slash = item.Path.find_last_of('\\');
        if (slash != std::string::npos && !folders_.Make(item.Path.substr(0, slash)))
            return Failed(folder_ + item.Path.substr(0, slash), 0);
        currentPath_ = folder_ + item.Path;
        // current_ keeps this object's own reference, and the AddRef below gives the library the
        // one it releases. A failed Create drops the only reference, which deletes the object.
        auto* out = new TOutFile;
        *current_.Out() = out;
        if (!out->File.Create(currentPath_)) {
            const int error = out->File.Error;
            current_.Reset();
            return Failed(currentPath_, error);
        }
        // currentItem_ is set only once the file exists, so SetOperationResult reads it only while
        // current_ holds an output.
        currentItem_ = &item;
        out->AddRef();
        *stream = out;
        return kOk;
    }

    std::int32_t FirstFailure = kOpOk;
    std::string WriteError;

private:
    THResult Failed(const std::string& target, int error)
    {
        // Records the target in WriteError and returns the mapped system error, which is kFail
        // when error is 0.
        WriteError = "Can not write the file " + target + (error ? ": error " + std::to_string(error) : "");
        return SystemError(error);
    }

    TRefCount<TExtractCallback> count_;
    const std::vector<TItem>& items_;
    std::string folder_;
    TFolderMaker folders_;
    TRef<TOutFile> current_;
    const TItem* currentItem_ = nullptr;
    std::string currentPath_;
};

// The library's own words for an item's outcome.
std::string OperationText(std::int32_t result)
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
    // Any other result is shown by its number.
    default:
        return "Error " + std::to_string(result);
    }
}

// One archive (its signature checked by the caller) opened through a freshly
// loaded library, its items listed, every item path checked. Members are
// released in reverse order: every object before the library.
class TOpenArchive {
public:
    bool Open(const std::string& libraryPath, const std::string& archive, const std::string& password,
              std::string& errorText)
    {
        // The steps run in order and each failure sets errorText; whatever was already set up is
        // released by the members' destructors.
        if (!library_.Load(libraryPath)) {
            errorText = library_.LastError;
            return false;
        }
        if (library_.CreateObject(kClsid7z, kIidInArchive, reinterpret_cast<void**>(handler_.Out())) != kOk ||
            !handler_.Get()) {
            errorText = "Can not create the 7z handler";
            return false;
        }
        TRef<TInFile> stream(new TInFile);
        if (!stream->File.OpenRead(archive)) {
            errorText = "Can not open the file " + archive;
            return false;
        }
        password_ = ToWide(password);
        TRef<TOpenCallback> opening(new TOpenCallback(library_, password_));
        // How far into the file the handler may look for the archive's start: 1 << 22 bytes, 4
        // MiB.
        const std::uint64_t maxCheckStart = 1 << 22;
        if (handler_->Open(stream.Get(), &maxCheckStart, opening.Get()) != kOk) {
            // An open that failed after a password question is reported as a wrong password.
            errorText = opening->Asked ? "Wrong password" : "Can not open the file as archive";
            return false;
        }
        // From here on the destructor closes the handler, including after the failures below.
        opened_ = true;
        std::uint32_t count = 0;
        if (handler_->GetNumberOfItems(&count) != kOk) {
            errorText = "Can not read the archive's items";
            return false;
        }
        Items.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            TItem& item = Items[i];
            TPropVariant value;
            // Without a path property Path stays empty and is rejected below; a present path has
            // '/' turned into '\' before the check.
            if (handler_->GetProperty(i, kpidPath, &value) == kOk) {
                std::wstring path = library_.TakeString(value);
                std::replace(path.begin(), path.end(), L'/', L'\\');
                // One unsafe path fails the whole open, before anything is written.
                if (!IsContainedArchivePath(path)) {
                    errorText = "Unsafe item path in the archive: " + FromWide(path);
                    return false;
                }
                item.Path = FromWide(path);
            }
            item.IsFolder = Flag(i, kpidIsDir);
            item.IsAnti = Flag(i, kpidIsAnti);
            // Sizes are accepted as 64- or 32-bit values; any other type leaves Size at 0.
            if (handler_->GetProperty(i, kpidSize, &value) == kOk &&
                (value.vt == kVtUi8 || value.vt == kVtUi4))
                item.Size = value.vt == kVtUi8 ? value.uhVal : value.ulVal;
            // value is reused, so it is cleared before the next property is read into it.
            library_.Clear(value);
            if (handler_->GetProperty(i, kpidMTime, &value) == kOk && value.vt == kVtFileTime) {
                item.HasTime = true;
                // The two 32-bit halves are joined: High 1 and Low 2 give 0x100000002.
                item.Modified = (static_cast<std::uint64_t>(value.filetime.High) << 32) | value.filetime.Low;
            }
            library_.Clear(value);
            if (item.Path.empty()) {
                errorText = "Unsafe item path in the archive: (empty)";
                return false;
            }
        }
        return true;
    }

    // indices: ascending; empty for every item.
    bool Extract(const std::vector<std::uint32_t>& indices, const std::string& folder, std::string& errorText)
    {
        TRef<TExtractCallback> extracting(new TExtractCallback(library_, Items, folder, password_));
        // No indices means every item: a null list with the count -1 as unsigned.
        const THResult result =
            indices.empty() ? handler_->Extract(nullptr, static_cast<std::uint32_t>(-1), 0, extracting.Get())
                            : handler_->Extract(indices.data(), static_cast<std::uint32_t>(indices.size()), 0,
                                                extracting.Get());
        // An item failure is reported before the call's overall result, since it names the cause.
        if (extracting->FirstFailure != kOpOk) {
            errorText = OperationText(extracting->FirstFailure);
            // Encrypted data that does not check out is most often the wrong password.
            if (extracting->Asked &&
                (extracting->FirstFailure == kOpDataError || extracting->FirstFailure == kOpCrcError))
                errorText += " in encrypted file. Wrong password?";
            return false;
        }
        if (result != kOk) {
            // Otherwise the callback's write error, when there is one, explains the failed result.
            errorText = !extracting->WriteError.empty()
                            ? extracting->WriteError
                            : "Extraction failed: error " + std::to_string(result);
            return false;
        }
        return true;
    }

    ~TOpenArchive()
    {
        // Closes only after a successful open; the members are then released with the handler
        // before the library.
        if (opened_)
            handler_->Close();
    }

    std::vector<TItem> Items;

private:
    // True only for a set boolean property; an absent or differently typed value gives false.
    bool Flag(std::uint32_t index, TPropId id)
    {
        TPropVariant value;
        const bool set =
            handler_->GetProperty(index, id, &value) == kOk && value.vt == kVtBool && value.boolVal != 0;
        library_.Clear(value);
        return set;
    }

    TSevenZipLibrary library_;
    TRef<IInArchive7> handler_;
    std::wstring password_;
    bool opened_ = false;
};

// An item name as the archive spells it: '\' between components.
std::string ItemKey(const std::string& name)
{
    std::string key = name;
    std::replace(key.begin(), key.end(), '/', '\\');
    return key;
}

// FILETIME values compared as date-time values, to the millisecond.
bool SameTime(std::uint64_t a, std::uint64_t b)
{
    // FILETIME counts 100 ns steps, so 10000 of them make a millisecond: 10000 and 19999 compare
    // equal, 19999 and 20000 do not.
    return a / 10000 == b / 10000;
}

} // namespace

bool IsContainedArchivePath(const std::wstring& path)
{
    // An empty path fails, as does any ':' anywhere. A leading separator also fails, as a rooted
    // path.
    if (path.empty() || path.find(L':') != std::wstring::npos)
        return false;
    if (path[0] == L'\\' || path[0] == L'/')
        return false;
    size_t start = 0;
    // Each component between separators is compared with ".." exactly: "a\..\b" fails, "a..b"
    // passes. start <= size also visits the empty component after a trailing separator, which
    // passes.
    while (start <= path.size()) {
        size_t end = path.find_first_of(L"\\/", start);
        if (end == std::wstring::npos)
            end = path.size();
        if (path.compare(start, end - start, L"..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

bool HasSevenZipSignature(const std::string& file)
{
    TArchiveFile in;
    unsigned char head[sizeof kSignature] = {};
    std::uint32_t done = 0;
    // The file must open, give six bytes and match them all; a shorter file fails.
    return in.OpenRead(file) && in.Read(head, sizeof head, done) && done == sizeof head &&
           std::memcmp(head, kSignature, sizeof head) == 0;
}

TSevenZipClass::TSevenZipClass(TAppConfig& config, IAppEnvironment& files) : config_(config), files_(files) {}

bool TSevenZipClass::Extract(const std::string& archive, const std::string& destFolder,
                             const std::vector<std::string>& itemNames, const std::string& password,
                             std::string& errorText)
{
    errorText.clear();
    // The signature is checked before the library is verified or loaded.
    if (!HasSevenZipSignature(archive)) {
        errorText = "Can not open the file as archive: " + archive;
        return false;
    }
    // The library runs inside this process: a changed copy never loads.
    const std::string library = config_.BinDir + "7za.dll";
    if (!config_.VerifyFile(library)) {
        errorText = kFileVerifyError;
        return false;
    }
    TOpenArchive opened;
    if (!opened.Open(library, archive, password, errorText))
        return false;

    std::vector<std::uint32_t> indices;
    // Names match item paths ignoring case, after '/' becomes '\'. Each name takes its first
    // matching item, and names without a match are dropped without error.
    if (!itemNames.empty()) {
        for (const std::string& name : itemNames) {
            const std::string key = ItemKey(name);
            for (std::uint32_t i = 0; i < opened.Items.size(); ++i) {
                if (SameText(opened.Items[i].Path, key)) {
                    indices.push_back(i);
                    break;
                }
            }
        }
        // When no name matches, nothing is extracted and the call succeeds.
        if (indices.empty())
            return true;
        // The library is handed ascending indexes; duplicates from names that reach the same item
        // are removed.
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    }
    const std::string folder = IncludeTrailingDelimiter(destFolder);
    // The destination is created before extraction, since TFolderMaker only creates folders below
    // it.
    if (!files_.ForceFolder(folder)) {
        errorText = "Can not create the folder " + folder;
        return false;
    }
    return opened.Extract(indices, folder, errorText);
}

bool TSevenZipClass::ExtractAll(const std::string& archive, const std::string& folder,
                                const std::string& password, std::string& errorText)
{
    return Extract(archive, folder, {}, password, errorText);
}

bool TSevenZipClass::Verified(const std::string& archive)
{
    if (config_.VerifyFile(archive))
        return true;
    LastError = kFileVerifyError;
    return false;
}

bool TSevenZipClass::Run(const std::string& archive, const std::string& folder,
                         const std::vector<std::string>& names)
{
    LastError.clear();
    if (!Verified(archive))
        return false;
    // The configured archive password is used, and errors go to LastError.
    return Extract(archive, folder, names, config_.Services.ArchivePassword, LastError);
}

bool TSevenZipClass::ExtractUD()
{
    return Run(config_.FileDir + "UD.7z", config_.TempDir, {});
}

bool TSevenZipClass::ExtractBoot()
{
    return Run(config_.FileDir + "Boot.7z", config_.TempDir, {});
}

bool TSevenZipClass::ExtractOther()
{
    return Run(config_.FileDir + "Other.7z", config_.OtherDir, {});
}

bool TSevenZipClass::ExtractDefaults(const std::string& folder)
{
    std::vector<std::string> names;
    // Items land under their archive paths in folder, for example IVLT\IVLT\Desk.jpg; the working
    // names are not applied here.
    for (const TDefaultItem& item : kDefaults)
        names.push_back(item.ArchiveName);
    return Run(config_.FileDir + "UD.7z", folder, names);
}

bool TSevenZipClass::ExtractSelectedImages(const std::vector<std::string>& imageNames)
{
    LastError.clear();
    // With no names, the call succeeds without verifying or opening the archive.
    if (imageNames.empty())
        return true;
    std::vector<std::string> names;
    for (const std::string& image : imageNames)
        names.push_back("IVLT\\IVLT\\IMGS\\" + image);
    return Run(config_.FileDir + "UD.7z", config_.TempDir, names);
}

bool TSevenZipClass::DefaultsIntact()
{
    LastError.clear();
    // False means the working copies should be refreshed from the defaults.
    const std::string archive = config_.FileDir + "UD.7z";
    if (!Verified(archive))
        return false;
    if (!HasSevenZipSignature(archive)) {
        LastError = kFileVerifyError;
        return false;
    }
    // An archive that passed its check but cannot be read (the library damaged,
    // the password setting changed) leaves the copies standing: a refresh would
    // clear the user's personalisation and then fail to extract the defaults.
    const std::string library = config_.BinDir + "7za.dll";
    if (!config_.VerifyFile(library)) {
        LastError = kFileVerifyError;
        // LastError reports the failed check even though the copies are kept.
        return true;
    }
    TOpenArchive opened;
    // An archive that cannot be opened also keeps the copies, with the reason in LastError.
    if (!opened.Open(library, archive, config_.Services.ArchivePassword, LastError))
        return true;
    for (const TDefaultItem& item : kDefaults) {
        const std::string copy = config_.AppDataDir + item.WorkingName;
        // MYSET and MENU.LST only need to exist; every other copy must match its entry's size and,
        // to the millisecond, its time.
        const bool existenceOnly =
            std::string_view(item.WorkingName) == "MYSET" || std::string_view(item.WorkingName) == "MENU.LST";
        // Every archive entry with the item's path is compared; a default that the archive lacks
        // is not checked.
        for (const TItem& entry : opened.Items) {
            if (!SameText(entry.Path, item.ArchiveName))
                continue;
            std::uint64_t size = 0, modified = 0;
            // A copy whose stamp cannot be read fails the check.
            if (!ArchiveFileStamp(copy, size, modified))
                return false;
            if (!existenceOnly && (size != entry.Size || !SameTime(modified, entry.Modified)))
                return false;
        }
    }
    return true;
}
