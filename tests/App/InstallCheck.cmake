# Installs the build into a fresh prefix and runs the installed launcher from there: `vorlen help` (which the
# engine beside it answers) and a `vorlen mcp` session of initialize and tools/list.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder to use> -P InstallCheck.cmake
if(NOT BUILD_DIR OR NOT PREFIX)
    message(FATAL_ERROR "BUILD_DIR and PREFIX are required")
endif()
file(REMOVE_RECURSE "${PREFIX}")
# The programs' own files (preferences, projects, caches) go to a home inside the prefix, never the user's.
foreach(variable HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME)
    set(ENV{${variable}} "${PREFIX}/home")
endforeach()
set(ENV{VORLEN_AGENT_NO_BRIDGE} 1)

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${status}):\n${out}\n${err}")
endif()
foreach(program vorlen vorlen-engine)
    if(NOT EXISTS "${PREFIX}/bin/${program}")
        message(FATAL_ERROR "${program} is not installed in ${PREFIX}/bin")
    endif()
endforeach()

# The person segmentation model, when the build had it (scripts/setup fetches it), installed as the very file.
if(SEGMENTATION_MODEL_SHA256)
    set(model "${PREFIX}/share/vorlen/models/selfie_segmentation_landscape.tflite")
    if(NOT EXISTS "${model}")
        message(FATAL_ERROR "the person segmentation model is not installed in ${PREFIX}/share/vorlen/models")
    endif()
    file(SHA256 "${model}" model_hash)
    if(NOT model_hash STREQUAL SEGMENTATION_MODEL_SHA256)
        message(FATAL_ERROR "the installed segmentation model has SHA-256 ${model_hash}")
    endif()
endif()

# The look file's type, and the database a file manager reads it from when the tool that compiles it is there.
if(NOT EXISTS "${PREFIX}/share/mime/packages/vorlen-preset.xml")
    message(FATAL_ERROR "the look file's type is not installed in ${PREFIX}/share/mime/packages")
endif()
find_program(update_mime_database update-mime-database)
if(update_mime_database AND NOT EXISTS "${PREFIX}/share/mime/application/x-vorlen-preset.xml")
    message(FATAL_ERROR "update-mime-database did not take in the look file's type under ${PREFIX}/share/mime")
endif()

# The project's type and its thumbnailer, whose Exec line, run as a file manager runs it, draws a project's
# picture at the size asked for.
if(NOT EXISTS "${PREFIX}/share/mime/packages/vorlen-project.xml")
    message(FATAL_ERROR "the project's type is not installed in ${PREFIX}/share/mime/packages")
endif()
set(thumbnailer "${PREFIX}/share/thumbnailers/vorlen.thumbnailer")
if(NOT EXISTS "${thumbnailer}")
    message(FATAL_ERROR "the thumbnailer is not installed in ${PREFIX}/share/thumbnailers")
endif()
file(STRINGS "${thumbnailer}" thumbnailer_types REGEX "^MimeType=")
if(NOT thumbnailer_types MATCHES "^MimeType=application/x-vorlen-project")
    message(FATAL_ERROR "unexpected MimeType line in the thumbnailer: ${thumbnailer_types}")
endif()
execute_process(COMMAND "${PREFIX}/bin/vorlen" make-sample "${PREFIX}/Sample"
                RESULT_VARIABLE status OUTPUT_VARIABLE sample_bundle ERROR_VARIABLE err TIMEOUT 600
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT IS_DIRECTORY "${sample_bundle}")
    message(FATAL_ERROR "make-sample failed (${status}):\n${sample_bundle}\n${err}")
endif()
file(STRINGS "${thumbnailer}" thumbnailer_exec REGEX "^Exec=")
string(REGEX REPLACE "^Exec=vorlen " "" thumbnailer_arguments "${thumbnailer_exec}")
separate_arguments(thumbnailer_arguments UNIX_COMMAND "${thumbnailer_arguments}")
list(TRANSFORM thumbnailer_arguments REPLACE "^%s$" "64")
list(TRANSFORM thumbnailer_arguments REPLACE "^%i$" "${sample_bundle}")
list(TRANSFORM thumbnailer_arguments REPLACE "^%o$" "${PREFIX}/thumbnail.png")
execute_process(COMMAND "${PREFIX}/bin/vorlen" ${thumbnailer_arguments}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
if(NOT status EQUAL 0 OR NOT EXISTS "${PREFIX}/thumbnail.png")
    message(FATAL_ERROR "the thumbnailer's Exec line failed (${status}):\n${out}\n${err}")
endif()

# The desktop entry, valid by the desktop-entry rules, and its Exec line run as a file manager runs it on a look
# file: without a display the look is added to the user's presets and said so; a file that is no look is refused,
# naming it.
set(desktop_entry "${PREFIX}/share/applications/app.vorlen.Vorlen.desktop")
if(NOT EXISTS "${desktop_entry}")
    message(FATAL_ERROR "the desktop entry is not installed in ${PREFIX}/share/applications")
endif()
if(NOT DESKTOP_FILE_VALIDATE)
    message(FATAL_ERROR "desktop-file-validate not found (scripts/setup installs desktop-file-utils)")
endif()
execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${desktop_entry}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate found fault with the desktop entry (${status}):\n${out}\n${err}")
endif()
find_program(update_desktop_database update-desktop-database)
if(update_desktop_database)
    file(STRINGS "${PREFIX}/share/applications/mimeinfo.cache" look_handlers REGEX "^application/x-vorlen-preset=")
    if(NOT look_handlers MATCHES "app.vorlen.Vorlen.desktop")
        message(FATAL_ERROR "update-desktop-database did not register the entry for look files: ${look_handlers}")
    endif()
endif()
file(STRINGS "${desktop_entry}" exec_line REGEX "^Exec=")
if(NOT exec_line MATCHES "^Exec=vorlen %U$")
    message(FATAL_ERROR "unexpected Exec line in the desktop entry: ${exec_line}")
endif()

# The entry's icon, in the hicolor theme at each size, drawn at that many pixels (a PNG's width and height are the
# big-endian words at bytes 16 and 20).
file(STRINGS "${desktop_entry}" icon_line REGEX "^Icon=")
if(NOT icon_line STREQUAL "Icon=app.vorlen.Vorlen")
    message(FATAL_ERROR "unexpected Icon line in the desktop entry: ${icon_line}")
endif()
foreach(size 16 32 64 128 256 512)
    set(icon "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/app.vorlen.Vorlen.png")
    if(NOT EXISTS "${icon}")
        message(FATAL_ERROR "the ${size}-pixel icon is not installed: ${icon}")
    endif()
    file(READ "${icon}" header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 32 8 width)
    string(SUBSTRING "${header}" 40 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
        message(FATAL_ERROR "${icon} is no ${size}×${size} PNG (${width}×${height}, header ${header})")
    endif()
endforeach()

# Which entry a desktop opens vorlen:// links and look files with, as xdg-mime answers for a desktop it does not
# know, asking only the installed prefix and empty private configuration folders.
find_program(xdg_mime xdg-mime)
if(NOT xdg_mime)
    message(FATAL_ERROR "xdg-mime not found (scripts/setup installs xdg-utils)")
endif()
if(update_desktop_database)
    file(MAKE_DIRECTORY "${PREFIX}/xdg/config" "${PREFIX}/xdg/config-dirs" "${PREFIX}/xdg/data")
    foreach(type x-scheme-handler/vorlen application/x-vorlen-preset)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=KDE_FULL_SESSION --unset=GNOME_DESKTOP_SESSION_ID
                                --unset=MATE_DESKTOP_SESSION_ID --unset=DESKTOP_SESSION --unset=XDG_MENU_PREFIX
                                XDG_CURRENT_DESKTOP=X-Generic "XDG_CONFIG_HOME=${PREFIX}/xdg/config"
                                "XDG_CONFIG_DIRS=${PREFIX}/xdg/config-dirs" "XDG_DATA_HOME=${PREFIX}/xdg/data"
                                "XDG_DATA_DIRS=${PREFIX}/share" "${xdg_mime}" query default ${type}
                        RESULT_VARIABLE status OUTPUT_VARIABLE handler ERROR_VARIABLE err
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT status EQUAL 0 OR NOT handler STREQUAL "app.vorlen.Vorlen.desktop")
            message(FATAL_ERROR "xdg-mime names \"${handler}\" for ${type}, not the desktop entry (${status}):\n${err}")
        endif()
    endforeach()
endif()
set(look_copy "${PREFIX}/Warm Tones.vorlenpreset")
configure_file("${LOOK_FILE}" "${look_copy}" COPYONLY)
# %U: a file manager may pass the file as a file URL.
string(REPLACE " " "%20" look_url "file://${look_copy}")
file(WRITE "${PREFIX}/Not a look.vorlenpreset" "{\"name\": \"Broken\"}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                        "${PREFIX}/bin/vorlen" "${look_url}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
if(NOT status EQUAL 0 OR NOT out MATCHES "Added the look .+Warm.+ to your presets")
    message(FATAL_ERROR "opening a look file did not add it (${status}):\n${out}\n${err}")
endif()
file(READ "${PREFIX}/home/vorlen/preferences.json" preferences)
string(JSON stored_name ERROR_VARIABLE failure GET "${preferences}" "editor.userPresets" "Warm" name)
if(failure OR NOT stored_name STREQUAL "Warm")
    message(FATAL_ERROR "the look is not among the user's presets:\n${preferences}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                        "${PREFIX}/bin/vorlen" "${PREFIX}/Not a look.vorlenpreset"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
if(status EQUAL 0 OR NOT err MATCHES "Not a look.vorlenpreset.+ isn.t a Vorlen look file")
    message(FATAL_ERROR "a file that is no look was not refused (${status}):\n${out}\n${err}")
endif()

execute_process(COMMAND "${PREFIX}/bin/vorlen" help
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
if(NOT status EQUAL 0 OR NOT out MATCHES "mcp")
    message(FATAL_ERROR "installed `vorlen help` failed (${status}):\n${out}\n${err}")
endif()

set(session "${PREFIX}/session.jsonl")
file(WRITE "${session}"
     "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2025-06-18\","
     "\"capabilities\":{},\"clientInfo\":{\"name\":\"install-check\",\"version\":\"1\"}}}\n"
     "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
     "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/list\"}\n")
execute_process(COMMAND "${PREFIX}/bin/vorlen" mcp INPUT_FILE "${session}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
# Split by hand: the answers hold ";", which CMake lists would split on.
string(STRIP "${out}" out)
string(FIND "${out}" "\n" lineEnd)
if(NOT status EQUAL 0 OR lineEnd EQUAL -1)
    message(FATAL_ERROR "installed `vorlen mcp` did not answer twice (status ${status}):\n${out}\n${err}")
endif()
string(SUBSTRING "${out}" 0 ${lineEnd} initialize)
math(EXPR restStart "${lineEnd} + 1")
string(SUBSTRING "${out}" ${restStart} -1 tools)
string(FIND "${tools}" "\n" extraLine)
if(NOT extraLine EQUAL -1)
    message(FATAL_ERROR "installed `vorlen mcp` answered more than twice:\n${out}")
endif()
string(JSON version ERROR_VARIABLE failure GET "${initialize}" result protocolVersion)
if(failure OR NOT version STREQUAL "2025-06-18")
    message(FATAL_ERROR "unexpected initialize answer: ${initialize}")
endif()
string(JSON id ERROR_VARIABLE failure GET "${tools}" id)
string(JSON toolCount ERROR_VARIABLE failure2 LENGTH "${tools}" result tools)
if(failure OR failure2 OR NOT id EQUAL 2 OR toolCount LESS 1)
    message(FATAL_ERROR "unexpected tools/list answer: ${tools}")
endif()

file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed into ${PREFIX}: help and a protocol session answered (${toolCount} tools)")
