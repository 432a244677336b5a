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
