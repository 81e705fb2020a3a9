/*
 * Ends any waiting standard dialog of the main window, then shows the text through MessageBoxW.
 */
#include "ui/WindowMessage.h"

#include "platform/win32/WinText.h"

int ShowWindowMessage(HWND mainWindow, HWND owner, const std::string& text, UINT flags,
                      const std::string& caption)
{
    if (mainWindow) {
        // GetLastActivePopup yields mainWindow itself when no pop-up is active, so that case is
        // skipped.
        HWND popup = GetLastActivePopup(mainWindow);
        wchar_t className[16] = {};
        if (popup && popup != mainWindow && GetClassNameW(popup, className, 16) &&
            lstrcmpW(className, L"#32770") == 0)
            EndDialog(popup, IDNO);
    }
    return MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(), flags);
}
