#pragma once

#include <juce_core/juce_core.h>

// The texts hosts show for the parameters' values, with their units, in the
// parameters' own conversions, so that every format shows the same. A host
// asks with the room its field has: VST2 allows a value eight bytes with the
// end of the text (its unit goes in a field of its own), so without room for
// the whole text the value comes alone, never cut in the middle ("Group 1"
// for group 12).
//
// Any thread: pure functions.
class ParameterTexts
{
public:
    // "-16.0 LUFS", or "-16.0" where the unit has no room.
    static juce::String loudness (float lufs, int maximumLength);

    // "-6.00 LU", or "-6.00".
    static juce::String gain (float lu, int maximumLength);

    // "off" or "Group 12", or the group's number alone.
    static juce::String syncGroup (int choice, int maximumLength);

    // The choice a text names: "off", "Group 12" or "12"; -1 for none.
    static int syncGroupOfText (const juce::String& text, int numChoices);

    // The widest a VST2 host's value or unit may be, without the end of the
    // text (kVstMaxParamStrLen is eight bytes).
    static constexpr int vst2MaximumLength = 7;
};
