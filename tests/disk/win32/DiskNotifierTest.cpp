/*
 * Tests the disk notifier's hidden window by sending WM_DEVICECHANGE to it with SendMessageW. The
 * message is handled synchronously on the test thread, so the slot log can be checked straight
 * after. Volume notices fire letter slots, and device-interface notices fire device slots that
 * receive the notifier itself. An exception thrown from a slot goes to OnException and does not
 * leave the window procedure. The window lives only as long as the notifier object does.
 */
#include "disk/win32/DiskNotifier.h"

#include <windows.h>

#include <dbt.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

constexpr DWORD Bit(char letter)
{
    // Bit 0 stands for A, the layout of dbcv_unitmask; for example 'E' gives 1 << 4 = 0x10.
    return DWORD{1} << (letter - 'A');
}

// Records every slot the notifier fires, in order.
struct TSlotLog {
    std::vector<std::string> Calls;

    void Attach(TDiskNotifier& notifier)
    {
        // Each slot records a tag, so both the order and the kind of calls can be compared as
        // strings.
        notifier.OnVolumeArrival = [this](const std::string& letter) { Calls.push_back("volume+" + letter); };
        notifier.OnVolumeRemoval = [this](const std::string& letter) { Calls.push_back("volume-" + letter); };
        // Comparing addresses checks that the notifier passes itself to the device slots.
        notifier.OnDeviceArrival = [this, &notifier](TDiskNotifier& from) {
            Calls.push_back(&from == &notifier ? "device+" : "device+ from another notifier");
        };
        notifier.OnDeviceRemoval = [this, &notifier](TDiskNotifier& from) {
            Calls.push_back(&from == &notifier ? "device-" : "device- from another notifier");
        };
    }
};

// The broadcast lives on the stack; this works only because SendMessageW returns after the window
// has handled it.
void SendVolume(HWND window, WPARAM event, DWORD mask, WORD flags)
{
    DEV_BROADCAST_VOLUME volume{};
    volume.dbcv_size = sizeof volume;
    volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    volume.dbcv_unitmask = mask;
    volume.dbcv_flags = flags;
    SendMessageW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&volume));
}

void SendInterface(HWND window, WPARAM event)
{
    DEV_BROADCAST_DEVICEINTERFACE_W device{};
    device.dbcc_size = sizeof device;
    device.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    SendMessageW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&device));
}

// Stops the enumeration by returning FALSE on a match and marks the find with ERROR_SUCCESS; if
// nothing matches, the error set before the enumeration stays.
BOOL CALLBACK FindWindowProc(HWND window, LPARAM target)
{
    if (window == reinterpret_cast<HWND>(target)) {
        SetLastError(ERROR_SUCCESS);
        return FALSE;
    }
    return TRUE;
}

TEST(DiskNotifier, IsAHiddenTopLevelWindow)
{
    TDiskNotifier notifier;
    const HWND window = notifier.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    // A desktop parent shows an ordinary top-level window, not a message-only one.
    EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());
    // Message-only windows are not enumerated with the top-level ones, and
    // only top-level windows receive the volume broadcasts.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EnumThreadWindows(GetCurrentThreadId(), FindWindowProc, reinterpret_cast<LPARAM>(window));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS))
        << "not among the thread's top-level windows";
}

TEST(DiskNotifier, FiresTheSlotOfEachNotice)
{
    TDiskNotifier notifier;
    TSlotLog log;
    log.Attach(notifier);
    const HWND window = notifier.Window();

    // A mask with both E and F is expected to produce a single volume+F, not one slot per letter.
    SendVolume(window, DBT_DEVICEARRIVAL, Bit('E') | Bit('F'), 0);
    SendVolume(window, DBT_DEVICEREMOVECOMPLETE, Bit('G'), 0);
    // Media notices, for arrival and removal alike, are expected to fire no slot.
    SendVolume(window, DBT_DEVICEARRIVAL, Bit('D'), DBTF_MEDIA);        // a CD inserted
    SendVolume(window, DBT_DEVICEREMOVECOMPLETE, Bit('D'), DBTF_MEDIA); // and taken out
    // A query-remove is neither an arrival nor a completed removal, so no slot fires.
    SendVolume(window, DBT_DEVICEQUERYREMOVE, Bit('H'), 0);
    SendInterface(window, DBT_DEVICEARRIVAL);
    // Only an interface arrival and a completed removal reach the device slots; a pending removal
    // does not.
    SendInterface(window, DBT_DEVICEREMOVEPENDING);
    SendInterface(window, DBT_DEVICEREMOVECOMPLETE);
    // DBT_DEVNODES_CHANGED has no broadcast header, and an arrival with a null lParam must fire
    // nothing and must not crash.
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);

    EXPECT_EQ(log.Calls, (std::vector<std::string>{"volume+F", "volume-G", "device+", "device-"}));
}

TEST(DiskNotifier, SlotExceptionIsReportedNotThrown)
{
    TDiskNotifier notifier;
    std::vector<std::string> reported;
    // A std::exception arrives as its what() text, and anything else arrives as "unknown
    // exception".
    notifier.OnException = [&](const std::string& what) { reported.push_back(what); };
    notifier.OnDeviceArrival = [](TDiskNotifier&) { throw std::runtime_error("slot failed"); };
    notifier.OnVolumeRemoval = [](const std::string&) { throw 42; };

    SendInterface(notifier.Window(), DBT_DEVICEARRIVAL);
    SendVolume(notifier.Window(), DBT_DEVICEREMOVECOMPLETE, Bit('K'), 0);
    EXPECT_EQ(reported, (std::vector<std::string>{"slot failed", "unknown exception"}));

    // Without a handler the exception still stops at the window procedure.
    notifier.OnException = nullptr;
    // Passes if the process survives: a throw with no handler set must still be contained.
    SendInterface(notifier.Window(), DBT_DEVICEARRIVAL);
}

TEST(DiskNotifier, WindowGoesWithTheNotifier)
{
    HWND window = nullptr;
    {
        TDiskNotifier notifier;
        window = notifier.Window();
        ASSERT_TRUE(IsWindow(window));
    }
    // Destroying the notifier destroys its window as well.
    EXPECT_FALSE(IsWindow(window));
}

} // namespace
