#pragma once

#include "../../source/processor/host/Vst2ParameterProperties.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Talks to a hosted VST2 plug-in's AEffect directly, for what JUCE's hosting
// classes do not ask the plug-in: its unique ID, flags, program names and
// whether it accepts a speaker arrangement, a parameter's properties.
class Vst2Probe
{
public:
    explicit Vst2Probe (juce::AudioPluginInstance& plugin);

    juce::String getUniqueIdText() const;
    int getVendorVersion() const;
    juce::String getEffectName() const;
    juce::String getVendorName() const;
    juce::String getProgramName (int index) const;
    int getNumPrograms() const;
    bool hasEditor() const;
    bool usesProgramChunks() const;
    bool canProcessReplacing() const;
    bool isSilentWhenInputIsSilent() const;

    // The plug-in's answer to the request hosts such as Ardour send for a
    // parameter's properties; nothing when it gives none.
    std::optional<Vst2ParameterProperties::Record> getParameterProperties (int index) const;

    // A parameter's value or unit as a VST2 host asks for it, in a buffer of
    // the eight bytes VST2 allows; fits is false when the plug-in wrote past
    // them or left the text unended.
    struct ParameterText
    {
        juce::String text;
        bool fits;
    };

    ParameterText getParameterDisplay (int index) const;
    ParameterText getParameterLabel (int index) const;

    // Offers the plug-in inputChannels in and outputChannels out.
    bool acceptsSpeakerArrangement (int inputChannels, int outputChannels) const;

private:
    void* effect;
};
