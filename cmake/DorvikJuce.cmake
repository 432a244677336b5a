# Debian's JUCE: the modules in /usr/share/juce/modules and the CMake package.
# The package refuses a 32-bit configure, so the i386 build includes its
# config file directly (the toolchain file points pkg-config at i386).

set(DORVIK_JUCE_CMAKE_DIR "/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5"
    CACHE PATH "Folder of Debian's JUCE CMake package")

if(DORVIK_I386)
    include("${DORVIK_JUCE_CMAKE_DIR}/JUCEConfig.cmake")
else()
    find_package(JUCE 7.0.5 CONFIG REQUIRED PATHS "${DORVIK_JUCE_CMAKE_DIR}")
endif()

# fst, the free VST2 API, installs as pluginterfaces/vst2.x in the system
# include folder.
find_path(DORVIK_VST2_SDK_DIR pluginterfaces/vst2.x/aeffect.h REQUIRED)
juce_set_vst2_sdk_path("${DORVIK_VST2_SDK_DIR}")

# The host builds against a copy of fst's header, made here in the build
# folder, with two structs given the size that hosts built on the original
# SDK give them (the layout on the wire is the same):
# - JUCE's VST2 hosting sizes its speaker-arrangement buffers for eight
#   speakers, while fst declares the array as flexible (a struct of 8 bytes),
#   so a host built on fst as it is overflows the heap on every instantiation;
# - plug-ins (JUCE's VST2 wrapper among them) write a 9-byte short label into
#   the pin properties, whose 8-byte field is followed by 48 reserved bytes in
#   the original layout and by nothing in fst's.
set(DORVIK_HOST_VST2_DIR "${CMAKE_BINARY_DIR}/host-vst2-headers")
set(_fst_dir "${DORVIK_VST2_SDK_DIR}/pluginterfaces/vst2.x")
file(READ "${_fst_dir}/fst.h" _fst_text)
string(REPLACE "t_fstSpeakerProperties speakers[];" "t_fstSpeakerProperties speakers[8];" _fst_patched "${_fst_text}")
string(REPLACE "  char shortLabel[8];\n} FST_UNKNOWN(t_fstPinProperties);"
               "  char shortLabel[8];\n  char reserved[48];\n} FST_UNKNOWN(t_fstPinProperties);" _fst_patched "${_fst_patched}")
if(NOT _fst_patched MATCHES "char reserved\\[48\\];")
    message(FATAL_ERROR "fst.h's pin properties changed; check the host's VST2 header copy")
endif()
# fst's reminders to itself are not warnings about our code.
string(REGEX REPLACE "\n# *warning[^\n]*" "\n" _fst_patched "${_fst_patched}")
if(_fst_patched STREQUAL _fst_text)
    message(FATAL_ERROR "fst.h no longer declares speakers[]; check the host's VST2 header copy")
endif()
file(WRITE "${DORVIK_HOST_VST2_DIR}/pluginterfaces/vst2.x/fst.h" "${_fst_patched}")
configure_file("${_fst_dir}/aeffect.h" "${DORVIK_HOST_VST2_DIR}/pluginterfaces/vst2.x/aeffect.h" COPYONLY)
configure_file("${_fst_dir}/aeffectx.h" "${DORVIK_HOST_VST2_DIR}/pluginterfaces/vst2.x/aeffectx.h" COPYONLY)

# Settings shared by every target that compiles JUCE modules.
set(DORVIK_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_XINERAMA=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    # The framework's debug builds check that a parameter's change gestures
    # pair up, in one plain bool per parameter. The plug-in gestures from the
    # host's thread (a state being restored) and from the message thread
    # (timers, sync groups, the editor) at once, which hosts accept; the check
    # then reports interleavings at random and races on its bool.
    $<$<CONFIG:Debug>:JUCE_DISABLE_AUDIOPROCESSOR_BEGIN_END_GESTURE_CHECKING=1>)
