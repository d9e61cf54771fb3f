# Unity builds whose units name their files relative to the project.
#
# CMake's own unity units include each file by its absolute path. The compiler cache hashes a unit's text, so a clone
# in another folder (every CI run) missed the cache on every unit and compiled all the tests again. These units
# include their files as "tests/Foo/BarTest.cpp" through an include path to the project's root, which the cache
# rewrites relative to its base folder: the same unit in any clone is the same entry.
#
# vorlen_relocatable_unity(<batch size> <target>...) replaces each target's own unity build (UNITY_BUILD must be ON on
# it) with units of at most <batch size> of its .cpp files, in the order of its sources. Files marked
# SKIP_UNITY_BUILD_INCLUSION and generated files keep their own units.
function(vorlen_relocatable_unity batch_size)
    foreach(target ${ARGN})
        get_target_property(unity ${target} UNITY_BUILD)
        get_target_property(type ${target} TYPE)
        if(NOT unity OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        get_target_property(binary_dir ${target} BINARY_DIR)
        set(files "")
        foreach(source ${sources})
            if(NOT source MATCHES "\\.cpp$")
                continue()
            endif()
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
            cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE in_project)
            get_source_file_property(skip "${path}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
            get_source_file_property(generated "${path}" TARGET_DIRECTORY ${target} GENERATED)
            if(in_project AND NOT skip AND NOT generated)
                list(APPEND files "${path}")
            endif()
        endforeach()
        list(REMOVE_DUPLICATES files)

        set(units "")
        set(text "")
        set(count 0)
        list(LENGTH files total)
        set(index 0)
        foreach(path ${files})
            cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
            string(APPEND text "#include \"${relative}\"\n")
            math(EXPR count "${count} + 1")
            math(EXPR index "${index} + 1")
            if(count EQUAL batch_size OR index EQUAL total)
                list(LENGTH units number)
                set(unit "${binary_dir}/${target}_unity/unity_${number}.cpp")
                # Written only when its text changes, so a new configure recompiles nothing.
                file(CONFIGURE OUTPUT "${unit}" CONTENT "${text}" @ONLY)
                list(APPEND units "${unit}")
                set(text "")
                set(count 0)
            endif()
        endforeach()
        if(files)
            set_source_files_properties(${files} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
            target_sources(${target} PRIVATE ${units})
            target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
        endif()
        set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    endforeach()
endfunction()
