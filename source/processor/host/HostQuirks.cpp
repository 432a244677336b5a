/*
 * Answers per host type. Each check compares the stored juce::PluginHostType value and keeps no
 * other state.
 */
#include "HostQuirks.h"

bool HostQuirks::preparesWhenPlaybackStarts() const
{
    return host == juce::PluginHostType::AvidProTools;
}

bool HostQuirks::takesStateChangesForEdits() const
{
    // Takes in every enumerator declared between the two bounds.
    return host >= juce::PluginHostType::AbletonLive6 && host <= juce::PluginHostType::AbletonLiveGeneric;
}

bool HostQuirks::noticesStateChangesThroughParametersOnly() const
{
    return host == juce::PluginHostType::FinalCut;
}

bool HostQuirks::isStateOfNewInstance (double instanceAgeWhenSavedMs) const
{
    return host == juce::PluginHostType::AvidProTools && instanceAgeWhenSavedMs < 500.0;
}

bool HostQuirks::isTimelineOrigin (std::int64_t samples, double seconds, double sampleRate) const
{
    // At 48000 Hz this is 36000 × 48000 = 1,728,000,000 samples, which is ten hours.
    if (host == juce::PluginHostType::FinalCut)
        return (double) samples == 36000.0 * sampleRate;

    if (host == juce::PluginHostType::DaVinciResolve)
        return seconds < 3600.5;

    return false;
}
