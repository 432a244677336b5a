#pragma once

#include "processor/state/SettingsTable.h"

#include <juce_graphics/juce_graphics.h>

// A valid value of a setting other than its current one, for tests that walk
// the settings table: the entry's own safe range must leave it as it is.
namespace ChangedSetting
{
    inline juce::var of (const SettingsTable::Entry& entry, const juce::var& current)
    {
        if (current.isBool())
            return ! (bool) current;

        if (current.isDouble())
            return (double) current + ((double) current < 0.0 ? 0.5 : -0.5);

        if (current.isString())
        {
            if (entry.safeText != nullptr && entry.safeText ("10 20 300 400"))
                if (auto text = *entry.safeText ("10 20 300 400"); text != current.toString())
                    return text;

            return juce::Colour (0xff123456).toString() != current.toString() ? juce::Colour (0xff123456).toString()
                                                                            : juce::Colour (0xff654321).toString();
        }

        // Whole numbers: the first step away that the entry keeps.
        for (const int step : { 1, -1, 10, -10, 100, -100 })
        {
            const int candidate = (int) current + step;
            const int safe = entry.safeInteger != nullptr ? entry.safeInteger (candidate) : candidate;

            if (safe != (int) current)
                return safe;
        }

        return {};
    }
}
