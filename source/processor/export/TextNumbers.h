#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>

// Numbers as text. Integer parsing for text from files and hosts reads like
// the framework's (leading white space, an optional minus, the digits up to
// the first other character, 0 for no digits) but saturates instead of
// overflowing, so hostile numbers cannot cause undefined behaviour.
namespace TextNumbers
{
    // value with decimals places, never "-0.0": a reading that rounds to
    // zero has no sign a reader could take for a direction.
    inline juce::String fixed (double value, int decimals)
    {
        auto text = juce::String (value, decimals);
        return text.startsWithChar ('-') && text.substring (1).containsOnly ("0.") ? text.substring (1) : text;
    }

    inline int64_t toInt64 (const juce::String& text)
    {
        auto s = text.getCharPointer().findEndOfWhitespace();
        const bool negative = *s == '-';

        if (negative)
            ++s;

        constexpr auto limit = std::numeric_limits<int64_t>::max();
        int64_t magnitude = 0;

        for (auto c = *s; c >= '0' && c <= '9'; c = *++s)
        {
            const int digit = (int) (c - '0');
            magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
        }

        return negative ? -magnitude : magnitude;
    }

    inline int toInt (const juce::String& text)
    {
        return (int) juce::jlimit<int64_t> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                            toInt64 (text));
    }
}
