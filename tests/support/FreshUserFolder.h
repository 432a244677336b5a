#pragma once

#include "processor/state/ApplicationSettings.h"
#include "processor/sync/SyncRegistry.h"

// Tests in one process share HOME: each starts without a settings file or
// user presets, and with the process-wide registry fields at rest.
namespace FreshUserFolder
{
    inline juce::File settingsFolder()
    {
        return ApplicationSettings::getSettingsFile().getParentDirectory();
    }

    inline void clear()
    {
        settingsFolder().deleteRecursively();
        SyncRegistry::getInstance().interfaceSize = 100.0;
    }

    // What the settings file holds now, read as a fresh instance would.
    inline std::unique_ptr<juce::PropertiesFile> readSettingsFile()
    {
        return std::make_unique<juce::PropertiesFile> (ApplicationSettings::getStorageOptions());
    }
}
