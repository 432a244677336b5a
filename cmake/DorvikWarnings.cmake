# Warnings for the project's own sources only: JUCE's module sources compile
# in the same targets and are not ours to fix.
set(DORVIK_WARNING_FLAGS
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wunused
    -Wcast-align -Wnull-dereference -Wdouble-promotion -Wformat=2)

# JUCE's headers are included as system headers there, so that their own
# warnings do not bury ours.
function(dorvik_add_warnings)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS
        ${DORVIK_WARNING_FLAGS} -isystem ${JUCE_MODULES_DIR})
endfunction()

# Each of our files parses the framework's headers (150,000 lines) before a
# line of its own, which was most of the time a file takes; a target with
# many files parses them once, into a precompiled header. GCC only: the
# fuzz build (clang) compiles few of our files. The framework's headers stay
# system headers inside it, as they are in each file.
function(dorvik_precompile_framework_headers target)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    target_compile_options(${target} PRIVATE "SHELL:-isystem ${JUCE_MODULES_DIR}")
    target_precompile_headers(${target} PRIVATE
        <juce_audio_processors/juce_audio_processors.h>
        <juce_dsp/juce_dsp.h>
        <juce_gui_extra/juce_gui_extra.h>
        ${ARGN})
endfunction()

# Most of a file's compile time goes to the framework's inline code, which
# every file instantiates and optimises again; compiled in batches, a target
# does that once per batch. Our files' warnings go on the target (the build
# batches no file that has options of its own), so a target that compiles
# the framework's modules itself keeps them out of the batches and their
# warnings quiet (tools/dorvik-host). A file that must see X11's or the
# framework's X11 declarations before the rest (their macros would rename
# names in the files after it) compiles on its own.
# dorvik_unity_build(target [file...]): the files named compile on their own.
function(dorvik_unity_build target)
    get_target_property(_sources ${target} SOURCES)
    foreach(_source IN LISTS _sources)
        get_source_file_property(_alone ${_source} TARGET_DIRECTORY ${target} SKIP_PRECOMPILE_HEADERS)
        if(_alone OR _source IN_LIST ARGN)
            set_property(SOURCE ${_source} TARGET_DIRECTORY ${target} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
    target_compile_options(${target} PRIVATE ${DORVIK_WARNING_FLAGS} "SHELL:-isystem ${JUCE_MODULES_DIR}")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()
