# Windows XP guard for the shipped executables: they may import only DLLs that
# every supported Windows has, and no function that Windows XP lacks. Each
# check leaves a stamp, so a failing executable is checked again next build.

set(VELTRA_IMPORT_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CheckImports.cmake)

function(veltra_check_imports target)
    cmake_parse_arguments(arg "NO_WINDOW" "" "" ${ARGN})
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.imports-ok)
    add_custom_command(
        OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DEXE=$<TARGET_FILE:${target}>
                -DNO_WINDOW=${arg_NO_WINDOW} -DSTAMP=${stamp} -P ${VELTRA_IMPORT_CHECK_SCRIPT}
        DEPENDS ${target} ${VELTRA_IMPORT_CHECK_SCRIPT}
        COMMENT "Checking the imports of ${target} against Windows XP"
        VERBATIM)
    add_custom_target(${target}_imports ALL DEPENDS ${stamp})
endfunction()
