# cmake -DTOOL=... -DOUTPUT=... -DFUNCTION=... -DPAIRS="name;path;..." -P WriteBuiltinManifest.cmake
cmake_minimum_required(VERSION 3.25)
set(entries "")
list(LENGTH PAIRS count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET PAIRS ${i} name)
    list(GET PAIRS ${j} file)
    execute_process(COMMAND ${TOOL} ${file} OUTPUT_VARIABLE digest RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0 OR NOT digest MATCHES "^[0-9A-F]+$")
        message(FATAL_ERROR "cannot fingerprint ${file}")
    endif()
    string(REPLACE "\\" "\\\\" escaped "${name}")
    string(APPEND entries "    {\"${escaped}\", \"${digest}\"},\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Generated at build time from the component files this build ships.\n"
     "#include \"core/BuiltinManifest.h\"\n\n"
     "const std::vector<TBuiltinEntry>& ${FUNCTION}()\n{\n"
     "    static const std::vector<TBuiltinEntry> entries = {\n${entries}    };\n    return entries;\n}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
