#pragma once

#include "SettingsTable.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

class DorvikAudioProcessor;

// The "DorvikState" element: how the processor's settings (SettingsTable)
// and its parameters are written for the host and into presets, and how such
// an element (also one of the 1.x generation) is applied with the tab locks.
// Values that would harm the views (sizes, ranges, non-finite numbers) are
// brought into a safe range on reading; valid values pass unchanged.
class StateXml
{
public:
    static std::unique_ptr<juce::XmlElement> create (const DorvikAudioProcessor& processor,
                                                     const juce::String& presetName, bool forHost);
    static void load (DorvikAudioProcessor& processor, const juce::XmlElement& xml, bool isPreset);

    // Parsing of text from hosts and files. Text that is not valid UTF-8 is
    // refused: the framework's parser can read past the end of such text.
    static std::unique_ptr<juce::XmlElement> parseText (const char* text, size_t numBytes);
    // A chunk in the framework's binary form (a header, then the text).
    static std::unique_ptr<juce::XmlElement> parseChunk (const void* data, size_t numBytes);

    static int startOfRootElement (const juce::String& xml);

    // Whether the framework's parser would never return from the text: a
    // processing instruction after the root element has begun ("<a><?x?>b</a>").
    static bool hasInstructionInsideElement (const juce::String& xml);

    // A position and size of the floating settings window in the form the
    // window writes it ("x y w h", "fs x y w h" when full screen), or empty.
    // Nothing else is taken from a state or a settings file, nor written.
    static bool isWindowState (const juce::String& text);

    struct ColourKey
    {
        const char* name;
        juce::String DorvikAudioProcessor::* member;
    };

    // The 31 colours, in the order in which they are written.
    static const std::array<ColourKey, 31>& getColourKeys();

    static constexpr int minimumEditorSize = SettingsTable::minimumEditorSize;
    static constexpr int maximumEditorSize = SettingsTable::maximumEditorSize;
    static constexpr int loudnessLimit = SettingsTable::loudnessLimit;
    static constexpr int maximumWindowStateLength = 1024;
    static constexpr int minimumAdjustmentThreshold = SettingsTable::minimumAdjustmentThreshold;


private:
    // The first generation's true-peak tolerance, in tenths of a dB, 1
    // meaning "auto".
    static double versionOneTruePeakTolerance (int tenths);
    static void readViewGroup (DorvikAudioProcessor&, const juce::XmlElement&, bool isVersion1);
    static void readAdjustmentGroup (DorvikAudioProcessor&, const juce::XmlElement&);
    static void readSyncGroup (DorvikAudioProcessor&, const juce::XmlElement&);
    static void readPause (DorvikAudioProcessor&, const juce::XmlElement&);
};
