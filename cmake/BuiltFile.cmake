# vorlen_built_file(<target> <NAME> <path> [<NAME> <path>]...) defines each NAME for <target> as <path> relative to
# the folder <target>'s program is built in; builtFile() of tests/BuiltFile.h makes it whole again at run time. An
# absolute path in a compile command would differ in every clone, and the compiler cache would miss every unit of
# the target.
function(vorlen_built_file target)
    set(pairs ${ARGN})
    while(pairs)
        list(POP_FRONT pairs name path)
        target_compile_definitions(${target} PRIVATE
                                   ${name}="$<PATH:RELATIVE_PATH,${path},$<TARGET_FILE_DIR:${target}>>")
    endwhile()
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
endfunction()
