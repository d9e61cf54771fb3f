# Every header of src/ compiled alone as its own unit (target vorlen_header_check): a header that needs another
# header of ours must include it, which neither a unity build nor a .cpp that includes other things first would
# show. Each unit goes through the compiler cache like any other file, so only a changed header (or one whose
# includes changed) costs a compile. Not part of "all": scripts/test builds it beside the Release program.
function(vorlen_header_check)
    set(units "")
    set(libraries "")
    foreach(owner ${ARGN})
        get_target_property(sources ${owner} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.h$")
        foreach(header ${sources})
            if(NOT IS_ABSOLUTE "${header}")
                set(header "${PROJECT_SOURCE_DIR}/${header}")
            endif()
            file(RELATIVE_PATH included "${PROJECT_SOURCE_DIR}/src" "${header}")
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
    # Parsing is what is checked; code generation would only cost time.
    target_compile_options(vorlen_header_check PRIVATE -O0 -g0)
endfunction()
