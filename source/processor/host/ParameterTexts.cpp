/*
 * Formats parameter values for hosts as a number followed by its unit. When the host's field is
 * too narrow, it drops the unit first and then cuts the number. It also reads a sync group text
 * back into its choice index.
 */
#include "ParameterTexts.h"

#include "../export/TextNumbers.h"

namespace
{
    // A length of 0 or less leaves the host no limit, as the framework reads it.
    bool fits (const juce::String& text, int maximumLength)
    {
        return maximumLength <= 0 || text.length() <= maximumLength;
    }

    juce::String valueWithUnit (const juce::String& value, const char* unit, int maximumLength)
    {
        const auto whole = value + " " + unit;

        if (fits (whole, maximumLength))
            return whole;

        // Example: "-16.0 LUFS" has 10 characters, so with 7 allowed "-16.0" comes alone; a value
        // wider than the field keeps only its first maximumLength characters.
        return fits (value, maximumLength) ? value : value.substring (0, maximumLength);
    }
}

juce::String ParameterTexts::loudness (float lufs, int maximumLength)
{
    return valueWithUnit (TextNumbers::fixed ((double) lufs, 1), "LUFS", maximumLength);
}

juce::String ParameterTexts::gain (float lu, int maximumLength)
{
    return valueWithUnit (TextNumbers::fixed ((double) lu, 2), "LU", maximumLength);
}

juce::String ParameterTexts::syncGroup (int choice, int maximumLength)
{
    if (choice <= 0)
        return "off";

    const juce::String number (choice);
    const auto whole = "Group " + number;

    // The widest group decides, so that one host field never mixes the forms.
    return fits ("Group 99", maximumLength) ? whole : number;
}

int ParameterTexts::syncGroupOfText (const juce::String& text, int numChoices)
{
    const auto trimmed = text.trim();

    if (trimmed.equalsIgnoreCase ("off"))
        return 0;

    // substring (5) drops the five letters of "group" in any case, so "Group 12", "group12" and
    // "12" all reach "12".
    const auto number = trimmed.startsWithIgnoreCase ("group") ? trimmed.substring (5).trim() : trimmed;

    if (number.isEmpty() || ! number.containsOnly ("0123456789"))
        return -1;

    const auto choice = number.getIntValue();
    // Choice 0 is off, so "0", or a number at or beyond numChoices, names no group and gives -1.
    return choice >= 1 && choice < numChoices ? choice : -1;
}
