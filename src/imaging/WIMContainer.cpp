/*
 * Wraps the WIM library behind IWimgapi. TWIMContainer opens one WIM file, registers its static
 * MessageCallback with itself as user data, sets a temporary folder and lists the images its XML
 * names as TWIMImage objects; Close or Release undoes this. MessageCallback hands each library
 * message to the container's OnMessage, and TWinImagingClass, which owns a container, routes that
 * into its own OnMessage for file counts, debug text, the last error and the abort answer.
 * Mounting and unmounting check the folder, the file and the image index, then register the same
 * callback for the thread around the library call.
 */
#include "base/Text.h"
#include "base/Utf.h"
#include "imaging/WinImagingClass.h"
#include "platform/ThreadError.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

// Builds the path from UTF-8 through u8string, so non-ASCII names are not read in the narrow code
// page.
fs::path PathOf(const std::string& utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Empty when the system reports no temp folder; SetTemporaryPath then fails on it.
std::string SystemTempFolder()
{
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error);
    return error ? std::string() : Utf8Of(folder);
}

bool FileExists(const std::string& path)
{
    std::error_code error;
    return fs::is_regular_file(PathOf(path), error);
}

bool FolderExists(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(PathOf(path), error);
}

// A NUL-terminated UTF-16 text a message carries in wParam.
std::string MessageText(std::uintptr_t wParam)
{
    const auto* text = reinterpret_cast<const char16_t*>(wParam);
    if (!text)
        return {};
    // The library gives no length, so UTF-16 units are counted up to the NUL.
    std::size_t length = 0;
    while (text[length])
        ++length;
    return Utf16ToUtf8(std::u16string_view(text, length));
}

// Mounting empties the folder first: only a full path below a root may be used.
bool MountFolderUsable(const std::string& folder)
{
    if (folder.empty())
        return false;
    const fs::path path = PathOf(folder);
    if (!path.is_absolute())
        return false;
    // On Windows, at least one real component must follow the root: "C:\" and "C:\.\.." are
    // refused, while "C:\Mount" is accepted.
    for (const fs::path& part : path.relative_path())
        if (!part.empty() && part != "." && part != "..")
            return true;
    return false;
}

// Names matched without case right after the drive's root; MessageCallback tells the library to
// skip files under them.
constexpr const char* kExcluded[] = {
    "$windows.~bt", "$windows.~ls", "winpepge.sys", "Windows\\CSC",
    "Recycled",     "Recycler",     "$Recycle.Bin", "System Volume Information",
    "swapfile.sys", "pagefile.sys", "hiberfil.sys",
};

// Upper-case hexadecimal without prefix, used in Debug for messages with no case of their own;
// 0x9486 gives "9486".
std::string Hex(std::uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

bool IsExcludedWimPath(std::string_view path)
{
    // The drive is "X:"; a path without one is matched from its first backslash.
    std::size_t at = 0;
    if (path.size() >= 2 && path[1] == ':')
        at = 2;
    // Only rooted paths are matched: "pagefile.sys" and "C:pagefile.sys" both give false.
    if (path.size() <= at || path[at] != '\\')
        return false;
    const std::string_view rest = path.substr(at + 1);
    // Matches only at the start of the rest, so "C:\Users\pagefile.sys" is kept, while
    // "C:\Windows\CSC\a.txt" is excluded because an entry may span two components.
    for (const char* entry : kExcluded) {
        const std::string_view name(entry);
        // Whole components only: C:\Recycler2 and C:\pagefile.sys.txt are kept.
        if (rest.size() >= name.size() && SameText(rest.substr(0, name.size()), name) &&
            (rest.size() == name.size() || rest[name.size()] == '\\'))
            return true;
    }
    return false;
}

// Closes the image's own handle through the api it was given; with no handle or no api there is
// nothing to close.
TWIMImage::~TWIMImage()
{
    if (Handle && api_)
        api_->Close(Handle);
}

// The temporary folder defaults to the system's; FilePath stays empty.
TWIMContainer::TWIMContainer(IWimgapi* api) : TempFolder(SystemTempFolder()), api_(api) {}

// Opens the file when it exists and creates it otherwise; IndexInRange sets Disposition to
// kWimOpenExisting afterwards so that its check never creates a file.
TWIMContainer::TWIMContainer(IWimgapi* api, const std::string& path)
    : FilePath(path), TempFolder(SystemTempFolder()),
      Disposition(FileExists(path) ? kWimOpenAlways : kWimCreateAlways), api_(api)
{
}

TWIMContainer::~TWIMContainer()
{
    Close();
}

// Keeps the flags when read, write or solid is among them; otherwise, for 0 for example, falls
// back to read access alone.
void TWIMContainer::SetAccess(std::uint32_t flags)
{
    Access = flags & (kWimGenericRead | kWimGenericWrite | kWimFlagSolid) ? flags : kWimGenericRead;
}

// Stores the text and hands it to OnError, which TWinImagingClass uses as its last error; always
// false, so callers can return it directly.
bool TWIMContainer::Fail(const std::string& text)
{
    LastError = text;
    if (OnError)
        OnError(text);
    return false;
}

// Creates the folder when it is missing. Open calls this once after registering the callback and
// once more before each image it lists.
bool TWIMContainer::SetTemporaryPath()
{
    std::error_code error;
    if (TempFolder.empty() ||
        (!fs::is_directory(PathOf(TempFolder), error) && !fs::create_directories(PathOf(TempFolder), error)))
        return Fail("Failed to set a temporary directory for file: " + FilePath);
    if (!api_->SetTemporaryPath(handle_, TempFolder))
        return Fail("Failed to set the temporary path: " + std::to_string(api_->LastError()));
    return true;
}

// Does nothing while already open. The steps run in order: handle, callback, temporary path,
// count, XML. Each failure after Create calls Release before Fail, so neither the handle nor the
// registration stays behind.
bool TWIMContainer::Open()
{
    if (open_)
        return true;
    if (!api_)
        return Fail("The WIM library is not loaded");
    // The signature is read only when the file is meant to exist already, so creating a file never
    // reads it.
    if ((Disposition == kWimOpenExisting || Disposition == kWimOpenAlways) && !IsWimSignatureFile(FilePath))
        return Fail("Not a WIM file: " + FilePath);

    std::uint32_t flags = Flags;
    const std::size_t dot = FilePath.rfind('.');
    // An .esd file (the suffix compares without case, so "backup.ESD" counts) or LZMS compression
    // gets the solid flag from the start.
    if ((dot != std::string::npos && SameText(std::string_view(FilePath).substr(dot), ".esd")) ||
        Compression == kWimCompressLzms)
        flags |= kWimFlagSolid;
    std::uint32_t created = 0;
    // Retries at most once. A bad-format failure without the solid flag adds the flag and tries
    // again, and a second failure falls through to the error texts.
    for (;;) {
        handle_ = api_->Create(FilePath, Access, Disposition, flags, Compression, &created);
        if (handle_)
            break;
        const std::uint32_t code = api_->LastError();
        // A ".wim" may hold solid (LZMS) resources, which the library opens only when told.
        if (code == kWimErrorBadFormat && !(flags & kWimFlagSolid)) {
            flags |= kWimFlagSolid;
            continue;
        }
        if (code == kWimErrorInvalidData)
            return Fail("In Open method, failed to create file with error: The WIM file (or parts of it) is "
                        "encrypted");
        return Fail("In Open method, failed to create file with error: " + std::to_string(code));
    }
    // Keeps the flags that worked, so opening this container again starts with them.
    Flags = flags;

    // The container itself is the user data, which MessageCallback casts back.
    if (api_->RegisterMessageCallback(handle_, &TWIMContainer::MessageCallback, this) ==
        kWimInvalidCallback) {
        const std::string text =
            "Failed to register callback with error " + std::to_string(api_->LastError());
        Release();
        return Fail(text);
    }
    registered_ = true;
    if (!SetTemporaryPath()) {
        const std::string text = LastError;
        Release();
        return Fail(text);
    }
    imageCount_ = api_->GetImageCount(handle_);
    std::u16string xml;
    if (!api_->GetImageInformation(handle_, xml)) {
        const std::string text =
            "Failed to get image information with error: " + std::to_string(api_->LastError());
        Release();
        return Fail(text);
    }
    // Drops the byte-order mark the library includes. xml_ is also cut at the first NUL, while the
    // parser gets the whole text after the mark.
    if (!xml.empty() && xml.front() == u'\uFEFF')
        xml.erase(0, 1);
    xml_ = Utf16ToUtf8(xml.substr(0, xml.find(u'\0')));

    std::vector<TWimImageInfo> infos;
    std::vector<bool> found;
    names_.clear();
    images_.clear();
    // Reads at most kWimMaxImages images. Image numbers are 1-based, so infos[i - 1] is image i.
    // Images the XML did not describe are skipped, so names_ and images_ may be shorter than the
    // count. A parse error still opens the container, with no images listed.
    if (ParseWimXml(xml, std::min(imageCount_, kWimMaxImages), infos, &found) == wreNone) {
        for (std::uint32_t i = 1; i <= infos.size(); ++i) {
            if (!found[i - 1])
                continue;
            names_.push_back(infos[i - 1].Name);
            if (!SetTemporaryPath()) {
                const std::string text = LastError;
                Release();
                return Fail(text);
            }
            // Each TWIMImage shares the container's handle and keeps its own 1-based index.
            auto image = std::make_unique<TWIMImage>(api_, this, handle_, i);
            image->Name = infos[i - 1].Name;
            image->Description = infos[i - 1].Description;
            images_.push_back(std::move(image));
        }
    }
    open_ = true;
    return true;
}

// Drops the handle of a failed open; its own errors are of no use then.
void TWIMContainer::Release()
{
    // Unlike Close, leaves open_ and LastError alone; it runs only from Open, before open_ is set.
    images_.clear();
    names_.clear();
    xml_.clear();
    if (registered_)
        api_->UnregisterMessageCallback(handle_, &TWIMContainer::MessageCallback);
    registered_ = false;
    if (handle_)
        api_->Close(handle_);
    handle_ = nullptr;
    imageCount_ = 0;
}

// Returns true when not open. The lists are cleared first, and the handle is closed even after a
// failed unregister. Only the first failure is reported, the unregister one before the close one.
bool TWIMContainer::Close()
{
    if (!open_)
        return true;
    open_ = false;
    names_.clear();
    images_.clear();
    xml_.clear();
    imageCount_ = 0;
    std::string failure;
    if (handle_) {
        // The handle is closed even when the callback would not go, so nothing leaks.
        if (registered_ && !api_->UnregisterMessageCallback(handle_, &TWIMContainer::MessageCallback))
            failure = "Failed to unregister callback with error: " + std::to_string(api_->LastError());
        registered_ = false;
        if (!api_->Close(handle_) && failure.empty())
            failure = "In Close, failed to close the WIM Container with error: " +
                      std::to_string(api_->LastError());
        handle_ = nullptr;
    }
    return failure.empty() ? true : Fail(failure);
}

// Static, so the library can call it through a plain function pointer. For WIM_MSG_PROCESS it
// writes 0 into the Boolean at lParam for excluded paths, so "C:\hiberfil.sys" is skipped, and it
// does this before OnMessage sees the message. An abort set by OnMessage becomes
// kWimMsgAbortImage.
std::uint32_t VELTRA_WIMAPI TWIMContainer::MessageCallback(std::uint32_t message, std::uintptr_t wParam,
                                                           std::intptr_t lParam, void* user)
{
    auto* container = static_cast<TWIMContainer*>(user);
    if (!container)
        return kWimMsgSuccess;
    if (message == kWimMsgProcess && lParam)
        *reinterpret_cast<std::int32_t*>(lParam) = IsExcludedWimPath(MessageText(wParam)) ? 0 : 1;
    bool abort = false;
    if (container->OnMessage)
        container->OnMessage(*container, message, abort, lParam, wParam);
    return abort ? kWimMsgAbortImage : kWimMsgSuccess;
}

// Routes the member container's messages and errors into this object. ErrorText starts as
// SystemErrorText and turns codes from error messages into text.
TWinImagingClass::TWinImagingClass(IWimgapi* api, std::string libraryPath)
    : ErrorText(SystemErrorText), api_(api), libraryPath_(std::move(libraryPath)), container_(api)
{
    container_.OnMessage = [this](TWIMContainer& container, std::uint32_t message, bool& abort,
                                  std::intptr_t lParam, std::uintptr_t wParam) {
        OnMessage(container, message, abort, lParam, wParam);
    };
    container_.OnError = [this](const std::string& text) { SetLastError(text); };
}

// Every write of lastText_, including those from library messages, goes through mutex_.
void TWinImagingClass::SetLastError(const std::string& text)
{
    std::lock_guard lock(mutex_);
    lastText_ = text;
}

// OnDebug takes the text when it is set. Otherwise, on Windows, the text goes to the debugger
// output as UTF-16, and elsewhere it is dropped.
void TWinImagingClass::Debug(const std::string& text)
{
    if (OnDebug) {
        OnDebug(text);
        return;
    }
#ifdef _WIN32
    OutputDebugStringW(reinterpret_cast<const wchar_t*>(Utf8ToUtf16(text).c_str()));
#endif
}

// Only progress and process messages update LastMessage, LastWParam, LastLParam and OnProgress.
// Process messages also count files against TotalFiles, which a set-range message sets while
// resetting the count. AbortRequested is read after every message.
void TWinImagingClass::OnMessage(TWIMContainer&, std::uint32_t message, bool& abort, std::intptr_t lParam,
                                 std::uintptr_t wParam)
{
    const auto remember = [&] {
        LastMessage = message;
        LastWParam = wParam;
        LastLParam = lParam;
        if (OnProgress)
            OnProgress(*this, message);
    };
    // lParam read as an unsigned code, shown with the retry, info and warning texts.
    const std::string code = std::to_string(static_cast<std::uint32_t>(lParam));
    switch (message) {
    case kWimMsgText:
        Debug("TEXT: " + MessageText(wParam));
        break;
    case kWimMsgProgress:
        remember();
        break;
    case kWimMsgProcess:
        // One message is one file.
        ++ProcessedFiles;
        remember();
        Debug("WIM_MSG_PROCESS FILEINFO: " + MessageText(wParam));
        break;
    case kWimMsgSetRange:
        // lParam: the number of files the operation will process.
        TotalFiles = static_cast<std::uint64_t>(lParam);
        ProcessedFiles = 0;
        Debug("WIM_MSG_SETRANGE " + std::to_string(lParam));
        break;
    case kWimMsgError: {
        // With lParam 5, the text is "ERROR: ", then ErrorText(5), a blank line, the path and "
        // [err = 5]".
        const std::uint32_t error = static_cast<std::uint32_t>(lParam);
        SetLastError("ERROR: " + (ErrorText ? ErrorText(error) : std::string()) + "\r\n\r\n" +
                     MessageText(wParam) + " [err = " + std::to_string(error) + "]");
        break;
    }
    case kWimMsgRetry:
        Debug("RETRY: " + MessageText(wParam) + " [err = " + code + "]");
        break;
    case kWimMsgFileInfo:
        Debug("FILEINFO: " + MessageText(wParam));
        break;
    case kWimMsgInfo:
        Debug("INFO: " + MessageText(wParam) + " [err = " + code + "]");
        break;
    case kWimMsgWarning:
        Debug("WARNING: " + MessageText(wParam) + " [err = " + code + "]");
        break;
    default:
        // Shows wParam as a number, since for these messages it need not point to text.
        Debug(Hex(message) + ": " + std::to_string(wParam));
        break;
    }
    abort = AbortRequested.load();
}

// Index 0 and indexes past the count never reach the library. The count is the
// container's when it opens, else the file's header's.
bool TWinImagingClass::IndexInRange(const std::string& wimPath, std::uint32_t index, std::uint32_t access)
{
    if (index == 0)
        return false;
    // Opens existing files only, so the check never creates a file.
    TWIMContainer check(api_, wimPath);
    check.Disposition = kWimOpenExisting;
    check.SetAccess(access);
    if (check.Open())
        return index <= check.ImageCount();
    // When the library cannot open the file, a separate reader's image list supplies the count.
    TWinImagingClass reader;
    return reader.ReadImageList(wimPath) && index <= static_cast<std::uint32_t>(reader.Count());
}

// Checks run in order: library, folder rule, WIM file, emptying the folder, index. The mount then
// runs with the callback registered for the thread and removed right after. The error code is read
// straight after the mount, so it is the mount's own.
bool TWinImagingClass::MountImage(const std::string& wimPath, std::uint32_t index, const std::string& folder)
{
    if (!api_) {
        SetLastError("The WIM library is not loaded");
        return false;
    }
    SetLastError("");
    if (!MountFolderUsable(folder)) {
        SetLastError("Refused to mount into " + folder);
        return false;
    }
    if (!IsWimFile(wimPath))
        return false;
    std::error_code error;
    // Deletes the folder's contents, which is why MountFolderUsable refuses roots. Errors here are
    // ignored, and FolderExists decides.
    fs::remove_all(PathOf(folder), error);
    fs::create_directories(PathOf(folder), error);
    if (!FolderExists(folder)) {
        SetLastError("Cannot create the mount folder " + folder);
        return false;
    }
    if (!IndexInRange(wimPath, index, kWimGenericWrite)) {
        SetLastError("No image " + std::to_string(index) + " in " + wimPath);
        return false;
    }
    // Mounting sends its messages to the callbacks of the thread.
    const bool registered = api_->RegisterMessageCallback(nullptr, &TWIMContainer::MessageCallback,
                                                          &container_) != kWimInvalidCallback;
    // Uses the system temp folder, not the container's TempFolder.
    const bool mounted = api_->MountImage(folder, wimPath, index, SystemTempFolder());
    const std::uint32_t code = api_->LastError();
    if (registered)
        api_->UnregisterMessageCallback(nullptr, &TWIMContainer::MessageCallback);
    // A text that an error message set during the mount is kept; the bare code is used only when
    // no such text was set.
    if (!mounted && LastError().empty())
        SetLastError("Mounting failed with error " + std::to_string(code));
    return mounted;
}

// Runs the same checks as MountImage, but with read access for the index and without touching the
// folder; commit goes to the library unchanged.
bool TWinImagingClass::UnmountImage(const std::string& wimPath, std::uint32_t index, bool commit,
                                    const std::string& folder)
{
    if (!api_) {
        SetLastError("The WIM library is not loaded");
        return false;
    }
    SetLastError("");
    if (!IsWimFile(wimPath) || !FolderExists(folder))
        return false;
    if (!IndexInRange(wimPath, index, kWimGenericRead)) {
        SetLastError("No image " + std::to_string(index) + " in " + wimPath);
        return false;
    }
    const bool registered = api_->RegisterMessageCallback(nullptr, &TWIMContainer::MessageCallback,
                                                          &container_) != kWimInvalidCallback;
    const bool done = api_->UnmountImage(folder, wimPath, index, commit);
    const std::uint32_t code = api_->LastError();
    if (registered)
        api_->UnregisterMessageCallback(nullptr, &TWIMContainer::MessageCallback);
    // Unlike MountImage, the library's code replaces any text a message set.
    if (!done)
        SetLastError("Unmounting failed with error " + std::to_string(code));
    return done;
}
