#include "SettingsFileSync.h"

#include "DorvikAudioProcessor.h"
#include "SettingsTable.h"

#include <cmath>

void SettingsFileSync::read()
{
    const auto& entries = SettingsTable::entries();
    auto& settings = *processor.settings;
    shadows.resize (entries.size());

    for (size_t i = 0; i < entries.size(); ++i)
        shadows[i] = entries[i].get (processor);

    if (! settings.reload())
        return;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];

        if (! entry.isStoredIn (SettingsTable::settingsFile))
            continue;

        const auto current = entry.get (processor);

        if (current.isBool())
            entry.set (processor, settings.readBool (entry.key, (bool) current));
        else if (current.isDouble())
            entry.set (processor, settings.readDouble (entry.key, (double) current));
        else
            entry.set (processor, settings.readText (entry.key, current.toString()));

        shadows[i] = entry.get (processor);
    }

    processor.interfaceSizeInPercent = safeInterfaceSize (processor.interfaceSizeInPercent);
    interfaceSizeShadow = processor.interfaceSizeInPercent;
    SyncRegistry::getInstance().interfaceSize = processor.interfaceSizeInPercent;
    settings.performWeeklyBookkeeping (processor.automaticallyCheckForUpdates);
}

bool SettingsFileSync::writeChanges()
{
    const auto& entries = SettingsTable::entries();
    bool windowStateChanged = false;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];

        // The interface size is shared with the other instances through the
        // registry; followInterfaceSize writes it.
        if (! entry.isStoredIn (SettingsTable::settingsFile) || entry.refersTo (&DorvikAudioProcessor::interfaceSizeInPercent))
            continue;

        auto value = entry.get (processor);

        // Only what the table accepts (the window state in the form the
        // window writes) goes into the file and the host state.
        if (entry.safeText != nullptr && ! entry.safeText (value.toString()))
        {
            entry.set (processor, shadows[i]);
            value = entry.get (processor);
        }

        if (value == shadows[i])
            continue;

        shadows[i] = value;
        processor.settings->write (entry.key, value);
        windowStateChanged = windowStateChanged || entry.refersTo (&DorvikAudioProcessor::floatingSettingsWindowState);
    }

    return windowStateChanged;
}

void SettingsFileSync::followInterfaceSize()
{
    // A change here goes to the others through the registry, theirs arrive
    // from it.
    auto& registry = SyncRegistry::getInstance();
    auto& size = processor.interfaceSizeInPercent;
    size = safeInterfaceSize (size);

    if (size != interfaceSizeShadow)
    {
        interfaceSizeShadow = size;
        processor.settings->write (SettingsTable::of (&DorvikAudioProcessor::interfaceSizeInPercent).key, size);
        registry.interfaceSize = size;
    }
    else if (registry.interfaceSize != size)
    {
        // Taken over, not changed here: without the shadow this instance
        // would hand the size back to the registry on its next tick and undo
        // a newer size another instance set meanwhile.
        size = safeInterfaceSize (registry.interfaceSize);
        interfaceSizeShadow = size;
    }
}

double SettingsFileSync::safeInterfaceSize (double percent)
{
    return std::isfinite (percent) ? juce::jlimit (DorvikAudioProcessor::minimumInterfaceSize,
                                                   DorvikAudioProcessor::maximumInterfaceSize, percent)
                                   : 100.0;
}
