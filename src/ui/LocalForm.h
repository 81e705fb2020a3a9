#pragma once

#include "platform/win32/GdiHandles.h"
#include "ui/ContainerForm.h"
#include "ui/controls/BusySpinner.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/ImageEdit.h"
#include "ui/controls/ImageRadioButton.h"
#include "ui/controls/SkinLabel.h"
#include "ui/logic/LocalPresenter.h"

#include <string>

// The local-mode page: the partition, the start method with its hot key, the
// wait time, password and title of the boot entry, the install, uninstall and
// personalisation buttons and the progress line. Its decisions are the
// presenter's; it draws and forwards.
class TLocalForm : public TContainerForm, private ILocalPageView {
public:
    TLocalForm() : presenter_(*this) {}

    // Creates the page (hidden, filling host) with its controls.
    bool Create(HWND host, const std::string& caption);
    TLocalPresenter& Presenter() { return presenter_; }

    HWND cbbPartition = nullptr, cbbHotkey = nullptr, cbbWaitTime = nullptr;
    TImageRadioButton rbMenu, rbHotkey;
    TImageEdit edtPassword, edtMenuName;
    TImageButton btnInstall, btnUninstall, btnCustom;
    TSkinLabel lblPartition, lblBootMethod, lblWaitTime, lblSeconds, lblPassword, lblMenuName, lblStatus;
    TBusySpinner imgScanning;

    static constexpr const wchar_t* kWindowClass = L"TLocalForm";

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HWND CreateList(int id, int x, int y, int width, bool editable);
    bool CreateEdit(TImageEdit& edit, int x, int y, int width);

    // ILocalPageView
    TPageAnswer Ask(const std::string& text, const std::string& caption, TPageButtons buttons, TPageIcon icon,
                    bool cancelDefault) override;
    std::string Caption() override { return TContainerForm::Caption(); }
    void ShowPartitions(const std::vector<std::string>& items, int selected) override;
    void SetPartitionIndex(int index) override;
    void SetPartitionListEnabled(bool enabled) override { EnableWindow(cbbPartition, enabled); }
    void SetBootMethod(bool hotkey) override;
    void SetHotkeyListEnabled(bool enabled) override { EnableWindow(cbbHotkey, enabled); }
    void SetPasswordEnabled(bool enabled) override { edtPassword.SetEnabled(enabled); }
    void SetUefiLook(bool uefi) override;
    void SetUninstallEnabled(bool enabled) override { btnUninstall.SetEnabled(enabled); }
    void SetPageEnabled(bool enabled) override;
    void Focus(TLocalInput input) override;
    std::string WaitTimeText() override;
    std::string PasswordText() override { return edtPassword.Text(); }
    std::string HotkeyText() override;
    std::string MenuNameText() override { return edtMenuName.Text(); }
    void SetMenuNameText(const std::string& text) override { edtMenuName.SetText(text); }
    std::string MenuNameHint() override { return menuNameHint_; }
    void SetCustomEnabled(bool enabled) override { btnCustom.SetEnabled(enabled); }
    void SetStatusText(const std::string& text) override { lblStatus.SetText(text); }
    void SetBusyVisible(bool visible) override;
    void SetStartingCursor(bool starting) override;
    void BringMainWindowBack() override;

    TLocalPresenter presenter_;
    TGdiObject<HFONT> listFont_;
    std::string menuNameHint_; // the page sets no hint for the title box
    bool starting_ = false;    // the application-start cursor shows over the page
};
