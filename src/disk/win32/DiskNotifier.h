#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Tells its owner when a USB device or a volume arrives or goes. A hidden
// top-level window of the creating thread receives the system's device-change
// messages (the volume broadcasts reach top-level windows only), and is
// registered for the arrival and removal of USB device interfaces. Every slot
// runs on the creating thread, which must pump messages.
class TDiskNotifier {
public:
    TDiskNotifier();
    ~TDiskNotifier();
    TDiskNotifier(const TDiskNotifier&) = delete;
    TDiskNotifier& operator=(const TDiskNotifier&) = delete;

    // The letter is "A".."Z": the highest drive of the notice.
    std::function<void(const std::string& letter)> OnVolumeArrival;
    std::function<void(const std::string& letter)> OnVolumeRemoval;
    std::function<void(TDiskNotifier& notifier)> OnDeviceArrival;
    std::function<void(TDiskNotifier& notifier)> OnDeviceRemoval;
    // A slot's exception ends here with its text instead of unwinding through
    // the system's window procedure.
    std::function<void(const std::string& what)> OnException;

    HWND Window() const { return window_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void DeviceChange(WPARAM event, LPARAM data);
    void Report(const char* what);

    HWND window_ = nullptr;
    HDEVNOTIFY registration_ = nullptr;
};
