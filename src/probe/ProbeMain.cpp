#include <windows.h>

// VeltraProbe has no window and reads no command line; whatever happens, it
// ends with exit code 0 and leaves its answer only in the shared record.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return 0;
}
