# DLLs a program needs only after its window shows are loaded at their first
# call instead of at process start. For each DLL a delay-load import library is
# made from the toolchain's own import library and put first on the program's
# library path, so "-l<dll>" finds it there. Functions Windows XP lacks are left
# out of it: calling one fails the link instead of the program on XP (the import
# check does not see delay-loaded functions).

include(${CMAKE_CURRENT_LIST_DIR}/XpLimits.cmake)

function(veltra_make_delay_library dll output)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=lib${dll}.a
                    OUTPUT_VARIABLE import OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT EXISTS "${import}")
        message(FATAL_ERROR "no import library for ${dll}")
    endif()
    execute_process(COMMAND ${CMAKE_NM} ${import} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${CMAKE_NM} failed on ${import}")
    endif()
    # 32-bit names carry a leading underscore and, for stdcall, "@bytes"; dlltool
    # takes them without the underscore and imports them without the "@bytes".
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(prefix "_")
        set(machine i386)
        set(kill_at --kill-at)
    else()
        set(prefix "")
        set(machine i386:x86-64)
        set(kill_at "")
    endif()
    # Functions only: a function has its call thunk next to its import pointer,
    # data has the pointer alone.
    string(REPLACE "\n" ";" lines "${dump}")
    set(thunks "")
    set(pointers "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[0-9a-f]+ T ${prefix}([A-Za-z_][A-Za-z0-9_@]*)$")
            list(APPEND thunks "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^[0-9a-f]+ I __imp_${prefix}([A-Za-z_][A-Za-z0-9_@]*)$")
            list(APPEND pointers "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(def "LIBRARY ${dll}.dll\nEXPORTS\n")
    foreach(name IN LISTS pointers)
        string(REGEX REPLACE "@[0-9]+$" "" plain "${name}")
        if(name IN_LIST thunks AND NOT plain IN_LIST VELTRA_VISTA_ONLY)
            string(APPEND def "${name}\n")
        endif()
    endforeach()
    get_filename_component(dir ${output} DIRECTORY)
    file(WRITE ${dir}/${dll}.def "${def}")
    execute_process(COMMAND ${CMAKE_DLLTOOL} -m ${machine} ${kill_at} --input-def ${dir}/${dll}.def
                            --output-delaylib ${output} --dllname ${dll}.dll
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${CMAKE_DLLTOOL} failed for ${dll}")
    endif()
endfunction()

function(veltra_delay_load target)
    set(dir ${CMAKE_BINARY_DIR}/delayload)
    file(MAKE_DIRECTORY ${dir})
    foreach(dll IN LISTS ARGN)
        set(lib ${dir}/lib${dll}.a)
        if(NOT EXISTS ${lib} OR ${CMAKE_CURRENT_FUNCTION_LIST_FILE} IS_NEWER_THAN ${lib}
           OR ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/XpLimits.cmake IS_NEWER_THAN ${lib})
            veltra_make_delay_library(${dll} ${lib})
        endif()
    endforeach()
    target_link_directories(${target} BEFORE PRIVATE ${dir})
endfunction()
