#pragma once

#include <cstdint>
#include <string>

// The WIM library's entry points that the imaging layer calls, as a seam: on
// Windows the loaded wimgapi.dll, in tests a fake over real WIM files.

#if defined(_WIN32) && !defined(_WIN64)
#define VELTRA_WIMAPI __stdcall
#else
#define VELTRA_WIMAPI
#endif

using TWimHandle = void*;

// Message callback: (message, wParam, lParam, user data) -> 0, or kWimMsgAbortImage to abort.
// Path messages carry a NUL-terminated UTF-16 path in wParam; WIM_MSG_PROCESS
// carries in lParam a pointer to a 32-bit Boolean the callback sets to 0 to skip the file.
using TWimMessageCallback = std::uint32_t(VELTRA_WIMAPI*)(std::uint32_t message, std::uintptr_t wParam,
                                                          std::intptr_t lParam, void* user);

inline constexpr std::uint32_t kWimGenericRead = 0x80000000u;
inline constexpr std::uint32_t kWimGenericWrite = 0x40000000u;
// Bit 29 of access or flags: the file may hold LZMS (solid) resources.
inline constexpr std::uint32_t kWimFlagSolid = 0x20000000u;

inline constexpr std::uint32_t kWimCreateAlways = 2;
inline constexpr std::uint32_t kWimOpenExisting = 3;
inline constexpr std::uint32_t kWimOpenAlways = 4;
inline constexpr std::uint32_t kWimCompressLzms = 3;

inline constexpr std::uint32_t kWimMsgText = 0x9477;
inline constexpr std::uint32_t kWimMsgProgress = 0x9478;
inline constexpr std::uint32_t kWimMsgProcess = 0x9479;
inline constexpr std::uint32_t kWimMsgSetRange = 0x947B;
inline constexpr std::uint32_t kWimMsgError = 0x947F;
inline constexpr std::uint32_t kWimMsgRetry = 0x9481;
inline constexpr std::uint32_t kWimMsgFileInfo = 0x9483;
inline constexpr std::uint32_t kWimMsgInfo = 0x9484;
inline constexpr std::uint32_t kWimMsgWarning = 0x9485;
inline constexpr std::uint32_t kWimMsgSuccess = 0;
inline constexpr std::uint32_t kWimMsgAbortImage = 0xFFFFFFFFu;
inline constexpr std::uint32_t kWimInvalidCallback = 0xFFFFFFFFu;

inline constexpr std::uint32_t kWimErrorBadFormat = 11;
inline constexpr std::uint32_t kWimErrorInvalidData = 13;
inline constexpr std::uint32_t kWimErrorRequestAborted = 1235;

class IWimgapi {
public:
    virtual ~IWimgapi() = default;

    // Paths are UTF-8. Failures leave their code in LastError().
    virtual TWimHandle Create(const std::string& path, std::uint32_t access, std::uint32_t disposition,
                              std::uint32_t flags, std::uint32_t compression,
                              std::uint32_t* creationResult) = 0;
    virtual bool Close(TWimHandle handle) = 0;
    virtual bool SetTemporaryPath(TWimHandle handle, const std::string& path) = 0;
    virtual std::uint32_t GetImageCount(TWimHandle handle) = 0;
    // The XML block as the library hands it over (with its byte-order mark).
    virtual bool GetImageInformation(TWimHandle handle, std::u16string& xml) = 0;
    // kWimInvalidCallback on failure. A null handle registers for every operation of the thread.
    virtual std::uint32_t RegisterMessageCallback(TWimHandle handle, TWimMessageCallback callback,
                                                  void* user) = 0;
    virtual bool UnregisterMessageCallback(TWimHandle handle, TWimMessageCallback callback) = 0;
    virtual bool MountImage(const std::string& mountPath, const std::string& wimPath, std::uint32_t index,
                            const std::string& tempPath) = 0;
    virtual bool UnmountImage(const std::string& mountPath, const std::string& wimPath, std::uint32_t index,
                              bool commit) = 0;
    virtual std::uint32_t LastError() = 0;
};
