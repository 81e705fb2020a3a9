#pragma once

#include "core/Ini.h" // TDateTime

#include <cstdint>
#include <functional>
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

// Recognises WIM files and lists their images straight from the header and
// XML block, without any library. Safe to use from several threads: each
// read builds its own list and readers get copies.
class TWinImagingClass {
public:
    // Opens for reading (others may read and write) and checks the signature.
    bool IsWimFile(const std::string& path);
    // Replaces the image list with the file's; true when its XML was parsed.
    bool ReadImageList(const std::string& path);

    // The i-th record (0-based) of the last list read.
    std::optional<TWimImageInfo> Get(std::size_t i) const;
    std::vector<TWimImageInfo> Images() const;
    // Image count from the header of the last file read.
    int Count() const;

    // Text of the last failure, and its kind.
    std::string LastError() const;
    TWimReadError LastReadError() const;

private:
    void Finish(TWimReadError error, std::vector<TWimImageInfo> images);

    mutable std::mutex mutex_;
    std::vector<TWimImageInfo> images_;
    int count_ = 0;
    TWimReadError error_ = wreNone;
};

// English text of a read error, for logs.
const char* WimReadErrorText(TWimReadError error);
