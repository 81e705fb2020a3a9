#pragma once

#include "disk/PartitionManager.h" // TPartitionRef

#include <cstdint>
#include <string>

class TTaskThread;

// The menu title of the installs that other pages ask for.
inline constexpr const char* kLocalMenuTitle = "Veltra_WinPE";

enum TLocalBootState : std::uint8_t { lbsAbsent = 0, lbsPresent = 1, lbsDefault = 2 };

struct TLocalInstallRequest {
    TPartitionRef Partition;     // the target volume; its drive ("C:") names the local folder
    std::uint8_t BootMethod = 0; // 0 Windows boot menu, 1 hot key (MBR loader)
    std::string MenuTitle;
    std::string MenuPassword;  // empty: none
    std::string HotKey;        // "F7".."F12"; empty: none
    std::uint8_t WaitTime = 5; // 0..30
    std::uint8_t Origin = 0;   // 0 local page, 2 reinstall wizard, 4 system backup page (= Context)
    bool MakeDefault = false;
};

struct TLocalRemoveRequest {
    std::uint8_t Origin = 0; // 0 local page, 4 cancel a pending PE task
    bool FullRemoval = false;
};

// Kinds 5 and 6 and the local boot state; the worker only calls it (TWorkServices::LocalMode).
class ILocalMode {
public:
    virtual ~ILocalMode() = default;
    virtual void Install(TTaskThread& task, const TLocalInstallRequest& request) = 0; // task thread
    virtual void Remove(TTaskThread& task, const TLocalRemoveRequest& request) = 0;   // task thread
    virtual TLocalBootState BootState() = 0;                                          // kind 0
    virtual bool MbrInstalled() = 0;                                                  // kind 0
};
