#pragma once

#include "core/Ini.h" // TDateTime
#include "imaging/Wimgapi.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One image of a WIM file, as its XML block describes it. Cleared to zero
// before it is filled; fields the XML lacks or spells badly stay zero.
struct TWimImageInfo {
    std::uint32_t Index = 0; // 1-based image number
    std::string Name;        // DISPLAYNAME, else NAME, else "Image Index %d"
    std::string Description; // DISPLAYDESCRIPTION, else DESCRIPTION
    std::int64_t TotalBytes = 0;
    std::int64_t HardLinkBytes = 0;
    std::uint8_t MajorVersion = 0;
    std::uint8_t MinorVersion = 0;
    bool IsServer = false;
    bool Is64Bit = false;
    std::string DefaultLanguage;
    std::string SystemRoot;
    std::string EditionId;
    bool NotClient = false; // also true when the image has no WINDOWS element
    std::int64_t DirCount = 0;
    std::int64_t FileCount = 0;
    TDateTime LastModified; // local time; all zero when the XML has no valid time

    // The key of the record in the image list.
    std::string Key() const { return std::to_string(Index); }
};

// Why the last read refused a file.
enum TWimReadError { wreNone, wreCannotOpen, wreShort, wreNoSignature, wreBadHeader, wreBadXml };

inline constexpr std::size_t kWimHeaderSize = 248;
// Caps of our own: a larger XML block or image count is a damaged file.
inline constexpr std::uint32_t kWimMaxXmlBytes = 32u << 20;
inline constexpr std::uint32_t kWimMaxImages = 65535;

// in: offset and length inside the file, out: bytes; false when they cannot be read.
using TWimReadAt = std::function<bool(std::uint64_t offset, std::size_t length, char* bytes)>;

// The reader without a file: the header (at least kWimHeaderSize bytes of
// the file's start), the file's size and a way to read the XML block.
// Fills images only on success.
TWimReadError ReadWimImages(std::string_view header, std::uint64_t fileSize, const TWimReadAt& readAt,
                            std::vector<TWimImageInfo>& images);

// The image records of an XML block (without its byte-order mark) for images
// 1 to count; found[i] tells whether image i + 1 had an IMAGE element.
TWimReadError ParseWimXml(std::u16string_view text, std::uint32_t count, std::vector<TWimImageInfo>& images,
                          std::vector<bool>* found = nullptr);

// The signature check alone: the file opens for reading and starts with a WIM header.
bool IsWimSignatureFile(const std::string& path);

// Paths that mounting and capturing leave out: the drive's own page, hibernation
// and swap files, recycle bins, restore data and setup leftovers, with everything below them.
bool IsExcludedWimPath(std::string_view path);

class TWIMContainer;

// One image of an open container.
class TWIMImage {
public:
    TWIMImage(IWimgapi* api, TWIMContainer* container, TWimHandle wim, std::uint32_t number)
        : api_(api), Container(container), Wim(wim), Number(number)
    {
    }
    ~TWIMImage();
    TWIMImage(const TWIMImage&) = delete;
    TWIMImage& operator=(const TWIMImage&) = delete;

    std::string Name;
    std::string Description;
    TWimHandle Handle = nullptr; // a loaded image, closed with the object
    std::string Xml;
    std::uint8_t CreationTime[16] = {};
    std::uint8_t LastModificationTime[16] = {};

private:
    IWimgapi* api_;

public:
    TWIMContainer* Container;
    TWimHandle Wim;
    std::uint32_t Number; // 1-based
};

using TWIMImageList = std::vector<std::unique_ptr<TWIMImage>>;

// (container, message, abort flag to set, lParam, wParam)
using TWimMessageHandler =
    std::function<void(TWIMContainer&, std::uint32_t, bool&, std::intptr_t, std::uintptr_t)>;

// An open WIM file through the library, with its image list. Failures are
// false with a text in LastError; nothing here throws.
class TWIMContainer {
public:
    explicit TWIMContainer(IWimgapi* api);
    TWIMContainer(IWimgapi* api, const std::string& path);
    ~TWIMContainer();
    TWIMContainer(const TWIMContainer&) = delete;
    TWIMContainer& operator=(const TWIMContainer&) = delete;

    // Read, write or bit 29 are kept; anything else becomes read access.
    void SetAccess(std::uint32_t flags);
    bool Open();
    bool Close();

    bool IsOpen() const { return open_; }
    TWimHandle Handle() const { return handle_; }
    std::uint32_t ImageCount() const { return imageCount_; }
    const TWIMImageList& Images() const { return images_; }
    const std::vector<std::string>& Names() const { return names_; }
    const std::string& Xml() const { return xml_; }

    // The library's callback; user is the container.
    static std::uint32_t VELTRA_WIMAPI MessageCallback(std::uint32_t message, std::uintptr_t wParam,
                                                       std::intptr_t lParam, void* user);

    std::string FilePath;
    std::string TempFolder; // the system's temporary folder
    std::uint32_t Access = kWimGenericWrite;
    std::uint32_t Disposition = kWimOpenExisting;
    std::uint32_t Flags = 0;
    std::uint32_t Compression = 0;
    std::string LastError;
    TWimMessageHandler OnMessage;
    // Told every text that goes into LastError.
    std::function<void(const std::string&)> OnError;

private:
    bool Fail(const std::string& text);
    bool SetTemporaryPath();
    void Release();

    IWimgapi* api_;
    bool open_ = false;
    TWimHandle handle_ = nullptr;
    bool registered_ = false;
    std::uint32_t imageCount_ = 0;
    std::string xml_;
    TWIMImageList images_;
    std::vector<std::string> names_;
};

// Recognises WIM files and lists their images straight from the header and
// XML block, without any library. Safe to use from several threads: each
// read builds its own list and readers get copies. With the library it also
// mounts images, and relays the library's messages.
class TWinImagingClass {
public:
    TWinImagingClass() : TWinImagingClass(nullptr) {}
    // api null: no library; mounting fails.
    explicit TWinImagingClass(IWimgapi* api, std::string libraryPath = {});
    TWinImagingClass(const TWinImagingClass&) = delete;
    TWinImagingClass& operator=(const TWinImagingClass&) = delete;

    // Opens for reading (others may read and write) and checks the signature.
    bool IsWimFile(const std::string& path);
    // Replaces the image list with the file's; true when its XML was parsed.
    bool ReadImageList(const std::string& path);
    // The same, and out images: this read's own list, for callers on threads
    // that another read may overtake before they ask Images().
    bool ReadImageList(const std::string& path, std::vector<TWimImageInfo>& images);

    // The i-th record (0-based) of the last list read.
    std::optional<TWimImageInfo> Get(std::size_t i) const;
    std::vector<TWimImageInfo> Images() const;
    // Image count from the header of the last file read.
    int Count() const;

    // Text of the last failure, and its kind.
    std::string LastError() const;
    TWimReadError LastReadError() const;

    // Mounts image index (1-based) of the WIM into folder, which is emptied
    // first; the folder must be a full path below a root.
    bool MountImage(const std::string& wimPath, std::uint32_t index, const std::string& folder);
    bool UnmountImage(const std::string& wimPath, std::uint32_t index, bool commit,
                      const std::string& folder);

    // The library's messages for Container and for mounting.
    void OnMessage(TWIMContainer& container, std::uint32_t message, bool& abort, std::intptr_t lParam,
                   std::uintptr_t wParam);

    TWIMContainer& Container() { return container_; }
    const std::string& LibraryPath() const { return libraryPath_; }

    // (sender, message) for progress and file messages.
    std::function<void(TWinImagingClass&, std::uint32_t)> OnProgress;
    // The system's text for an error code.
    std::function<std::string(std::uint32_t)> ErrorText;
    // Where debug lines go; the system's debugger channel on Windows.
    std::function<void(const std::string&)> OnDebug;
    std::atomic<bool> AbortRequested{false};
    std::uint32_t LastMessage = 0;
    std::uintptr_t LastWParam = 0;
    std::intptr_t LastLParam = 0;
    std::uint64_t ProcessedFiles = 0;
    std::uint64_t TotalFiles = 0;

private:
    void Finish(TWimReadError error, std::vector<TWimImageInfo> images);
    void SetLastError(const std::string& text);
    bool IndexInRange(const std::string& wimPath, std::uint32_t index, std::uint32_t access);
    void Debug(const std::string& text);

    IWimgapi* api_;
    std::string libraryPath_;
    TWIMContainer container_;
    std::string lastText_; // a library failure; empty: the read error's text

    mutable std::mutex mutex_;
    std::vector<TWimImageInfo> images_;
    int count_ = 0;
    TWimReadError error_ = wreNone;
};

// English text of a read error, for logs.
const char* WimReadErrorText(TWimReadError error);
