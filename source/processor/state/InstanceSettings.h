#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>

// Every setting of one instance, one member per key, named like the key, with
// its default. SettingsTable declares each key, where it is stored and its
// safe range, and points into this struct; the state, the settings file and
// the views reach the settings through it, never through the plug-in object.
//
// Read and written on the message thread, and by a host's state calls on
// their own threads under the processor's state lock. The audio thread takes
// no lock, so the settings it reads (the threshold of "adjust to" and the
// transport rules) are atomics, stored by whoever changes them.
struct InstanceSettings
{
    // View group.
    int editorWidth = 862;
    int editorHeight = 415;
    int loudnessBarWidth = -42;
    int adjustmentSectionWidth = -89;
    int loudnessBarMinValue = -41;
    int loudnessBarMaxValue = -14;
    bool showIntegratedLoudnessHistory = true;
    bool showLoudnessRangeHistory = true;
    bool showShortTermLoudnessHistory = true;
    bool showMomentaryLoudnessHistory = true;
    bool showIntegratedLoudnessBar = true;
    bool showLoudnessRangeBar = true;
    bool showShortTermLoudnessBar = true;
    bool showMomentaryLoudnessBar = true;
    int loudnessHistoryTimeRange = 30;
    int timeCaptionMode = 1;
    bool showTruePeak = true;
    double truePeakTolerance = 0.0;
    bool showMaximumShortTermLoudness = true;
    bool showMaximumMomentaryLoudness = false;
    double integratedUpperTolerance = 0.5;
    double integratedTarget = -23.0;
    double integratedLowerTolerance = -0.5;
    double shortTermUpperTolerance = 5.0;
    double shortTermTarget = -23.0;
    double shortTermLowerTolerance = -5.0;
    int relativeScaleOffset = 0;

    // Misc group.
    bool measureTruePeak = true;
    bool automaticOversampling = true;
    int oversamplingExponent = 2;
    int integratedMeasurementMethod = 2;
    bool freezeLraOnSilence = true;
    std::atomic<int> adjustmentThreshold { -70 };

    // Colours group, as AARRGGBB texts.
    juce::String integratedLoudnessOverColour { "ffff0000" };
    juce::String integratedLoudnessUpperToleranceColour { "ff008000" };
    juce::String integratedLoudnessLowerToleranceColour { "ff008000" };
    juce::String integratedLoudnessLowColour { "ffffc800" };
    juce::String integratedLoudnessRelativeTextColour { "ff000000" };
    juce::String integratedLoudnessOverTextColour { "ffff0000" };
    juce::String integratedLoudnessUpperToleranceTextColour { "ff008000" };
    juce::String integratedLoudnessLowerToleranceTextColour { "ff008000" };
    juce::String integratedLoudnessLowTextColour { "ffffc800" };
    juce::String loudnessRangeColour { juce::Colours::blue.darker (0.4f).withAlpha (0.3f).toString() };
    juce::String loudnessRangeTextColour { "ffd3d3d3" };
    juce::String shortTermLoudnessOverColour { "ff770035" };
    juce::String shortTermLoudnessUpperToleranceColour { "ff007754" };
    juce::String shortTermLoudnessLowerToleranceColour { "ff007754" };
    juce::String shortTermLoudnessLowColour { "ff004977" };
    juce::String shortTermLoudnessOverTextColour { "ffff0000" };
    juce::String shortTermLoudnessUpperToleranceTextColour { "ffd3d3d3" };
    juce::String shortTermLoudnessLowerToleranceTextColour { "ffd3d3d3" };
    juce::String shortTermLoudnessLowTextColour { "ffd3d3d3" };
    juce::String momentaryLoudnessColour { "ff211e80" };
    juce::String momentaryLoudnessSumColour { "ff181658" };
    juce::String momentaryLoudnessTextColour { "ffd3d3d3" };
    juce::String truePeakColour { "ffd3d3d3" };
    juce::String truePeakOverColour { "ffff0000" };
    juce::String mousePositionInfoColour { "80d3d3d3" };
    juce::String linesColour { "ff373737" };
    juce::String captionsColour { "ff7d7d7d" };
    juce::String pauseColour { "ff5f9ea0" };
    juce::String helpOnColour { "ffd3d3d3" };
    juce::String helpOffColour { "ff555555" };
    juce::String backgroundColour { "ff000000" };

    // Sync group ("syncGroup" is the host parameter).
    bool showSyncInMainWindow = true;
    std::atomic<bool> resetWhenPlaybackStarts { false };
    std::atomic<bool> resetOnlyAtStart { false };
    std::atomic<bool> turnPauseOffWhenPlaybackStarts { false };
    std::atomic<bool> pauseWhenPlaybackStops { false };
    std::atomic<bool> adjustWhenPlaybackStops { false };

    // Window and locks: host state and settings file, never in a preset.
    bool lockViewTab = false;
    bool lockColoursTab = false;
    bool lockSyncTab = false;
    bool lockMiscTab = false;
    bool showFloatingSettingsWindow = false;
    juce::String floatingSettingsWindowState;
    bool showMousePositionInfo = true;

    // Settings file only. The interface size is shared by all instances.
    static constexpr double minimumInterfaceSize = 50.0;
    static constexpr double maximumInterfaceSize = 400.0;
    double interfaceSizeInPercent = 100.0;
    bool automaticallyCheckForUpdates = true;
    bool checkForBetaVersions = false;
    bool showTooltip = true;
};
