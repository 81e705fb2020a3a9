#include "platform/win32/GdiPlus.h"
#include "ui/Veltra.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    TGdiPlusSession gdiplus;
    TVeltra mainForm(instance);
    if (!mainForm.Create())
        return 1;
    mainForm.Show(showCommand);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
