#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's own state chunk, the bytes its getStateInformation writes,
// reached through whatever a format wraps it in on the host side: the VST2
// chunk as it is, the VST3 component state that JUCE's hosting keeps in a
// "VST3PluginState" element, the LV2 state string that lilv serialises. The
// checks compare and damage the chunk itself, whatever the format.
// Message thread, as hosts call the formats' state functions.
class PluginStateChunk
{
public:
    // Whether the format carries a state the plug-in writes itself.
    static bool isCarriedBy (const juce::String& formatName);

    // An empty block when the format wraps no chunk or the wrapping is not
    // what the format writes.
    static juce::MemoryBlock read (juce::AudioPluginInstance& instance, const juce::String& formatName);

    // Hands chunk to the plug-in as the format delivers a host's stored state.
    static void write (juce::AudioPluginInstance& instance, const juce::String& formatName, const juce::MemoryBlock& chunk);

private:
    // The literal that holds the base64 chunk in an LV2 state string: the
    // range between its quotes, or an empty range.
    static juce::Range<int> lv2ChunkLiteral (const juce::String& stateText);
};
