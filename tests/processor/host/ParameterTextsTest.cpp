// The texts hosts show for the parameters: a value with its unit where the
// host has room, the value alone where it has not, never a value cut in the
// middle; and the parameters' own conversions use them, so every format
// reads the same.

#include "processor/DorvikAudioProcessor.h"
#include "processor/host/ParameterTexts.h"

#include <gtest/gtest.h>

TEST (ParameterTexts, ValuesReadWithTheirUnitOrAloneWithoutRoom)
{
    const struct
    {
        const char* what;
        juce::String text;
        const char* expected;
    } cases[] = {
        { "target, room enough", ParameterTexts::loudness (-16.0f, 128), "-16.0 LUFS" },
        { "target, no limit", ParameterTexts::loudness (-23.04f, 0), "-23.0 LUFS" },
        { "target, VST2 width", ParameterTexts::loudness (-16.0f, 7), "-16.0" },
        { "target, lowest", ParameterTexts::loudness (-60.0f, 7), "-60.0" },
        { "target at zero has no sign", ParameterTexts::loudness (-0.01f, 128), "0.0 LUFS" },
        { "gain, room enough", ParameterTexts::gain (0.0f, 128), "0.00 LU" },
        { "gain, two decimals", ParameterTexts::gain (-6.123f, 128), "-6.12 LU" },
        { "gain, VST2 width", ParameterTexts::gain (-60.0f, 7), "-60.00" },
        { "gain, VST2 width, above", ParameterTexts::gain (12.5f, 7), "12.50" },
        { "gain near zero has no sign", ParameterTexts::gain (-0.001f, 128), "0.00 LU" },
        { "gain with room for its unit", ParameterTexts::gain (1.5f, 7), "1.50 LU" },
        { "gain, narrower than the number", ParameterTexts::gain (-60.0f, 4), "-60." },
        { "sync off", ParameterTexts::syncGroup (0, 128), "off" },
        { "sync group", ParameterTexts::syncGroup (12, 128), "Group 12" },
        { "sync group, VST2 width", ParameterTexts::syncGroup (12, 7), "12" },
        { "sync group below ten, VST2 width", ParameterTexts::syncGroup (3, 7), "3" },
        { "sync off, VST2 width", ParameterTexts::syncGroup (0, 7), "off" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.text, juce::String (c.expected));
    }
}

TEST (ParameterTexts, SyncGroupTextsNameTheirGroup)
{
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {
        { "off", 0 }, { "OFF", 0 }, { "Group 12", 12 }, { "group 3", 3 }, { "12", 12 }, { " 32 ", 32 },
        { "33", -1 }, { "0", -1 }, { "", -1 }, { "Group", -1 }, { "-3", -1 }, { "1x", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (ParameterTexts::syncGroupOfText (c.text, 33), c.expected);
    }
}

// What VST3 and VST2 hosts read: the parameters' own text for a value, at
// the length the host asks for, and the value for a text a user typed.
TEST (ParameterTexts, EveryParameterReadsSensiblyAtAnyWidth)
{
    DorvikAudioProcessor processor;

    const struct
    {
        const char* name;
        float value; // normalised
        const char* wide;
        const char* narrow; // VST2
    } cases[] = {
        { "Reset", 0.0f, "Off", "Off" },
        { "Pause", 1.0f, "On", "On" },
        { "Adjust", 0.0f, "Off", "Off" },
        { "Adjustment target", 44.0f / 60.0f, "-16.0 LUFS", "-16.0" },
        { "Adjustment target", 0.0f, "-60.0 LUFS", "-60.0" },
        { "Enable adjustment gain", 1.0f, "On", "On" },
        { "Adjustment gain", 0.5f, "0.00 LU", "0.00 LU" },
        { "Adjustment gain", 0.5123457f, "1.48 LU", "1.48 LU" },
        { "Adjustment gain", 0.0f, "-60.00 LU", "-60.00" },
        { "Sync group", 0.0f, "off", "off" },
        { "Sync group", 12.0f / 32.0f, "Group 12", "12" },
        { "Sync group", 1.0f, "Group 32", "32" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (c.value));
        juce::AudioProcessorParameter* parameter = nullptr;

        for (auto* p : processor.getParameters())
            if (p->getName (64) == c.name)
                parameter = p;

        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getText (c.value, 128), juce::String (c.wide));
        EXPECT_EQ (parameter->getText (c.value, ParameterTexts::vst2MaximumLength), juce::String (c.narrow));

        // A host that lets the user type the text back lands on the value.
        EXPECT_NEAR (parameter->getValueForText (c.wide), c.value, 1.0e-3f);
        EXPECT_NEAR (parameter->getValueForText (c.narrow), c.value, 1.0e-3f);
    }
}
