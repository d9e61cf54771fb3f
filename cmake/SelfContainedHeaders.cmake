# Every header of src/ compiles alone (target vorlen_header_check): a header that needs another header must include
# it, which neither a unity build nor a .cpp that includes other things first would show.
# A header that its own .cpp includes first is already compiled alone by the program's build (each file its own
# unit), so only the others get a unit of their own here: the headers without a .cpp, and those whose .cpp must
# include something before them. Building the check builds every owner too, so no header goes unchecked. Each unit
# goes through the compiler cache like any other file. Not part of "all": scripts/test builds it beside the
# Release program.
function(vorlen_header_check)
    set(units "")
    set(libraries "")
    set(owners "")
    foreach(owner ${ARGN})
        get_target_property(sources ${owner} SOURCES)
        set(headers ${sources})
        list(FILTER headers INCLUDE REGEX "\\.h$")
        foreach(header ${headers})
            if(NOT IS_ABSOLUTE "${header}")
                set(header "${PROJECT_SOURCE_DIR}/${header}")
            endif()
            file(RELATIVE_PATH included "${PROJECT_SOURCE_DIR}/src" "${header}")
            string(REGEX REPLACE "\\.h$" ".cpp" body "${header}")
            file(RELATIVE_PATH bodyInSources "${PROJECT_SOURCE_DIR}" "${body}")
            if(EXISTS "${body}" AND ("${body}" IN_LIST sources OR "${bodyInSources}" IN_LIST sources))
                file(STRINGS "${body}" first REGEX "^#include " LIMIT_COUNT 1)
                if(first STREQUAL "#include \"${included}\"")
                    continue()
                endif()
            endif()
            string(MAKE_C_IDENTIFIER "${included}" unit)
            set(unit "${CMAKE_BINARY_DIR}/headers/${unit}.cpp")
            # Written only when it changes, so a new configure rebuilds nothing.
            file(CONFIGURE OUTPUT "${unit}" CONTENT "#include \"${included}\"\n" @ONLY)
            list(APPEND units "${unit}")
        endforeach()
        # Each owner's own dependencies, private ones included (xcb, PulseAudio...), for its headers' includes.
        get_target_property(type ${owner} TYPE)
        if(NOT type STREQUAL "EXECUTABLE")
            list(APPEND libraries ${owner})
        endif()
        list(APPEND owners ${owner})
        get_target_property(linked ${owner} LINK_LIBRARIES)
        if(linked)
            list(APPEND libraries ${linked})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES libraries)
    add_library(vorlen_header_check OBJECT EXCLUDE_FROM_ALL ${units})
    set_target_properties(vorlen_header_check PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
    target_link_libraries(vorlen_header_check PRIVATE ${libraries})
    target_include_directories(vorlen_header_check PRIVATE "${PROJECT_SOURCE_DIR}/src")
    add_dependencies(vorlen_header_check ${owners})
    # Parsing is what is checked; code generation would only cost time.
    target_compile_options(vorlen_header_check PRIVATE -O0 -g0)
endfunction()
