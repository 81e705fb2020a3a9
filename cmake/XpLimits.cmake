# What Windows XP offers a shipped executable: the import check and the delay-load
# libraries both hold to these lists.

# DLLs present on every Windows from XP on.
set(VELTRA_SYSTEM_DLLS
    advapi32 comctl32 comdlg32 crypt32 gdi32 gdiplus imm32 iphlpapi kernel32 mpr msimg32 msvcrt netapi32
    ole32 oleaut32 psapi rpcrt4 secur32 setupapi shell32 shlwapi urlmon user32 userenv uxtheme version
    winhttp wininet winmm winspool.drv wintrust ws2_32 wtsapi32 cfgmgr32 newdev)

# Functions the toolchain or careless code pulls in that Windows XP (SP3, x86)
# does not export. Newer functions are looked up at run time instead.
set(VELTRA_VISTA_ONLY
    GetTickCount64 GetSystemTimePreciseAsFileTime
    InitializeConditionVariable SleepConditionVariableCS SleepConditionVariableSRW WakeConditionVariable
    WakeAllConditionVariable InitializeSRWLock AcquireSRWLockExclusive AcquireSRWLockShared
    ReleaseSRWLockExclusive ReleaseSRWLockShared TryAcquireSRWLockExclusive TryAcquireSRWLockShared
    InitOnceExecuteOnce InitOnceBeginInitialize InitOnceComplete InitOnceInitialize
    FlsAlloc FlsFree FlsGetValue FlsSetValue
    CreateSymbolicLinkW CreateSymbolicLinkA GetFinalPathNameByHandleW GetFinalPathNameByHandleA
    GetFileInformationByHandleEx SetFileInformationByHandle CreateEventExW CreateEventExA CreateMutexExW
    CreateSemaphoreExW CreateWaitableTimerExW GetLocaleInfoEx LCIDToLocaleName LocaleNameToLCID
    CompareStringEx LCMapStringEx GetUserDefaultLocaleName GetCurrentProcessorNumber GetThreadId
    GetProcessIdOfThread QueryFullProcessImageNameW QueryFullProcessImageNameA SetThreadStackGuarantee
    CancelIoEx CancelSynchronousIo GetQueuedCompletionStatusEx SetFileCompletionNotificationModes
    Wow64DisableWow64FsRedirection Wow64RevertWow64FsRedirection Wow64EnableWow64FsRedirection
    InterlockedCompareExchange64 GetThreadPreferredUILanguages GetUserPreferredUILanguages
    RegGetValueW RegGetValueA RegDeleteTreeW RegDeleteKeyExW RegSetKeyValueW RegLoadMUIStringW
    SHGetKnownFolderPath SHCreateItemFromParsingName TaskDialog TaskDialogIndirect
    ChangeWindowMessageFilter ChangeWindowMessageFilterEx SetProcessDPIAware IsProcessDPIAware
    AddDllDirectory SetDefaultDllDirectories RemoveDllDirectory
    _create_locale _free_locale _get_current_locale)
