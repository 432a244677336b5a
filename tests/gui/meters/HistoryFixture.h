#pragma once

// A history store of its own with records written by the test, for the
// history views.

#include "engine/LoudnessHistoryData.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <atomic>

class HistoryFixture : public ::testing::Test
{
protected:
    struct Values
    {
        float momentary, shortTerm, integrated, rangeLow, rangeHigh;
        float truePeak = -10000.0f;
    };

    // count records with the same values; the duration follows the records.
    void append (int count, Values v)
    {
        for (int i = 0; i < count; ++i)
        {
            history.appendLoudness (v.momentary, v.shortTerm, v.integrated, v.rangeLow, v.rangeHigh);

            if (v.truePeak > -10000.0f)
                history.setTruePeak (v.truePeak, v.truePeak);
        }

        // The last writes wait in the writer's queue while the history's
        // upkeep thread reads; the views must see them all.
        EXPECT_TRUE (Snapshot::waitUntil ([this] { return history.flushPending(); }));
        history.setMeasurementDuration ((float) history.getLastRecord().measurementTime);
    }

    void append (int count, float loudness) { append (count, { loudness, loudness, loudness, loudness - 5.0f, loudness + 5.0f }); }

    // The host plays in 4/4 at 120 bpm from the given second on.
    void setHostPlayingFrom (double seconds)
    {
        position.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        position.setTimeInSeconds (seconds);
        position.setPpqPosition (seconds * 2.0);
        history.setHostPosition (&position);
    }

    // Appends records while the host moves on by 0.1 s with each.
    void appendWithHostTime (int count, float loudness)
    {
        for (int i = 0; i < count; ++i)
        {
            append (1, loudness);
            const double seconds = position.getTimeInSeconds().orFallback (0.0) + 0.1;
            position.setTimeInSeconds (seconds);
            position.setPpqPosition (seconds * 2.0);
        }
    }

    static bool isNear (juce::Colour actual, juce::Colour expected, int tolerance = 24)
    {
        return std::abs (actual.getRed() - expected.getRed()) + std::abs (actual.getGreen() - expected.getGreen())
                   + std::abs (actual.getBlue() - expected.getBlue()) < tolerance
               && actual.getAlpha() > 128;
    }

    static bool isEmpty (juce::Colour c) { return c.getAlpha() == 0; }

    // Rows of column x that hold the colour, top to bottom.
    static std::vector<int> rowsOf (const juce::Image& image, int x, juce::Colour colour)
    {
        std::vector<int> rows;

        for (int y = 0; y < image.getHeight(); ++y)
            if (isNear (image.getPixelAt (x, y), colour))
                rows.push_back (y);

        return rows;
    }

    LoudnessHistoryData history;
    juce::AudioPlayHead::PositionInfo position;
};
