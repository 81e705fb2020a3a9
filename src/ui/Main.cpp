#include "core/AppConfig.h"
#include "platform/win32/GdiPlus.h"
#include "platform/win32/WinAppEnvironment.h"
#include "ui/Veltra.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    // The configuration exists before any window and goes after the last.
    TWinAppEnvironment environment;
    TAppConfig config(environment);
    AppConfig = &config;

    int exitCode = 0;
    {
        TGdiPlusSession gdiplus;
        TVeltra mainForm(instance);
        if (!mainForm.Create())
            exitCode = 1;
        else {
            mainForm.Show(showCommand);
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            exitCode = static_cast<int>(message.wParam);
        }
    }
    AppConfig = nullptr;
    return exitCode;
}
