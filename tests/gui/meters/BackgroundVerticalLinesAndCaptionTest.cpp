// The time grid's texts and lines: durations, host-time captions from the
// same record the read-out shows, and grids too narrow to draw.

#include "HistoryFixture.h"
#include "gui/meters/BackgroundVerticalLinesAndCaption.h"

#include <limits>

class BackgroundVerticalLinesAndCaptionTest : public HistoryFixture
{
};

TEST_F (BackgroundVerticalLinesAndCaptionTest, DurationsReadAsHoursMinutesAndSeconds)
{
    struct Case
    {
        double seconds;
        bool withTenths;
        const char* expected;
    };

    const Case cases[] = {
        { 0.7, false, "0s" },           { 90, false, "1m 30s" },        { 3600, false, "1h" },
        { 3725, false, "1h 2m 5s" },    { -90, false, "-1m -30s" },     { 61.3, true, "1m 1.3s" },
        { 60.5, true, "1m" },           { 12.0, true, "12.0s" },
        // The tenths carry into minutes and hours instead of "60.0s".
        { 59.96, true, "1m" },          { 119.97, true, "2m" },         { 3599.96, true, "1h" },
        { -59.96, true, "-1m" },        { 59.96, false, "59s" },
        // Host times that are no times.
        { std::numeric_limits<double>::quiet_NaN(), true, "-" }, { std::numeric_limits<double>::infinity(), false, "-" },
        { -std::numeric_limits<double>::infinity(), true, "-" }, { 1.0e300, true, "-" }, { -3.0e9, false, "-" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (BackgroundVerticalLinesAndCaption::formatDuration (c.seconds, c.withTenths), c.expected)
            << c.seconds << (c.withTenths ? " with tenths" : "");
}

TEST_F (BackgroundVerticalLinesAndCaptionTest, HostCaptionsComeFromTheRecordTheReadOutShows)
{
    setHostPlayingFrom (100.0);
    appendWithHostTime (200, -20.0f);

    // The record at 12 s ends at 12 s; the one after it is where the host
    // has already moved on.
    const auto atTwelve = history.getRecordAtTime (12.0);
    const auto after = history.getRecord (120);
    ASSERT_NE (atTwelve.tick, after.tick);

    const auto bars = juce::String (atTwelve.bar) + ":" + juce::String (atTwelve.beat) + ":" + juce::String (atTwelve.tick);
    EXPECT_EQ (BackgroundVerticalLinesAndCaption::captionAt (history, 12.0, 2), bars);
    EXPECT_EQ (BackgroundVerticalLinesAndCaption::captionAt (history, 12.0, 3),
               BackgroundVerticalLinesAndCaption::formatDuration (atTwelve.hostTime, false));

    // None before time 0 or beyond the data in the host's modes; measurement
    // time labels every line.
    EXPECT_EQ (BackgroundVerticalLinesAndCaption::captionAt (history, -10.0, 2), "");
    EXPECT_EQ (BackgroundVerticalLinesAndCaption::captionAt (history, 40.0, 3), "");
    EXPECT_EQ (BackgroundVerticalLinesAndCaption::captionAt (history, -10.0, 1), "-10s");
}

TEST_F (BackgroundVerticalLinesAndCaptionTest, NoHostTimeNoRecordNoCaption)
{
    // An empty store (a reset between the check and the read) and records
    // without a host time.
    for (const int mode : { 2, 3 })
        EXPECT_EQ (BackgroundVerticalLinesAndCaption::captionAt (history, 0.0, mode), "") << mode;

    append (200, -20.0f);
    history.setMeasurementDuration (20.0f);

    for (const int mode : { 2, 3 })
        for (const double t : { 0.0, 5.0, 12.0, 20.0 })
            EXPECT_EQ (BackgroundVerticalLinesAndCaption::captionAt (history, t, mode), "") << mode << " at " << t;
}

TEST_F (BackgroundVerticalLinesAndCaptionTest, LinesLieMoreThan132PixelsApart)
{
    struct Case
    {
        double range;
        int width, spacing;
    };

    for (const auto& c : { Case { 20, 600, 5 }, Case { 30, 600, 10 }, Case { 4, 800, 2 }, Case { 3600, 600, 1200 },
                           Case { 14400, 600, 3600 }, Case { 14400, 110, 17400 } })
    {
        SCOPED_TRACE (juce::String (c.range) + " s on " + juce::String (c.width));
        const int spacing = BackgroundVerticalLinesAndCaption::lineSpacing (c.range, c.width);
        EXPECT_EQ (spacing, c.spacing);
        EXPECT_GT (spacing * c.width / c.range, 132.0);
    }
}

TEST_F (BackgroundVerticalLinesAndCaptionTest, ANarrowGridDrawsNothing)
{
    append (100, -20.0f);
    BackgroundVerticalLinesAndCaption grid (&history);
    grid.getLinesColourValue() = "ff00ff00";
    grid.setTimeOffsetAndRange (5.0, 10.0); // a line at 14 s, x 98

    for (const auto& [width, drawn] : { std::pair { 109, false }, std::pair { 110, true } })
    {
        grid.setSize (width, 200);
        const auto image = Snapshot::render (grid);
        int pixels = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                pixels += isEmpty (image.getPixelAt (x, y)) ? 0 : 1;

        EXPECT_EQ (pixels > 0, drawn) << width;
    }
}

TEST_F (BackgroundVerticalLinesAndCaptionTest, OnlyCaptionsThatFitWholeAreDrawn)
{
    struct Case
    {
        const char* label;
        double offset;
        std::vector<juce::String> captions;
        int edgeLeft, edgeRight; // the strip that must stay free of text
    };

    // Lines at x 3.5 ("-20s" would read "20s") and x 594.5 ("10s" would run
    // into the scale's unit).
    const Case cases[] = {
        { "line at the left edge", -20.2, { "", "-10s", "0s" }, 0, 14 },
        { "line at the right edge", -19.75, { "-10s", "0s", "" }, 586, 600 },
    };

    append (400, -20.0f);
    BackgroundVerticalLinesAndCaption grid (&history);
    grid.getLinesColourValue() = "ff00ff00";
    grid.getCaptionsColourValue() = "ffff0000";
    grid.setSize (600, 200);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        grid.setTimeOffsetAndRange (c.offset, 30.0);
        const auto lines = grid.getLines();
        std::vector<juce::String> captions;

        for (const auto& line : lines)
        {
            captions.push_back (line.caption);

            if (line.caption.isNotEmpty())
            {
                EXPECT_GE (line.captionBox.getX(), 0);
                EXPECT_LE (line.captionBox.getRight(), 600 - BackgroundVerticalLinesAndCaption::captionClearance);
            }
        }

        EXPECT_EQ (captions, c.captions);

        const auto image = Snapshot::render (grid);
        Snapshot::save (image, juce::String ("time-captions-") + (c.edgeLeft == 0 ? "left" : "right"));

        for (int y = 178; y < 200; ++y)
            for (int x = c.edgeLeft; x < c.edgeRight; ++x)
                ASSERT_TRUE (isEmpty (image.getPixelAt (x, y))) << x << ", " << y;
    }
}
