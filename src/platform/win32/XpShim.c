/* Windows XP has no GetTickCount64, yet the posix thread runtime of the
 * toolchain imports it. Defining the import pointer here resolves that import
 * inside the executable: the real function is used where Windows has it,
 * elsewhere a wrap-counting GetTickCount. */
#include <windows.h>

typedef ULONGLONG(WINAPI* TTickCount64)(void);

static volatile LONGLONG tickState; /* high half: wraps seen, low half: last tick */

static ULONGLONG WINAPI EmulatedTickCount64(void)
{
    for (;;) {
        const LONGLONG old = tickState;
        const DWORD lastTick = (DWORD)old;
        ULONGLONG wraps = (ULONGLONG)old >> 32;
        const DWORD now = GetTickCount();
        if (now < lastTick) {
            /* A small step back is another thread that read the clock a moment
             * earlier, not a wrap after 49.7 days. */
            if (lastTick - now < 0x80000000u)
                return ((ULONGLONG)wraps << 32) | lastTick;
            ++wraps;
        }
        const LONGLONG next = (LONGLONG)((wraps << 32) | now);
        if (__sync_bool_compare_and_swap(&tickState, old, next))
            return (ULONGLONG)next;
    }
}

static ULONGLONG WINAPI TickCount64(void)
{
    static TTickCount64 real;
    static volatile LONG resolved;
    if (!resolved) {
        real = (TTickCount64)(void (*)(void))GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount64");
        __sync_synchronize();
        resolved = 1;
    }
    return real ? real() : EmulatedTickCount64();
}

#if defined(_WIN64)
TTickCount64 __imp_GetTickCount64 = TickCount64;
#else
TTickCount64 importGetTickCount64 __asm__("__imp__GetTickCount64@0") = TickCount64;
#endif
