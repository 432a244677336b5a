// The mouse read-out's texts from records written by the test, its box and
// its bounded search for the true peak of a pixel.

#include "HistoryFixture.h"
#include "gui/meters/BackgroundVerticalLinesAndCaption.h"
#include "gui/meters/MousePositionInfo.h"

namespace
{
    const juce::String minusInfinity { juce::CharPointer_UTF8 ("-\xe2\x88\x9e") };
}

class MousePositionInfoTest : public HistoryFixture
{
protected:
    MousePositionInfo info { &history };
};

TEST_F (MousePositionInfoTest, LeftOfTimeZeroNothingIsRead)
{
    append (100, -20.0f);
    info.setTimeOffsetAndRange (-20.0, 30.0);
    const auto texts = info.textsAt (-3.0, 600);
    EXPECT_EQ (texts.time, "-");
    EXPECT_EQ (texts.integrated, minusInfinity);
    EXPECT_EQ (texts.shortTerm, minusInfinity);
    EXPECT_EQ (texts.momentary, minusInfinity);
    EXPECT_EQ (texts.loudnessRange, "-");
}

TEST_F (MousePositionInfoTest, TheTimeTextFollowsTheCaptionMode)
{
    // Five seconds without a host time (no time signature), then the host
    // plays from 100 s in 4/4 at 120 bpm.
    append (50, -20.0f);
    setHostPlayingFrom (100.0);
    appendWithHostTime (100, -20.0f);

    struct Case
    {
        int mode;
        double t;
        juce::String expected;
    };

    // Measurement time needs no host time; the host's modes show "-" where
    // the host gave none.
    const Case cases[] = {
        { 1, 2.5, "2.5s" },   { 1, 12.0, "12.0s" }, { 2, 2.5, "-" },  { 3, 2.5, "-" },
        { 2, 12.0, "" },      { 3, 12.0, "" },      { 1, -0.1, "-" }, { 2, -0.1, "-" },
        { 7, 12.0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " at " + juce::String (c.t));
        info.getTimeCaptionModeValue() = c.mode;
        const auto text = info.textsAt (c.t, 600).time;

        if (c.expected.isNotEmpty())
        {
            EXPECT_EQ (text, c.expected);
        }
        else if (c.mode == 2 || c.mode == 3)
        {
            // The record at 12 s, the same one the time grid labels.
            EXPECT_EQ (text, BackgroundVerticalLinesAndCaption::hostTimeText (history.getRecordAtTime (12.0), c.mode, true));
            EXPECT_NE (text, "-");
        }
        else
        {
            EXPECT_EQ (text, "");
        }
    }
}

TEST_F (MousePositionInfoTest, TheTruePeakIsTheHighestOfThePixelUnderTheMouse)
{
    // 4 h on 600 pixels: 24 s a pixel. A peak of -1 dB at 100 s lies in the
    // pixel that ends at 110 s; one of +3 dB at 80 s does not.
    append (800, { -20.0f, -20.0f, -20.0f, -25.0f, -15.0f, -10.0f });
    append (1, { -20.0f, -20.0f, -20.0f, -25.0f, -15.0f, 3.0f });
    append (199, { -20.0f, -20.0f, -20.0f, -25.0f, -15.0f, -10.0f });
    append (1, { -20.0f, -20.0f, -20.0f, -25.0f, -15.0f, -1.0f });
    append (2000, { -20.0f, -20.0f, -20.0f, -25.0f, -15.0f, -10.0f });

    info.setTimeOffsetAndRange (0.0, 14400.0);
    EXPECT_EQ (info.textsAt (110.0, 600).truePeak, "-1.00");
    EXPECT_EQ (info.textsAt (90.0, 600).truePeak, "3.00");

    // A short range reads the single record at t.
    info.setTimeOffsetAndRange (0.0, 20.0);
    EXPECT_EQ (info.textsAt (110.0, 600).truePeak, "-10.00");
    EXPECT_EQ (info.textsAt (100.1, 600).truePeak, "-1.00");
    EXPECT_EQ (info.textsAt (110.0, 600).momentary, "-20.0");
    EXPECT_EQ (info.textsAt (110.0, 600).loudnessRange, "10.0");
}

TEST_F (MousePositionInfoTest, ThePeakOfAWidePixelIsSearchedInSmallChunks)
{
    struct Case
    {
        double start, end;
    };

    // A one-pixel graph at 4 h, a 24 s pixel, a chunk exactly, a point, and
    // spans reaching before time 0.
    for (const auto& c : { Case { 0.1, 14400.0 }, Case { 86.1, 110.0 }, Case { 10.0, 35.6 }, Case { 50.0, 50.0 },
                           Case { -23.9, 0.0 }, Case { -100.0, 3000.0 } })
    {
        SCOPED_TRACE (juce::String (c.start) + " … " + juce::String (c.end));
        std::vector<std::pair<double, double>> calls;

        // A made-up history whose peak rises with time, so the maximum is
        // the value at the end.
        const auto peak = MousePositionInfo::maximumInChunks (c.start, c.end, [&] (double a, double b)
        {
            calls.emplace_back (a, b);
            return (float) b;
        });

        EXPECT_EQ (peak, (float) c.end);
        ASSERT_FALSE (calls.empty());
        EXPECT_EQ (calls.front().first, c.start);
        EXPECT_EQ (calls.back().second, c.end);

        for (size_t i = 0; i < calls.size(); ++i)
        {
            // At most 256 records under one hold of the lock …
            EXPECT_LE (calls[i].second - calls[i].first, MousePositionInfo::chunkRecords / 10.0 + 1.0e-9);

            // … and no record between two chunks left out.
            if (i > 0)
            {
                EXPECT_EQ (calls[i].first, calls[i - 1].second);
            }
        }
    }
}

TEST_F (MousePositionInfoTest, TheBoxHasItsWidthBeforeTheFontHeightEverChanges)
{
    const int templateWidth = juce::Font (20.0f).getStringWidth ("....t = 10d 23h 44m 55.8s.....");
    EXPECT_EQ (info.getContentWidth(), templateWidth);

    // Bar widths 45 and 46 give the font height it already has.
    info.setFontHeight (20);
    EXPECT_EQ (info.getContentWidth(), templateWidth);

    info.setFontHeight (30);
    EXPECT_EQ (info.getContentWidth(), juce::Font (30.0f).getStringWidth ("....t = 10d 23h 44m 55.8s....."));
}

TEST_F (MousePositionInfoTest, TheBoxShowsTheValuesUnderTheMouse)
{
    append (300, { -18.4f, -19.6f, -21.2f, -27.0f, -16.5f, -3.25f });
    info.setSize (600, 340);
    info.setFontHeight (18);
    info.setLineBottom (300);
    info.getColourValue() = "ffffc800";
    info.setTimeOffsetAndRange (0.0, 30.0);
    info.setMousePositionOverride (juce::Point<int> (301, 120));
    const auto image = Snapshot::render (info);
    Snapshot::save (image, "history-read-out");

    EXPECT_TRUE (info.wasDrawnLastTime());
    EXPECT_TRUE (isNear (image.getPixelAt (300, 50), juce::Colour (0xffffc800)));
    const auto box = info.getBoxBounds();
    EXPECT_EQ (box.getRight(), 590);
    EXPECT_EQ (box.getBottom(), 330);
    EXPECT_GE (box.getWidth(), info.getContentWidth());

    const auto texts = info.textsAt (15.0, 600);
    EXPECT_EQ (texts.integrated, "-21.2");
    EXPECT_EQ (texts.truePeak, "-3.25");
    EXPECT_EQ (texts.loudnessRange, "10.5");
    EXPECT_EQ (texts.time, "15.0s");

    // Outside the component nothing is drawn.
    info.setMousePositionOverride (juce::Point<int> (700, 120));
    Snapshot::render (info);
    EXPECT_FALSE (info.wasDrawnLastTime());
}

TEST_F (MousePositionInfoTest, TheAnimationOvershootsBeforeItSettles)
{
    struct Case
    {
        float position, size;
    };

    for (const auto& c : { Case { -0.1f, 1.0f }, Case { 0.0f, 1.0f }, Case { 0.2f, 1.1f }, Case { 0.4f, 1.2f },
                           Case { 0.7f, 0.6f }, Case { 1.0f, 0.0f }, Case { 1.5f, 0.0f } })
        EXPECT_NEAR (MousePositionInfo::easeOvershoot (c.position), c.size, 1.0e-6) << c.position;
}

TEST_F (MousePositionInfoTest, TheBoxFitsTheGraphAndMovesAwayFromThePointer)
{
    append (300, { -18.4f, -19.6f, -21.2f, -27.0f, -16.5f, -3.25f });
    info.setFontHeight (18);
    info.getColourValue() = "ffffc800";
    info.setTimeOffsetAndRange (0.0, 30.0);
    const juce::StringArray everything { "I", "S", "M", "t", "TP", "LRA" };

    struct Case
    {
        const char* name;
        int width, height, mouseX;
        bool onLeft;
        int minimumLines; // -1: all six, in the two columns
    };

    const Case cases[] = {
        { "wide, pointer left", 600, 340, 100, false, -1 },
        { "wide, pointer over the box", 600, 340, 560, true, -1 },
        { "a 160 px graph", 160, 340, 40, false, 6 },
        { "a 160 px graph, pointer right", 160, 340, 140, true, 6 },
        { "narrow and low", 160, 80, 40, false, 1 },
        { "tiny", 40, 30, 20, false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        info.setSize (c.width, c.height);
        info.setLineBottom (c.height - 40);
        info.setMousePositionOverride (juce::Point<int> (c.mouseX, c.height / 3));
        const auto image = Snapshot::render (info);
        Snapshot::save (image, juce::String ("history-read-out-") + juce::String (c.width) + "x" + juce::String (c.height)
                                   + (c.onLeft ? "-left" : "-right"));

        const auto box = info.getBoxBounds();
        EXPECT_TRUE (info.getLocalBounds().contains (box)) << box.toString();
        // A box as wide as the room has no side to choose.
        if (box.getWidth() < c.width - 20)
        {
            EXPECT_EQ (box.getX() == 10, c.onLeft) << box.toString();
        }

        if (c.minimumLines < 0)
        {
            EXPECT_EQ (info.getShownLines(), everything);
            EXPECT_EQ (info.getBoxFontHeight(), 18);
        }
        else
        {
            EXPECT_GE (info.getShownLines().size(), c.minimumLines);
            EXPECT_TRUE (info.getShownLines().contains ("I"));
        }

        // The pointer's line is not under the box where the graph has room
        // for two boxes.
        if (2 * box.getWidth() <= c.width - 20)
        {
            EXPECT_FALSE (box.getHorizontalRange().contains (c.mouseX - 1)) << box.toString();
        }
    }
}
