#pragma once

#include "ApplicationSettings.h"
#include "InstanceSettings.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// The settings of an instance that the user's settings file keeps
// (SettingsTable::settingsFile): read when the instance is created, written
// when they change. The interface size is one for every instance of the
// process: it travels between them through the registry.
//
// Message thread (the processor's constructor and timer), under the state
// lock.
class SettingsFileSync
{
public:
    SettingsFileSync (InstanceSettings& instanceSettings, std::shared_ptr<ApplicationSettings> settingsFile)
        : settings (instanceSettings), file (std::move (settingsFile))
    {
    }

    void read();

    // Writes each setting that differs from what was last read or written;
    // true when the floating window's state was among them, which the host
    // is not told of by a view.
    bool writeChanges();

    // Takes a size another instance set, or hands this one's on.
    void followInterfaceSize();

    // 50 to 400 %; a size that is not a number is 100 %.
    static double safeInterfaceSize (double percent);

private:
    InstanceSettings& settings;
    const std::shared_ptr<ApplicationSettings> file;
    // The file's values as last read or written, one per table entry.
    std::vector<juce::var> shadows;
    double interfaceSizeShadow = 100.0;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileSync)
};
