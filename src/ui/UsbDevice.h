#pragma once

#include "platform/win32/GdiHandles.h"
#include "ui/ContainerForm.h"
#include "ui/controls/BusySpinner.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/SkinLabel.h"
#include "ui/logic/UsbPagePresenter.h"

#include <string>

// The USB page: the stick, its mode and file system, the make, upgrade,
// reset, test and personalisation buttons, the hints and the progress line.
// Its decisions are the presenter's; it draws and forwards.
class TUSBDevice : public TContainerForm, private IUsbPageView {
public:
    TUSBDevice() : presenter_(*this) {}
    ~TUSBDevice() override;

    // Creates the page (hidden, filling host) with its controls.
    bool Create(HWND host, const std::string& caption);
    TUsbPagePresenter& Presenter() { return presenter_; }

    HWND cbbUSBDevice = nullptr, cbbUSBMode = nullptr, cbbFileSystem = nullptr;
    TImageButton btnMake, btnUpdate, btnReset, btnTest, btnCustom;
    TSkinLabel lblDevice, lblMode, lblFileSystem, lblStatus;
    TSkinLabel lblHints[5];
    TBusySpinner imgScanning;
    HMENU pmTest = nullptr;

    static constexpr const wchar_t* kWindowClass = L"TUSBDevice";
    // Commands of pmTest: kTestMenuBase + the firmware's position.
    static constexpr UINT kTestMenuBase = 1;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HWND CreateList(int id, int x, int y, int width);
    void OpenTestMenu();

    // IUsbPageView
    TPageAnswer Ask(const std::string& text, const std::string& caption, TPageButtons buttons, TPageIcon icon,
                    bool cancelDefault) override;
    std::string Caption() override { return TContainerForm::Caption(); }
    void ShowDevices(const std::vector<std::string>& items, int selected) override;
    void SetFileSystemIndex(int index) override;
    void SetPageEnabled(bool enabled) override;
    void SetCustomEnabled(bool enabled) override { btnCustom.SetEnabled(enabled); }
    void SetStatusText(const std::string& text) override { lblStatus.SetText(text); }
    void SetBusyVisible(bool visible) override;
    void SetStartingCursor(bool starting) override;
    void BringMainWindowBack() override;

    TUsbPagePresenter presenter_;
    TGdiObject<HFONT> listFont_;
    bool starting_ = false; // the application-start cursor shows over the page
    bool filling_ = false;  // the device list is being filled: its change event is off
};
