# cmake -DOBJDUMP=... -DEXE=... [-DNO_WINDOW=ON] -DSTAMP=... -P CheckImports.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE ${STAMP})
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${EXE}")
endif()

# DLLs present on every Windows from XP on.
set(system_dlls
    advapi32 comctl32 comdlg32 crypt32 gdi32 gdiplus imm32 iphlpapi kernel32 mpr msimg32 msvcrt netapi32
    ole32 oleaut32 psapi rpcrt4 secur32 setupapi shell32 shlwapi urlmon user32 userenv uxtheme version
    winhttp wininet winmm winspool.drv wintrust ws2_32 wtsapi32 cfgmgr32 newdev)

# Functions the toolchain or careless code pulls in that Windows XP (SP3, x86)
# does not export. Newer functions are looked up at run time instead.
set(vista_only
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

string(REPLACE "\n" ";" lines "${dump}")
set(dll "")
set(errors "")
set(imports_window FALSE)
foreach(line IN LISTS lines)
    if(line MATCHES "^\tDLL Name: (.+)$")
        string(TOLOWER "${CMAKE_MATCH_1}" dll)
        string(REGEX REPLACE "\\.dll$" "" base "${dll}")
        if(NOT base IN_LIST system_dlls AND NOT dll IN_LIST system_dlls)
            string(APPEND errors "  imports ${dll}, which is not a system DLL\n")
        endif()
    elseif(dll AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+ +([A-Za-z_][A-Za-z0-9_@]*)$")
        set(fn "${CMAKE_MATCH_1}")
        if(fn IN_LIST vista_only)
            string(APPEND errors "  imports ${fn} from ${dll}, which Windows XP lacks\n")
        endif()
        # Windows XP's msvcrt.dll has none of the bounds-checked _s functions.
        if(dll STREQUAL "msvcrt.dll" AND fn MATCHES "[a-z0-9]_s$")
            string(APPEND errors "  imports ${fn} from msvcrt.dll, which Windows XP's msvcrt lacks\n")
        endif()
        if(fn MATCHES "^CreateWindowEx[AW]$")
            set(imports_window TRUE)
        endif()
    elseif(line MATCHES "^\t *$" OR line MATCHES "^[A-Z]")
        if(NOT line MATCHES "^\tvma:")
            set(dll "")
        endif()
    endif()
endforeach()

if(NO_WINDOW AND imports_window)
    string(APPEND errors "  creates windows, but this program must have none\n")
endif()
if(dump MATCHES "Subsystem[\t ]+0+3[\t ]")
    string(APPEND errors "  is a console program; it must open no console window\n")
endif()

if(errors)
    message(FATAL_ERROR "${EXE}:\n${errors}")
endif()
file(TOUCH ${STAMP})
