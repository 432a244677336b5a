#pragma once

#include "SettingsTable.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

namespace juce
{
    class AudioParameterBool;
    class AudioParameterChoice;
    class AudioParameterFloat;
}

// The "DorvikState" element: how the processor's settings (SettingsTable)
// and its parameters are written for the host and into presets, and how such
// an element (also one of the 1.x generation) is applied with the tab locks.
// Values that would harm the views (sizes, ranges, non-finite numbers) are
// brought into a safe range on reading; valid values pass unchanged.
class StateXml
{
public:
    // What a state carries of an instance besides its settings: the host
    // parameters, and what decides how some of them are read.
    struct Instance
    {
        juce::AudioParameterBool& pause;
        juce::AudioParameterBool& enableAdjustment;
        juce::AudioParameterFloat& adjustmentGain;
        juce::AudioParameterChoice& syncGroup;

        // A target the host has set that "integratedTarget" has not taken
        // over yet (the processor's timer does on its next tick).
        std::optional<float> targetNotYetTaken;
        juce::int64 creationTime = 0;
        bool transportPlaying = false;
        bool isStandalone = false;
    };

    static std::unique_ptr<juce::XmlElement> create (const InstanceSettings& settings, const Instance& instance,
                                                     const juce::String& presetName, bool forHost);
    static void load (InstanceSettings& settings, const Instance& instance, const juce::XmlElement& xml,
                      bool isPreset);

    // Parsing of text from hosts and files. Text that is not valid UTF-8 is
    // refused: the framework's parser can read past the end of such text.
    static std::unique_ptr<juce::XmlElement> parseText (const char* text, size_t numBytes);
    // A chunk in the framework's binary form (a header, then the text).
    static std::unique_ptr<juce::XmlElement> parseChunk (const void* data, size_t numBytes);

    static int startOfRootElement (const juce::String& xml);

    // Whether the framework's parser would never return from the text: a
    // processing instruction after the root element has begun ("<a><?x?>b</a>").
    static bool hasInstructionInsideElement (const juce::String& xml);

    struct ColourKey
    {
        const char* name;
        juce::String InstanceSettings::* member;
    };

    // The colours, in the order in which they are written.
    static const std::vector<ColourKey>& getColourKeys();

private:
    // The first generation's true-peak tolerance, in tenths of a dB, 1
    // meaning "auto".
    static double versionOneTruePeakTolerance (int tenths);
    static void readViewGroup (InstanceSettings&, const juce::XmlElement&, bool isVersion1);
    static void readAdjustmentGroup (const Instance&, const juce::XmlElement&);
    static void readSyncGroup (InstanceSettings&, const Instance&, const juce::XmlElement&);
    static void readPause (const InstanceSettings&, const Instance&, const juce::XmlElement&);
};
