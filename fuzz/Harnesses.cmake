# The fuzz harnesses, one program per harness file; each one's seed corpus is fuzz/corpus/<name>/. Included by
# the main build (VORLEN_FUZZ=ON) and by fuzz/CMakeLists.txt with libFuzzer; with VORLEN_FUZZ_REPLAY set (the
# Release tree with tests), each harness is built with a plain main that replays its corpus, as the CTest entry
# fuzz/<name>.
set(VORLEN_FUZZ_DIR "${CMAKE_CURRENT_LIST_DIR}")

function(vorlen_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    add_executable(fuzz_${name} "${VORLEN_FUZZ_DIR}/${name}.cpp" "${VORLEN_FUZZ_DIR}/FuzzSupport.h"
                                "${VORLEN_FUZZ_DIR}/FuzzSetup.cpp" ${ARG_SOURCES})
    target_include_directories(fuzz_${name} PRIVATE "${VORLEN_FUZZ_DIR}" "${VORLEN_FUZZ_DIR}/../src")
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LINK})
    if(VORLEN_FUZZ_REPLAY)
        target_sources(fuzz_${name} PRIVATE "${VORLEN_FUZZ_DIR}/ReplayMain.cpp")
        add_test(NAME fuzz/${name} COMMAND fuzz_${name} "${VORLEN_FUZZ_DIR}/corpus/${name}")
    else()
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    endif()
endfunction()

vorlen_fuzzer(json LINK vorlen_base)
vorlen_fuzzer(project LINK vorlen_core)
vorlen_fuzzer(events LINK vorlen_core)
vorlen_fuzzer(presets LINK vorlen_core)
vorlen_fuzzer(prefs LINK vorlen_core)
vorlen_fuzzer(subtitles LINK vorlen_services)
vorlen_fuzzer(takemanifest LINK vorlen_services)
vorlen_fuzzer(takeinput LINK vorlen_services)
vorlen_fuzzer(tflite LINK vorlen_platform)
vorlen_fuzzer(protocol LINK vorlen_agent SOURCES "${VORLEN_FUZZ_DIR}/../src/App/MCPFront.cpp")
