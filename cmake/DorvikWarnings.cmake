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
