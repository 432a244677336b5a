#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads a plug-in binary from a path with JUCE's hosting classes: a ".so" file
// as VST2, a ".vst3" bundle as VST3, a ".lv2" bundle as LV2; an installed LV2
// by its URI.
class PluginLoader
{
public:
    PluginLoader();

    std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& path, double sampleRate, int blockSize,
                                                     juce::String& error);

    // The format name JUCE reports for the last loaded plug-in ("VST", "VST3", "LV2").
    juce::String getLastFormatName() const { return lastFormatName; }

private:
    juce::AudioPluginFormat* formatForPath (const juce::String& path, juce::String& identifier, juce::String& error);

    juce::AudioPluginFormatManager formatManager;
    juce::String lastFormatName;
};
