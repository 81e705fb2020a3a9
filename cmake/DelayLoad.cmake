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
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        veltra_keep_float_arguments(${output})
    endif()
endfunction()

# On x64 the first call of a delay-loaded function passes through dlltool's
# __tailMerge_ stub, which keeps rcx, rdx, r8 and r9 across the loader helper but
# not xmm0 to xmm3: a double or float argument (VariantTimeToSystemTime, the GDI+
# calls taking REAL) reached the function as whatever the helper left there. The
# stub is renamed away and replaced by one that keeps all eight argument registers.
function(veltra_keep_float_arguments library)
    execute_process(COMMAND ${CMAKE_NM} ${library} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT symbols MATCHES " T (__tailMerge_[A-Za-z0-9_]+)")
        message(FATAL_ERROR "no delay-load stub in ${library}")
    endif()
    set(merge ${CMAKE_MATCH_1})
    if(NOT symbols MATCHES " [DR] (__DELAY_IMPORT_DESCRIPTOR_[A-Za-z0-9_]+)")
        message(FATAL_ERROR "no delay-load descriptor in ${library}")
    endif()
    set(descriptor ${CMAKE_MATCH_1})
    execute_process(COMMAND ${CMAKE_AR} t ${library} OUTPUT_VARIABLE members)
    if(NOT members MATCHES "([^\n]*_h\\.o)\n")
        message(FATAL_ERROR "no delay-load head object in ${library}")
    endif()
    set(head ${CMAKE_MATCH_1})
    get_filename_component(name ${library} NAME_WE)
    set(work ${CMAKE_BINARY_DIR}/delayload/${name}.stub)
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work})
    file(WRITE ${work}/merge.s "\
    .text
    .globl ${merge}
    .p2align 4
    .seh_proc ${merge}
${merge}:
    sub $0x88, %rsp
    .seh_stackalloc 0x88
    .seh_endprologue
    mov %rcx, 0x60(%rsp)
    mov %rdx, 0x68(%rsp)
    mov %r8, 0x70(%rsp)
    mov %r9, 0x78(%rsp)
    movdqa %xmm0, 0x20(%rsp)
    movdqa %xmm1, 0x30(%rsp)
    movdqa %xmm2, 0x40(%rsp)
    movdqa %xmm3, 0x50(%rsp)
    mov %rax, %rdx
    lea ${descriptor}(%rip), %rcx
    call __delayLoadHelper2
    movdqa 0x20(%rsp), %xmm0
    movdqa 0x30(%rsp), %xmm1
    movdqa 0x40(%rsp), %xmm2
    movdqa 0x50(%rsp), %xmm3
    mov 0x60(%rsp), %rcx
    mov 0x68(%rsp), %rdx
    mov 0x70(%rsp), %r8
    mov 0x78(%rsp), %r9
    add $0x88, %rsp
    jmp *%rax
    .seh_endproc
")
    execute_process(COMMAND ${CMAKE_AR} x ${library} ${head} WORKING_DIRECTORY ${work} RESULT_VARIABLE rc1)
    execute_process(COMMAND ${CMAKE_OBJCOPY} --redefine-sym ${merge}=${merge}_without_xmm ${head}
                    WORKING_DIRECTORY ${work} RESULT_VARIABLE rc2)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -c -x assembler merge.s -o ${name}_merge.o
                    WORKING_DIRECTORY ${work} RESULT_VARIABLE rc3)
    execute_process(COMMAND ${CMAKE_AR} rs ${library} ${head} ${name}_merge.o
                    WORKING_DIRECTORY ${work} RESULT_VARIABLE rc4)
    if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0 OR NOT rc3 EQUAL 0 OR NOT rc4 EQUAL 0)
        message(FATAL_ERROR "could not replace the delay-load stub of ${library}")
    endif()
    file(REMOVE_RECURSE ${work})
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
        # A library made anew (a changed stub) relinks the program.
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${lib})
    endforeach()
    target_link_directories(${target} BEFORE PRIVATE ${dir})
endfunction()
