// Fuzzes the per-user settings file: whatever lies there, a new instance is
// built and reads it (converting a first-generation startup setting), its
// changes are written back, and nothing hangs: the framework's parser never
// returns from some texts, in the file and in the values it parses again
// when it saves.

#include "FuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = ApplicationSettings::getSettingsFile();
    PresetManager::getUserPresetsFolder().deleteRecursively();
    FuzzSupport::require (file.getParentDirectory().createDirectory().wasOk(), "folder created");

    // No bytes: no file.
    FuzzSupport::require (size == 0 ? file.deleteFile() : file.replaceWithData (data, size), "file written");

    DorvikAudioProcessor processor;
    FuzzSupport::checkInvariants (processor);

    // A change of each kind the processor writes: a lock, a switch, the
    // window state and the process-wide interface size.
    processor.lockViewTab = ! processor.lockViewTab;
    processor.showTooltip = ! processor.showTooltip;
    processor.floatingSettingsWindowState = "fs 10 20 300 400";
    processor.interfaceSizeInPercent = processor.interfaceSizeInPercent == 150.0 ? 125.0 : 150.0;
    processor.timerCallback();
    FuzzSupport::checkInvariants (processor);
    return 0;
}
