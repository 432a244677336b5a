#pragma once

#include "PluginLoader.h"

// The CPU our plug-in takes against another build of it loaded the same way
// (a path, or an LV2 named by its URI), on the same programme
// of 48 kHz stereo in 512-sample blocks, in the same run. Three pairs back
// to back, so that a reader sees the spread on a shared machine: ours with
// and without its true peak, each against the other build.
class CpuComparison
{
public:
    CpuComparison (PluginLoader& loader, juce::String oursPath, juce::String otherPath);

    // false when a plug-in cannot be loaded.
    bool run (double seconds);

private:
    std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& path);
    static bool setTruePeak (juce::AudioPluginInstance& plugin, bool measure);
    static double cpuSeconds (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& programme, double seconds);
    static juce::AudioBuffer<float> makeProgramme();

    PluginLoader& loader;
    const juce::String oursPath, otherPath;
};
