// The history graphs drawn from records written by the test: where samples
// lie, a step at the right x, colours that change where the line crosses a
// tolerance boundary, the range band's rows, and records or views that are
// damaged.

#include "support/PureColours.h"
#include "HistoryFixture.h"
#include "gui/meters/HistoryPaintClipper.h"
#include "gui/meters/LoudnessHistory.h"
#include "gui/meters/LoudnessHistoryMulticolour.h"
#include "gui/meters/LoudnessRangeHistory.h"

#include <cmath>
#include <limits>

namespace
{
    using namespace PureColours;
    // Float NaN and infinity, written into records by the damaged-records test as momentary,
    // short-term, integrated and range values.
    constexpr float notANumberF = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinityF = std::numeric_limits<float>::infinity();
}

// A 600 × 300 graph of -60 … 0 LUFS: y = -5 × loudness.
class LoudnessHistoryTest : public HistoryFixture
{
protected:
    // Gives any graph the shared geometry: 600 × 300 pixels, a red line and, by default, the view
    // 0 … 20 s, which is 30 pixels a second, so a record every 0.1 s lies 3 pixels from the next.
    template <typename Graph>
    void setUp (Graph& graph, double offset = 0.0, double range = 20.0)
    {
        graph.setSize (600, 300);
        graph.getColourValue() = red.toString();
        graph.setTimeOffsetAndRange (offset, range);
    }

    // With y = -5 × loudness, -25, -23 and -21 LUFS land on rows 125, 115 and 105. JUCE calls
    // Value listeners asynchronously, so the pending messages are delivered before the graph is
    // drawn.
    void setUpColours (LoudnessHistoryMulticolour& graph)
    {
        // Target -23 with +2/-2: boundaries on rows 105, 115 and 125.
        graph.getTargetValue() = -23.0;
        graph.getUpperToleranceValue() = 2.0;
        graph.getLowerToleranceValue() = -2.0;
        graph.getLowColourValue() = red.toString();
        graph.getLowerToleranceColourValue() = green.toString();
        graph.getUpperToleranceColourValue() = blue.toString();
        graph.getOverColourValue() = yellow.toString();
        Snapshot::deliverMessages();
    }

    // The scale's ends, shared by every graph built in these tests.
    juce::Value minValue { juce::var (-60) };
    juce::Value maxValue { juce::var (0) };
};

TEST_F (LoudnessHistoryTest, SamplesFollowTheViewAndDecimateLongRanges)
{
    // step is records per sample, x0 the x of record h0, and drawn whether computeSampleGrid
    // accepts the view at all.
    struct Case
    {
        const char* name;
        double width, range, offset;
        bool drawn;
        int step;
        double pixelsPerStep, x0;
        juce::int64 h0;
    };

    // Worked rows: at 4 s on 800 pixels a record spans 20 pixels, and offset 10 s is record 100,
    // so x0 is 0. At 4 h on 600 pixels a pixel spans 24 s, or 240 records, and with offset 30 s h0
    // is 240, not 300.
    const Case cases[] = {
        // Right after a reset: the first sample one step left of the right edge.
        { "reset view", 600, 20, -20, true, 1, 3.0, 597.0, -1 },
        { "before time 0", 600, 20, -20.1, false, 0, 0, 0, 0 },
        { "4 s on 800 px", 800, 4, 10, true, 1, 20.0, -2000.0 + 100 * 20.0, 100 },
        { "4 h on 600 px", 600, 14400, 0, true, 240, 1.0, 0.0, 0 },
        { "4 h, offset off the step grid", 600, 14400, 30, true, 240, 1.0, -2.0 + 1.0, 240 },
        { "one pixel", 1, 20, 0, true, 200, 1.0, 0.0, 0 },
        { "no width", 0, 20, 0, false, 0, 0, 0, 0 },
        { "negative range", 600, -30, 0, false, 0, 0, 0, 0 },
        { "zero range", 600, 0, 0, false, 0, 0, 0, 0 },
        { "range not a number", 600, std::nan (""), 0, false, 0, 0, 0, 0 },
        { "infinite range", 600, HUGE_VAL, 0, false, 0, 0, 0, 0 },
        { "offset not a number", 600, 20, std::nan (""), false, 0, 0, 0, 0 },
        { "absurd offset", 600, 20, 1.0e30, false, 0, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        History::SampleGrid grid;
        // False rejects views with no width, a range that is zero, negative or not finite, or an
        // offset that is not a number or absurdly large.
        ASSERT_EQ (History::computeSampleGrid (c.width, c.range, c.offset, grid), c.drawn);

        if (! c.drawn)
            continue;

        EXPECT_EQ (grid.step, c.step);
        EXPECT_DOUBLE_EQ (grid.pixelsPerStep, c.pixelsPerStep);
        EXPECT_DOUBLE_EQ (grid.x0, c.x0);
        EXPECT_EQ (grid.h0, c.h0);

        // The last sample is the first at or beyond the right edge.
        EXPECT_GE (grid.xOf (grid.count - 1), c.width);
        EXPECT_LT (grid.xOf (grid.count - 2), c.width);
        EXPECT_LE (grid.count, 4 * c.width + 16);
    }
}

TEST_F (LoudnessHistoryTest, AStepInLoudnessAppearsAtItsTimeAndMovesWithTheGain)
{
    append (100, -40.0f); // 0 … 10 s
    append (100, -20.0f); // 10 … 20 s
    LoudnessHistory graph (minValue, maxValue, &history, LoudnessHistory::momentaryMode);
    setUp (graph);

    struct Case
    {
        float gainDb;
        int rowBefore, rowAfter;
    };

    // Record h ends at h / 10 s, so the step lies between x 300 and 303.
    for (const auto& c : { Case { 0.0f, 200, 100 }, Case { 3.0f, 185, 85 }, Case { -6.0f, 230, 130 } })
    {
        SCOPED_TRACE (c.gainDb);
        // The gain Value holds a linear factor, converted here from decibels.
        graph.getGainValue() = std::pow (10.0, (double) c.gainDb / 20.0);
        const auto image = Snapshot::render (graph);

        for (const int x : { 30, 150, 298 })
            for (const int y : rowsOf (image, x, red))
                EXPECT_NEAR (y, c.rowBefore, 2) << "x " << x;

        for (const int x : { 306, 450, 595 })
            for (const int y : rowsOf (image, x, red))
                EXPECT_NEAR (y, c.rowAfter, 2) << "x " << x;

        // Without these, the row loops above would pass on an empty column.
        EXPECT_FALSE (rowsOf (image, 150, red).empty());
        EXPECT_FALSE (rowsOf (image, 450, red).empty());
        // The rise itself, within three pixels.
        EXPECT_GE (rowsOf (image, 301, red).size(), 20u);
    }
}

TEST_F (LoudnessHistoryTest, TheColouredLineChangesColourWhereItCrossesABoundary)
{
    // Row 150 lies below the lower boundary (red); row 75 lies above the upper boundary (yellow).
    append (100, -30.0f); // row 150: low
    append (100, -15.0f); // row 75: over
    LoudnessHistoryMulticolour graph (minValue, maxValue, &history, LoudnessHistory::shortTermMode);
    setUp (graph);
    setUpColours (graph);
    const auto image = Snapshot::render (graph);
    Snapshot::save (image, "history-multicolour-jump");

    EXPECT_FALSE (rowsOf (image, 200, red).empty());
    EXPECT_TRUE (rowsOf (image, 200, yellow).empty());
    EXPECT_FALSE (rowsOf (image, 400, yellow).empty());
    EXPECT_TRUE (rowsOf (image, 400, red).empty());

    // The jump from x 300 to 303 is split at rows 125, 115 and 105.
    const auto pieces = LoudnessHistoryMulticolour::splitByInterval ({ { 300, 150 }, { 303, 75 } }, graph.getBoundaryRows(), 600);
    ASSERT_EQ (pieces.size(), 4u);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (pieces[(size_t) i].interval, i);

    // Interpolated crossing: from (300, 150) to (303, 75) the line rises 25 rows per pixel, so it
    // meets row 125 one pixel later, at x 301.
    EXPECT_FLOAT_EQ (pieces[0].points.back().x, 301.0f);
    EXPECT_FLOAT_EQ (pieces[0].points.back().y, 125.0f);
    EXPECT_FLOAT_EQ (pieces[1].points.back().y, 115.0f);
    EXPECT_FLOAT_EQ (pieces[2].points.back().y, 105.0f);
    EXPECT_FLOAT_EQ (pieces[3].points.back().y, 75.0f);

    // Each colour lies on its side of its boundaries in the picture.
    for (int x = 0; x < 600; ++x)
    {
        // Green and blue stay within their bands, with 2 rows to spare for line width and
        // anti-aliasing.
        for (const int y : rowsOf (image, x, green))
            EXPECT_TRUE (y >= 113 && y <= 127) << x << ", " << y;

        for (const int y : rowsOf (image, x, blue))
            EXPECT_TRUE (y >= 103 && y <= 117) << x << ", " << y;
    }
}

TEST_F (LoudnessHistoryTest, BoundariesOnOneRowOnlyChangeTheColour)
{
    struct Case
    {
        const char* name;
        // Boundary rows in the order lower boundary, target, upper boundary, as setUpColours
        // places them.
        std::array<float, 3> rows;
        std::vector<juce::Point<float>> points;
        std::vector<int> intervals;
    };

    // The tables show that a point on a boundary row counts to the interval above it, while
    // crossing rows that coincide still yields one piece per interval, some of zero length.
    const Case cases[] = {
        // Upper tolerance 0: target and upper boundary on one row, the line
        // ending exactly on it.
        { "upper tolerance 0, onto the row", { 125, 115, 115 }, { { 0, 150 }, { 10, 115 } }, { 0, 1, 2, 3 } },
        { "upper tolerance 0, through the row", { 125, 115, 115 }, { { 0, 150 }, { 10, 100 } }, { 0, 1, 2, 3 } },
        { "lower tolerance 0, down through the row", { 115, 115, 105 }, { { 0, 110 }, { 10, 120 } }, { 2, 1, 0 } },
        { "both 0, down through", { 115, 115, 115 }, { { 0, 100 }, { 10, 130 } }, { 3, 2, 1, 0 } },
        { "both 0, from the row up", { 115, 115, 115 }, { { 0, 115 }, { 10, 100 } }, { 3 } },
        { "flat on a boundary", { 125, 115, 105 }, { { 0, 115 }, { 10, 115 }, { 20, 140 } }, { 2, 1, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto pieces = LoudnessHistoryMulticolour::splitByInterval (c.points, c.rows, 600);
        ASSERT_EQ (pieces.size(), c.intervals.size());

        for (size_t i = 0; i < pieces.size(); ++i)
        {
            EXPECT_EQ (pieces[i].interval, c.intervals[i]);

            // Zero-height crossings must not divide into NaN or infinite points.
            for (const auto& point : pieces[i].points)
                EXPECT_TRUE (std::isfinite (point.x) && std::isfinite (point.y));
        }

        // Splitting never drops or moves the line's last point.
        EXPECT_EQ (pieces.back().points.back(), c.points.back());
    }
}

TEST_F (LoudnessHistoryTest, TheRangeBandSpansItsRows)
{
    // The range band from -30 to -20 LUFS covers rows 150 up to 100.
    append (200, { -30.0f, -30.0f, -30.0f, -30.0f, -20.0f });
    LoudnessRangeHistory graph (minValue, maxValue, &history);
    setUp (graph);
    const auto image = Snapshot::render (graph);

    for (const int x : { 50, 300, 590 })
    {
        const auto rows = rowsOf (image, x, red);
        ASSERT_FALSE (rows.empty()) << x;
        EXPECT_NEAR (rows.front(), 100, 1) << x;
        EXPECT_NEAR (rows.back(), 150, 1) << x;
        // The band is solid: no row between its top and bottom is missing.
        EXPECT_EQ ((int) rows.size(), rows.back() - rows.front() + 1) << x;
    }
}

TEST_F (LoudnessHistoryTest, NothingIsDrawnWithoutEnoughRecords)
{
    LoudnessHistory momentary (minValue, maxValue, &history, LoudnessHistory::momentaryMode);
    LoudnessHistoryMulticolour shortTerm (minValue, maxValue, &history, LoudnessHistory::shortTermMode);
    LoudnessRangeHistory range (minValue, maxValue, &history);
    // Offset -19 s puts the view at -19 … 1 s, so time 0 lies at x 570.
    setUp (momentary, -19.0);
    setUp (shortTerm, -19.0);
    setUpColours (shortTerm);
    setUp (range, -19.0);

    const auto drawn = [] (juce::Component& graph)
    {
        const auto image = Snapshot::render (graph);
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += isEmpty (image.getPixelAt (x, y)) ? 0 : 1;

        return count;
    };

    EXPECT_EQ (drawn (momentary), 0);
    EXPECT_EQ (drawn (shortTerm), 0);
    EXPECT_EQ (drawn (range), 0);

    // One record: the line is there, the coloured line needs two.
    append (1, -20.0f);
    // A single record is drawn by the plain line; the coloured line needs two points for a
    // segment.
    EXPECT_GT (drawn (momentary), 0);
    EXPECT_EQ (drawn (shortTerm), 0);
}

TEST_F (LoudnessHistoryTest, DamagedRecordsAndViewsDrawOnlyInsideTheGraph)
{
    // Valid records frame runs of NaN, both infinities, a value far below the scale and huge
    // values, so the damaged ones fall mid-line.
    append (50, -20.0f);
    append (10, { notANumberF, notANumberF, notANumberF, notANumberF, notANumberF });
    append (10, { infinityF, infinityF, infinityF, infinityF, infinityF });
    append (10, { -infinityF, -infinityF, -infinityF, -infinityF, -infinityF });
    append (10, { -400.0f, -400.0f, -400.0f, -400.0f, -400.0f });
    append (10, { 1.0e30f, 1.0e30f, 1.0e30f, -1.0e30f, 1.0e30f });
    append (10, -10.0f);

    // The graphs sit in a clipper on rows 100 … 400 of a taller parent; every pixel outside that
    // strip must stay empty.
    juce::Component parent;
    parent.setSize (600, 500);
    HistoryPaintClipper clipper;
    clipper.setBounds (0, 100, 600, 300);
    parent.addAndMakeVisible (clipper);

    LoudnessRangeHistory range (minValue, maxValue, &history);
    LoudnessHistory momentary (minValue, maxValue, &history, LoudnessHistory::momentaryMode);
    LoudnessHistoryMulticolour shortTerm (minValue, maxValue, &history, LoudnessHistory::shortTermMode);
    setUpColours (shortTerm);

    for (auto* graph : std::initializer_list<LoudnessHistory*> { &range, &momentary, &shortTerm })
    {
        clipper.addAndMakeVisible (graph);
        graph->getColourValue() = red.toString();
    }

    // The clipper lays each graph over its whole area, as the bounds check shows.
    clipper.resized();
    EXPECT_EQ (momentary.getBounds(), juce::Rectangle<int> (0, 0, 600, 300));

    struct View
    {
        const char* name;
        double offset, range;
    };

    for (const auto& view : { View { "whole", 0.0, 20.0 }, View { "narrow range", 5.0, 4.0 }, View { "4 h", 0.0, 14400.0 },
                              View { "negative range", 0.0, -30.0 }, View { "zero range", 0.0, 0.0 },
                              View { "range not a number", 0.0, std::nan ("") }, View { "offset not a number", std::nan (""), 20.0 } })
    {
        SCOPED_TRACE (view.name);

        // Set through the History base type that all three graphs share.
        for (auto* graph : std::initializer_list<History*> { &range, &momentary, &shortTerm })
            graph->setTimeOffsetAndRange (view.offset, view.range);

        const auto image = Snapshot::render (parent);

        for (int y = 0; y < image.getHeight(); ++y)
        {
            if (y >= 100 && y < 400)
                continue;

            // Every third column keeps the full-image scan short.
            for (int x = 0; x < image.getWidth(); x += 3)
                ASSERT_TRUE (isEmpty (image.getPixelAt (x, y))) << x << ", " << y;
        }
    }

    // A graph of no width or a single pixel.
    for (const int width : { 0, 1 })
    {
        // Only required not to fail while drawing; nothing is checked.
        clipper.setSize (width, 300);
        Snapshot::render (parent);
    }
}

TEST_F (LoudnessHistoryTest, TimesStayTrueAfterTheOldestRecordsAreDropped)
{
    // A store capped a little above an hour drops the oldest hour.
    LoudnessHistoryData capped (40000);

    for (int i = 0; i < 60000; ++i)
    {
        capped.appendLoudness (-20.0f, -20.0f, -20.0f, -25.0f, -15.0f);

        // ensureCapacity runs during the fill and once after; only after it does the count drop by
        // recordsPerHour, as the assertion checks.
        if (i % 1000 == 0)
            capped.ensureCapacity();
    }

    capped.ensureCapacity();
    // 60000 records at 0.1 s each measure 6000 s.
    capped.setMeasurementDuration (6000.0f);
    ASSERT_EQ (capped.getNumberOfRecords(), 60000 - LoudnessHistoryData::recordsPerHour);

    // 3590 … 3610 s: the records before 3600 s are gone, so the line starts
    // in the middle.
    LoudnessHistory graph (minValue, maxValue, &capped, LoudnessHistory::momentaryMode);
    // At 30 pixels a second, 3600 s lies at x 300: column 290 is about 3599.7 s, before the kept
    // records, and column 320 is about 3600.7 s, on row 100 for -20 LUFS.
    setUp (graph, 3590.0, 20.0);
    const auto image = Snapshot::render (graph);
    EXPECT_TRUE (rowsOf (image, 290, red).empty());
    ASSERT_FALSE (rowsOf (image, 320, red).empty());
    EXPECT_NEAR (rowsOf (image, 320, red).front(), 100, 2);
}
