// Fuzzes the scan of the user presets folder: whatever file lies there, the
// list is built, every listed preset can be applied, and the state stays
// one the views can show.

#include "FuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = FuzzSupport::processor();
    auto& presets = processor.presets;
    const auto folder = PresetManager::getUserPresetsFolder();
    folder.deleteRecursively();

    // Also from a sub-folder, where the scan must find it as well.
    const auto file = size > 0 && (data[0] & 1) != 0 ? folder.getChildFile ("sub/fuzz.xml") : folder.getChildFile ("fuzz.xml");
    FuzzSupport::require (file.getParentDirectory().createDirectory().wasOk(), "folder created");
    FuzzSupport::require (file.replaceWithData (data, size), "file written");

    presets.reloadPresets();
    FuzzSupport::require (presets.getNumberOfFactoryPresets() == 33, "factory presets stay");

    const int numUserPresets = presets.getNumberOfPresets() - presets.getNumberOfFactoryPresets();
    FuzzSupport::require (numUserPresets <= 1, "at most the one file is listed");

    for (int i = 0; i < numUserPresets; ++i)
    {
        presets.getPresetName (i);
        presets.setCurrentPresetIndex (i);
        presets.applySelectedPreset();
        presets.isCurrentPresetReadOnly();
        FuzzSupport::checkInvariants (processor);
    }

    presets.setCurrentPresetIndex (numUserPresets); // a factory preset
    presets.applySelectedPreset();
    return 0;
}
