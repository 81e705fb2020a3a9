/*
 * Helpers the page views share: button pictures, drop-down lists, enabling a page's controls, and
 * questions in a message box the page owns. AskOnPage turns the page's button and icon choice into
 * message-box flags, shows the box through the main window, and maps the box's return code back to
 * a page answer.
 */
#include "ui/PageControls.h"

#include "platform/win32/WinText.h"
#include "res/ResourceIds.h"
#include "ui/WindowMessage.h"

namespace {

// EnumChildWindows callback: returning TRUE keeps the walk going over every descendant, not just
// the direct children.
BOOL CALLBACK EnableChild(HWND window, LPARAM enabled)
{
    EnableWindow(window, static_cast<BOOL>(enabled));
    return TRUE;
}

} // namespace

void SetButtonPictures(TImageButton& button)
{
    button.PngNormal = LoadPicture(IDP_BUTTON_NORMAL);
    button.PngOver = LoadPicture(IDP_BUTTON_OVER);
    button.PngClick = LoadPicture(IDP_BUTTON_CLICK);
    button.PngDisable = LoadPicture(IDP_BUTTON_DISABLE);
    button.Stretch = true;
}

void FillList(HWND list, const std::vector<std::string>& items, int selected)
{
    // Clearing first makes each fill replace the items rather than add to them.
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items)
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void EnablePageControls(HWND page, bool enabled)
{
    EnumChildWindows(page, EnableChild, enabled);
}

TPageAnswer AskOnPage(HWND page, const std::string& text, const std::string& caption, TPageButtons buttons,
                      TPageIcon icon, bool cancelDefault)
{
    UINT flags = 0;
    switch (buttons) {
    case TPageButtons::Ok:
        flags = MB_OK;
        break;
    case TPageButtons::OkCancel:
        // cancelDefault makes the last button the default: the second of two, the third of three.
        flags = MB_OKCANCEL | (cancelDefault ? MB_DEFBUTTON2 : 0);
        break;
    case TPageButtons::YesNoCancel:
        flags = MB_YESNOCANCEL | (cancelDefault ? MB_DEFBUTTON3 : 0);
        break;
    }
    switch (icon) {
    case TPageIcon::Information:
        flags |= MB_ICONINFORMATION;
        break;
    case TPageIcon::Question:
        flags |= MB_ICONQUESTION;
        break;
    case TPageIcon::Error:
        flags |= MB_ICONERROR;
        break;
    }
    // The top-level window shows the box, with the page as its owner.
    switch (ShowWindowMessage(GetAncestor(page, GA_ROOT), page, text, flags, caption)) {
    case IDOK:
        return TPageAnswer::Ok;
    case IDYES:
        return TPageAnswer::Yes;
    case IDNO:
        return TPageAnswer::No;
    // Any other code, IDCANCEL or a box closed without a choice, counts as Cancel.
    default:
        return TPageAnswer::Cancel;
    }
}
