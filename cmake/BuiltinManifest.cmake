# The fingerprints of the component files this build ships, compiled into the
# program as its built-in manifest entries. They are computed by the same
# fingerprint code as the program's, run natively (veltra-filehash).
#
# veltra_builtin_manifest(TARGET OUTPUT FUNCTION NAME PATH [NAME PATH ...])
# FUNCTION is the name of the generated function (declared in core/BuiltinManifest.h).
# A PATH may be a generator expression ($<TARGET_FILE:...>); the target then is a
# dependency of TARGET.
function(veltra_builtin_manifest target output function)
    set(pairs ${ARGN})
    if(CMAKE_CROSSCOMPILING)
        if(NOT EXISTS "${VELTRA_HOST_TOOLS}/veltra-filehash")
            message(FATAL_ERROR "VELTRA_HOST_TOOLS must point at a host build with veltra-filehash "
                                "(./dev builds the host preset first)")
        endif()
        set(tool "${VELTRA_HOST_TOOLS}/veltra-filehash")
        set(tool_dependency "${tool}")
    else()
        set(tool $<TARGET_FILE:veltra-filehash>)
        set(tool_dependency veltra-filehash)
    endif()
    set(files "")
    list(LENGTH pairs count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 1 ${last} 2)
        list(GET pairs ${i} file)
        list(APPEND files ${file})
        if(file MATCHES "^\\$<TARGET_FILE:([^>]+)>$")
            add_dependencies(${target} ${CMAKE_MATCH_1})
        endif()
    endforeach()
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DTOOL=${tool} -DOUTPUT=${output} -DFUNCTION=${function} "-DPAIRS=${pairs}"
                -P ${VELTRA_BUILTIN_MANIFEST_SCRIPT}
        DEPENDS ${files} ${tool_dependency} ${VELTRA_BUILTIN_MANIFEST_SCRIPT}
        COMMENT "Recording the fingerprints of the shipped component files"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
endfunction()

set(VELTRA_BUILTIN_MANIFEST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/WriteBuiltinManifest.cmake)
