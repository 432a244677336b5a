#include "SettingsFileSync.h"

#include "../sync/SyncRegistry.h"
#include "SettingsTable.h"

#include <cmath>

void SettingsFileSync::read()
{
    const auto& entries = SettingsTable::entries();
    shadows.resize (entries.size());

    for (size_t i = 0; i < entries.size(); ++i)
        shadows[i] = entries[i].get (settings);

    if (! file->reload())
        return;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];

        if (! entry.isStoredIn (SettingsTable::settingsFile))
            continue;

        const auto current = entry.get (settings);

        if (current.isBool())
            entry.set (settings, file->readBool (entry.key, (bool) current));
        else if (current.isDouble())
            entry.set (settings, file->readDouble (entry.key, (double) current));
        else
            entry.set (settings, file->readText (entry.key, current.toString()));

        shadows[i] = entry.get (settings);
    }

    settings.interfaceSizeInPercent = safeInterfaceSize (settings.interfaceSizeInPercent);
    interfaceSizeShadow = settings.interfaceSizeInPercent;
    SyncRegistry::getInstance().interfaceSize = settings.interfaceSizeInPercent;
    file->performWeeklyBookkeeping (settings.automaticallyCheckForUpdates);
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
        if (! entry.isStoredIn (SettingsTable::settingsFile) || entry.refersTo (&InstanceSettings::interfaceSizeInPercent))
            continue;

        auto value = entry.get (settings);

        // Only what the table accepts (the window state in the form the
        // window writes) goes into the file and the host state.
        if (entry.safeText != nullptr && ! entry.safeText (value.toString()))
        {
            entry.set (settings, shadows[i]);
            value = entry.get (settings);
        }

        if (value == shadows[i])
            continue;

        shadows[i] = value;
        file->write (entry.key, value);
        windowStateChanged = windowStateChanged || entry.refersTo (&InstanceSettings::floatingSettingsWindowState);
    }

    return windowStateChanged;
}

void SettingsFileSync::followInterfaceSize()
{
    // A change here goes to the others through the registry, theirs arrive
    // from it.
    auto& registry = SyncRegistry::getInstance();
    auto& size = settings.interfaceSizeInPercent;
    size = safeInterfaceSize (size);

    if (size != interfaceSizeShadow)
    {
        interfaceSizeShadow = size;
        file->write (SettingsTable::of (&InstanceSettings::interfaceSizeInPercent).key, size);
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
    return std::isfinite (percent) ? juce::jlimit (InstanceSettings::minimumInterfaceSize,
                                                   InstanceSettings::maximumInterfaceSize, percent)
                                   : 100.0;
}
