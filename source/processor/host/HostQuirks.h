#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

// What particular hosts need of the plug-in, each with its reason written
// once, here. Pure: the host's type in, answers out, so each quirk is tested
// from a table and the processor only acts on the answers.
class HostQuirks
{
public:
    explicit HostQuirks (juce::PluginHostType::HostType type) : host (type) {}

    // Pro Tools prepares the plug-in again whenever playback starts, and
    // reports the transport too late for the start rules: its preparation
    // is the start.
    bool preparesWhenPlaybackStarts() const;

    // Live treats every display update as an edit of the set, so it is not
    // told of changes of the plug-in's own state.
    bool takesStateChangesForEdits() const;

    // Final Cut Pro only notices a change of the state through a parameter.
    bool noticesStateChangesThroughParametersOnly() const;

    // Pro Tools saves the state of an instance it has just created (younger
    // than half a second): nothing but defaults, which must not override the
    // user's startup preset.
    bool isStateOfNewInstance (double instanceAgeWhenSavedMs) const;

    // Final Cut Pro's timeline begins at 10:00:00:00, DaVinci Resolve's at
    // 01:00:00:00; other hosts' at 0.
    bool isTimelineOrigin (std::int64_t samples, double seconds, double sampleRate) const;

private:
    juce::PluginHostType::HostType host;
};
