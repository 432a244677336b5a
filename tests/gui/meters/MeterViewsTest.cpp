// The scale, the bars and the numbers, rendered and looked at pixel by pixel.

#include "support/PureColours.h"
#include "gui/meters/BackgroundGrid.h"
#include "gui/meters/BackgroundGridCaption.h"
#include "gui/meters/LoudnessBar.h"
#include "gui/meters/LoudnessBarMulticolour.h"
#include "gui/meters/LoudnessBarRangeSlider.h"
#include "gui/meters/LoudnessNumeric.h"
#include "gui/meters/LoudnessRangeBar.h"
#include "gui/meters/LoudnessScaleMapping.h"
#include "gui/meters/MultiChannelLoudnessBar.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    using namespace PureColours;

    // Compares the packed ARGB words, so a match needs the exact pure colour at full alpha;
    // anti-aliased edge pixels would fail, which is why the tests probe pixels well inside a
    // filled area.
    bool isColour (const juce::Colour& actual, const juce::Colour& expected)
    {
        return actual.getARGB() == expected.getARGB();
    }

    // Only alpha is checked, so a fully transparent pixel counts as empty whatever its RGB bytes
    // are.
    bool isEmpty (const juce::Colour& actual) { return actual.getAlpha() == 0; }

    // The first row from the top in column x that is not transparent, or
    // the height when the column is empty.
    int topOfColumn (const juce::Image& image, int x)
    {
        // Scans down from row 0. A bar filled up to -23 LUFS on the default 270-pixel scale
        // returns 90, and a column with no drawn pixel returns the image height.
        for (int y = 0; y < image.getHeight(); ++y)
            if (! isEmpty (image.getPixelAt (x, y)))
                return y;

        return image.getHeight();
    }

    // A quiet NaN, fed to the views to check that non-finite input draws nothing, or draws nothing
    // wrong.
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
}

// Each test gets fresh juce::Values, so a range or loudness changed by one test never reaches
// another; the views under test are bound to these Values and react to their changes.
class MeterViews : public ::testing::Test
{
protected:
    // The default scale: -41 … -14 LUFS over 270 pixels, 10 pixels per LU.
    juce::Value minValue { juce::var (-41) };
    // A span of 27 LU (from -41 to -14) on 270 pixels gives 10 pixels per LU, so a value v maps to
    // row (-14 - v) * 10.
    juce::Value maxValue { juce::var (-14) };
    // Far below the -41 minimum, so a bar built on this value starts out empty.
    juce::Value loudness { juce::var (-300.0) };
};

TEST_F (MeterViews, ScaleLabelsFollowTheRangeAndTheRelativeOffset)
{
    juce::Value offset { juce::var (0) };
    // Taken together, the 10 and 32 pixels are left out of the labelled height, as 312 - 42 = 270
    // shows.
    BackgroundGridCaption caption (10, 32, minValue, maxValue, offset);
    caption.setSize (35, 312);

    // Ten labels run from the maximum down to the minimum in nine equal steps: 27 LU / 9 = 3 LU
    // per step.
    EXPECT_EQ (caption.getLabelTexts().joinIntoString (" "), "-14 -17 -20 -23 -26 -29 -32 -35 -38 -41");
    EXPECT_EQ (caption.getUnitText(), "LUFS");

    minValue = -24;
    // A span of 10 LU gives steps of 10 / 9 ≈ 1.11 LU. Inner labels get one decimal (-15.1, -16.2,
    // …), while the whole-numbered ends are shown without one.
    EXPECT_EQ (caption.getLabelTexts().joinIntoString (" "), "-14 -15.1 -16.2 -17.3 -18.4 -19.6 -20.7 -21.8 -22.9 -24");

    minValue = -41;
    offset = -23;
    // Every label is shifted by the offset: -14 - (-23) = 9 at the top and -41 + 23 = -18 at the
    // bottom, and the unit becomes relative.
    EXPECT_EQ (caption.getLabelTexts().joinIntoString (" "), "9 6 3 0 -3 -6 -9 -12 -15 -18");
    EXPECT_EQ (caption.getUnitText(), "LU");

    // Colours are set as ARGB hex strings through the view's colour Value.
    caption.getColourValue() = "ffd3d3d3";
    Snapshot::save (Snapshot::render (caption), "scale-relative");

    // A damaged (empty) range labels every line with its one value.
    minValue = -14;
    offset = 0;
    // With minimum equal to maximum, all nine steps are zero. The render that follows only checks
    // that drawing such a range completes.
    EXPECT_EQ (caption.getLabelTexts().joinIntoString (" "), "-14 -14 -14 -14 -14 -14 -14 -14 -14 -14");
    Snapshot::render (caption);
}

TEST_F (MeterViews, DraggingTheScaleMovesAndZoomsTheRange)
{
    juce::Value offset { juce::var (0) };
    BackgroundGridCaption caption (10, 32, minValue, maxValue, offset);
    // This first sizing is replaced inside the loop, which resizes the caption to fit each case's
    // span.
    caption.setSize (35, 312); // 270 labelled pixels: 10 per LU

    struct Case
    {
        int startMin, startMax, dx, dy, expectedMin, expectedMax;
    };

    // Vertically, 10 pixels make one LU and a downward drag raises the range. Horizontally, 12
    // pixels make one LU: 24 px gives 2 LU, and 360 px would give 30 LU, but the minimum stops 1
    // LU below the maximum. Near ±200 the whole range stops and keeps its span.
    const Case cases[] = {
        { -41, -14, 0, 9, -41, -14 },     // less than one unit: nothing
        { -41, -14, 11, 0, -41, -14 },    // less than 12 pixels: nothing
        { -41, -14, 0, 30, -38, -11 },    // down by three units raises both
        { -41, -14, 0, -30, -44, -17 },   // up lowers both
        { -41, -14, 24, 0, -39, -14 },    // right zooms in
        { -41, -14, -24, 0, -43, -14 },   // left zooms out
        { -41, -14, 360, 0, -15, -14 },   // never narrower than 1 LU
        { 190, 195, 0, 500, 195, 200 },   // pinned at the top, the span kept
        { -195, -190, 0, -500, -200, -195 }, // pinned at the bottom
    };

    for (const auto& c : cases)
    {
        minValue = c.startMin;
        maxValue = c.startMax;
        // Keeps 10 pixels per LU for every starting span, since the 42 unlabelled pixels are added
        // to the height.
        caption.setSize (35, 10 + 32 + 10 * (c.startMax - c.startMin));
        const juce::Point<float> start (17.0f, 100.0f);
        // The press comes first so the drag is measured from the start point. Both events carry
        // the start as the press position.
        caption.mouseDown (Snapshot::mouseEvent (caption, start, start));
        caption.mouseDrag (Snapshot::mouseEvent (caption, start + juce::Point<float> ((float) c.dx, (float) c.dy), start));
        EXPECT_EQ ((int) minValue.getValue(), c.expectedMin) << c.dx << ", " << c.dy;
        EXPECT_EQ ((int) maxValue.getValue(), c.expectedMax) << c.dx << ", " << c.dy;
    }
}

TEST_F (MeterViews, GridDrawsTenLines)
{
    BackgroundGrid grid;
    grid.getColourValue() = "ff373737";
    // A height of 271 leaves room for a last line on row 270 below the 270-pixel scale.
    grid.setSize (20, 271);
    const auto image = Snapshot::render (grid);
    int lines = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        if (! isEmpty (image.getPixelAt (10, y)))
            ++lines;

    EXPECT_GE (lines, 10);
    // Lines drawn at fractional positions can spread over two rows, so 10 lines may cover up to 20
    // rows.
    EXPECT_LE (lines, 20); // each line may touch two rows
    EXPECT_FALSE (isEmpty (image.getPixelAt (10, 0)));
    EXPECT_TRUE (isEmpty (image.getPixelAt (10, 15)));
}

TEST_F (MeterViews, SingleColourBarFillsFromTheBottomToTheValue)
{
    LoudnessBar bar (loudness, minValue, maxValue);
    bar.getColourValue() = "ff0000ff";
    bar.setSize (20, 270);

    struct Case
    {
        double value;
        int expectedTop;
    };

    // -23 → (-14 + 23) * 10 = 90. -41 and anything lower give an empty column (270). Anything at
    // or above -14 fills to row 0. NaN draws nothing.
    for (const auto& c : { Case { -23.0, 90 }, Case { -41.0, 270 }, Case { -300.0, 270 }, Case { 50.0, 0 },
                           Case { -14.0, 0 }, Case { notANumber, 270 } })
    {
        loudness = c.value;
        const auto image = Snapshot::render (bar);
        EXPECT_EQ (topOfColumn (image, 10), c.expectedTop) << c.value;
    }

    loudness = -23.0;
    bar.getShowMaximumLoudnessValue() = true;
    // (-14 + 18) * 10 = 40.
    bar.getMaximumLoudnessValue() = -18.0; // 40 pixels from the top
    const auto image = Snapshot::render (bar);
    EXPECT_TRUE (isColour (image.getPixelAt (10, 40), blue));
    // Row 60 lies between the mark at 40 and the body's top at 90, so it shows that the mark is a
    // thin line and not a fill.
    EXPECT_TRUE (isEmpty (image.getPixelAt (10, 60)));
    Snapshot::save (image, "bar-momentary");
}

TEST_F (MeterViews, MulticolourBarShowsTheIntervalsItReaches)
{
    LoudnessBarMulticolour bar (loudness, minValue, maxValue);
    // The tolerances are relative to the target: -23 + 1 = -22 → row 80, and -23 - 1 = -24 → row
    // 100.
    bar.getTargetValue() = -23.0;       // row 90
    bar.getUpperToleranceValue() = 1.0; // row 80
    bar.getLowerToleranceValue() = -1.0; // row 100
    bar.getOverColourValue() = "ffff0000";
    bar.getUpperToleranceColourValue() = "ffffff00";
    bar.getLowerToleranceColourValue() = "ff00ff00";
    bar.getLowColourValue() = "ff0000ff";
    bar.setSize (30, 270);

    // -23.5 → row 95. Row 97 lies between the target and the lower tolerance (green), and row 150
    // lies below row 100 (blue).
    loudness = -23.5;
    auto image = Snapshot::render (bar);
    EXPECT_EQ (topOfColumn (image, 15), 95);
    EXPECT_TRUE (isColour (image.getPixelAt (15, 97), green));
    EXPECT_TRUE (isColour (image.getPixelAt (15, 150), blue));
    // The relative number is hidden at -23.5, below the target, and shown at -22.5 with "+0.5",
    // half an LU above it.
    EXPECT_FALSE (bar.getRelativeNumber().isVisible());

    loudness = -22.5;
    image = Snapshot::render (bar);
    EXPECT_TRUE (isColour (image.getPixelAt (15, 87), yellow));
    EXPECT_TRUE (bar.getRelativeNumber().isVisible());
    EXPECT_EQ (bar.getRelativeNumber().getNumber().getText(), "+0.5");

    // Far above the maximum the bar is full, so column 1 shows all four bands from the top: over,
    // upper tolerance (80–90), lower tolerance (90–100) and low.
    loudness = 20.0;
    image = Snapshot::render (bar);
    EXPECT_TRUE (isColour (image.getPixelAt (1, 2), red));
    EXPECT_TRUE (isColour (image.getPixelAt (1, 85), yellow));
    EXPECT_TRUE (isColour (image.getPixelAt (1, 95), green));
    EXPECT_TRUE (isColour (image.getPixelAt (1, 265), blue));
    Snapshot::save (image, "bar-multicolour-full");

    // The maximum mark takes the colour of the interval it lies in.
    loudness = -300.0;
    bar.getShowMaximumLoudnessValue() = true;

    struct Mark
    {
        double maximum;
        juce::Colour expected;
    };

    // Marks placed exactly on a boundary take the colour of the band above it: -22 (row 80) is red
    // and -23 (row 90) is yellow. -24 lands on row 100 and is green, while -30 lands on row 160
    // and is blue.
    for (const auto& mark : { Mark { -22.0, red }, Mark { -23.0, yellow }, Mark { -24.0, green }, Mark { -30.0, blue } })
    {
        bar.getMaximumLoudnessValue() = mark.maximum;
        image = Snapshot::render (bar);
        // The same mapping written as a fraction of the span, e.g. -22 → 270 * (1 - 19/27) = 80.
        const int row = (int) (270.0 * (1.0 - (mark.maximum + 41.0) / 27.0));
        EXPECT_TRUE (isColour (image.getPixelAt (15, row), mark.expected)) << mark.maximum;
    }
}

TEST_F (MeterViews, PerChannelBarsShareTheWidth)
{
    MultiChannelLoudnessBar bars (minValue, maxValue);
    bars.getColourValue() = "ff211e80";
    bars.setSize (20, 270);

    bars.setLevels ({ -23.0f, -300.0f });
    // The 20-pixel width is divided equally between the channels: 20 / 2 = 10.
    EXPECT_EQ (bars.getChannelWidth(), 10);
    auto image = Snapshot::render (bars);
    EXPECT_EQ (topOfColumn (image, 5), 90);
    EXPECT_EQ (topOfColumn (image, 15), 270);

    bars.setLevels ({ -14.0f, -20.0f, -30.0f, 0.0f, -41.0f, -23.0f });
    // 20 / 6 rounds down to 3, so the six channels use columns 0–17 and columns 18–19 stay unused.
    EXPECT_EQ (bars.getChannelWidth(), 3);
    image = Snapshot::render (bars);
    // Column 10 belongs to channel 3 (0 LUFS, above the maximum), and column 13 belongs to channel
    // 4 (exactly at the minimum).
    EXPECT_EQ (topOfColumn (image, 3 * 3 + 1), 0);  // clamped to the top
    EXPECT_EQ (topOfColumn (image, 4 * 3 + 1), 270); // at min: nothing
    EXPECT_EQ (topOfColumn (image, 18), 270);        // the strip that is left over
    Snapshot::save (image, "bars-per-channel");

    bars.setLevels ({});
    // With no channels, the whole width is reported as the channel width.
    EXPECT_EQ (bars.getChannelWidth(), 20);
    Snapshot::render (bars);
}

TEST_F (MeterViews, RangeBarSpansTheLoudnessRange)
{
    juce::Value low { juce::var (-30.0) };
    juce::Value high { juce::var (-20.0) };
    LoudnessRangeBar bar (low, high, minValue, maxValue);
    bar.getColourValue() = "ff0000ff";
    bar.setSize (20, 270);

    auto image = Snapshot::render (bar);
    // The high end at -20 maps to row 60 and the low end at -30 to row 160; rows 155 and 165 sit
    // just inside and just outside that end.
    EXPECT_EQ (topOfColumn (image, 10), 60);
    EXPECT_TRUE (isEmpty (image.getPixelAt (10, 165)));
    EXPECT_FALSE (isEmpty (image.getPixelAt (10, 155)));

    // When both ends are equal, the span is empty and nothing is drawn.
    high = -30.0;
    image = Snapshot::render (bar);
    EXPECT_EQ (topOfColumn (image, 10), 270);
}

TEST_F (MeterViews, NumbersShowOneDecimalAndNoValueBelowMinus300)
{
    struct Case
    {
        float value;
        int offset;
        bool plus;
        const char* expected;
    };

    // Values are shown with one decimal and the offset subtracted first (-20 - (-23) = 3.0). -300
    // is still printed, while anything below it, and NaN, gives the same special text. The plus
    // flag adds "+" only to values above zero.
    const Case cases[] = {
        { -23.0f, 0, false, "-23.0" },
        { -300.0f, 0, false, "-300.0" },
        { -300.1f, 0, false, "-\xe2\x88\x9e" },
        { -20.0f, -23, false, "3.0" },
        { 0.5f, 0, true, "+0.5" },
        { 0.0f, 0, true, "0.0" },
        { std::numeric_limits<float>::quiet_NaN(), 0, false, "-\xe2\x88\x9e" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LoudnessNumeric::formatLoudness (c.value, c.offset, c.plus), juce::String (juce::CharPointer_UTF8 (c.expected)));

    LoudnessNumeric numeric;
    numeric.setCaption ("M_Max", false);
    numeric.setSize (42, 37);
    // The 37-pixel height is split into 19 rows for the caption above and 18 for the number below.
    EXPECT_EQ (numeric.getCaption().getBounds(), juce::Rectangle<int> (0, 0, 42, 19));
    EXPECT_EQ (numeric.getNumber().getBounds(), juce::Rectangle<int> (0, 19, 42, 18));

    juce::Value value { juce::var (20000.0) };
    numeric.getLoudnessValue().referTo (value);
    // juce::Value listeners are told about changes asynchronously, so the message queue has to be
    // run before the text is read.
    Snapshot::deliverMessages();
    // Far above any loudness, 20000 is shown as a plain dash.
    EXPECT_EQ (numeric.getNumber().getText(), "-");

    // Number and caption take the numeric's colour, also when it is bound.
    juce::Value colour { juce::var ("ff00ff00") };
    // Binding the colour with referTo has to reach the child labels just as a plain assignment
    // does.
    numeric.getColourValue().referTo (colour);
    value = -18.4;
    Snapshot::deliverMessages();
    EXPECT_EQ (numeric.getNumber().getColourValue().toString(), "ff00ff00");
    EXPECT_EQ (numeric.getCaption().getColourValue().toString(), "ff00ff00");
    Snapshot::save (Snapshot::render (numeric), "number-m-max");
}

TEST_F (MeterViews, EmptyRangesAndNonFiniteValuesDrawNothingWrong)
{
    minValue = -20;
    maxValue = -20;
    loudness = notANumber;
    juce::Value low { juce::var (notANumber) };
    juce::Value high { juce::var (std::numeric_limits<double>::infinity()) };

    LoudnessBar bar (loudness, minValue, maxValue);
    LoudnessBarMulticolour multicolour (loudness, minValue, maxValue);
    MultiChannelLoudnessBar perChannel (minValue, maxValue);
    LoudnessRangeBar range (low, high, minValue, maxValue);
    multicolour.getTargetValue() = notANumber;

    // The maximum marks on, far from the empty range (an empty range maps
    // them some 10^10 pixels away).
    juce::Value maximum { juce::var (-10.0) };
    bar.getMaximumLoudnessValue().referTo (maximum);
    multicolour.getMaximumLoudnessValue().referTo (maximum);
    bar.getShowMaximumLoudnessValue() = true;
    multicolour.getShowMaximumLoudnessValue() = true;
    bar.getColourValue() = "ff0000ff";

    // A smoke pass with no assertions: every view is drawn with an empty range and with finite,
    // NaN and huge marks, so only a failure while drawing would show up.
    for (const double mark : { -10.0, -30.0, notANumber, 1.0e30 })
    {
        SCOPED_TRACE (mark);
        maximum = mark;

        for (juce::Component* component : std::initializer_list<juce::Component*> { &bar, &multicolour, &perChannel, &range })
        {
            component->setSize (20, 100);
            // One NaN level and one above the range, given again before each render.
            perChannel.setLevels ({ std::numeric_limits<float>::quiet_NaN(), 5.0f });
            Snapshot::render (*component);
        }
    }

    // In the empty range, any loudness above -20 fills the bar to the top. The mark at -300 lies
    // below and adds nothing to column 10.
    loudness = -10.0;
    maximum = -300.0;
    auto image = Snapshot::render (bar);
    EXPECT_EQ (topOfColumn (image, 10), 0);

    // A mark above the visible range is not drawn inside the bar.
    loudness = -300.0;
    maximum = -10.0;
    // Column 10 stays empty down to the component's height of 100.
    image = Snapshot::render (bar);
    EXPECT_EQ (topOfColumn (image, 10), 100);

    // Where rows are kept: at most one row outside the component.
    LoudnessScaleMapping mapping;
    // An empty range is the case where dividing by the span would send rows far away, so every
    // result is checked against [-1, height + 1].
    mapping.setRange (-20.0, -20.0);

    for (const double value : { -10.0, -30.0, -20.0001, 1.0e30, -1.0e30, notANumber })
    {
        SCOPED_TRACE (value);
        const float row = mapping.toRow (value, 100.0f);
        EXPECT_GE (row, -1.0f);
        EXPECT_LE (row, 101.0f);
    }
}

namespace
{
    // Counts the repaints a component asks for, without a window.
    class RepaintCounter : public juce::CachedComponentImage
    {
    public:
        // JUCE sends a component's repaint requests to its cached image. Returning false stops
        // them from going further, so each request is counted once and no window or peer is
        // needed.
        explicit RepaintCounter (int& counter) : count (counter) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++count; return false; }
        bool invalidate (const juce::Rectangle<int>&) override { ++count; return false; }
        void releaseResources() override {}

    private:
        int& count;
    };

    // One change to apply: the Value to set, its new value, the number of repaints expected, and a
    // label for the trace.
    struct RepaintStep
    {
        juce::Value* value;
        juce::var newValue;
        int repaints;
        const char* what;
    };

    void expectRepaints (juce::Component& component, std::initializer_list<RepaintStep> steps)
    {
        int count = 0;
        // Components that are not visible do not ask for repaints, so counting would always give
        // zero.
        component.setVisible (true);
        // Delivered before the counter is installed, so repaints caused by the set-up are not
        // counted in the first step.
        Snapshot::deliverMessages(); // what the set-up changed
        component.setCachedComponentImage (new RepaintCounter (count));

        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.what);
            count = 0;
            *step.value = step.newValue;
            Snapshot::deliverMessages();
            EXPECT_EQ (count, step.repaints);
        }

        // The component owns the counter, which holds a reference to the local count. Removing it
        // here deletes it before count goes out of scope.
        component.setCachedComponentImage (nullptr);
    }
}

TEST_F (MeterViews, BarsRepaintOnlyWhenADrawnRowChanges)
{
    // 10 pixels per LU: a hundredth of an LU stays within a row.
    juce::Value maximum { juce::var (-20.0) };
    juce::Value low { juce::var (-30.0) };
    juce::Value high { juce::var (-20.0) };
    juce::Value target { juce::var (-23.0) };
    loudness = -23.0;

    LoudnessBar bar (loudness, minValue, maxValue);
    bar.setSize (20, 270);
    bar.getShowMaximumLoudnessValue() = true;
    bar.getMaximumLoudnessValue().referTo (maximum);
    expectRepaints (bar, { { &loudness, -23.001, 0, "body within its row" },
                           { &loudness, -22.5, 1, "body five rows up" },
                           { &maximum, -20.001, 0, "mark within its row" },
                           { &maximum, -19.0, 1, "mark ten rows up" },
                           { &bar.getColourValue(), "ff00ff00", 1, "colour" },
                           { &maxValue, -13, 1, "range" } });

    // Undoes the -13 set by the last step above, restoring 10 pixels per LU.
    maxValue = -14;
    LoudnessBarMulticolour multicolour (loudness, minValue, maxValue);
    multicolour.setSize (30, 270);
    multicolour.getTargetValue().referTo (target);
    multicolour.getShowMaximumLoudnessValue() = true;
    multicolour.getMaximumLoudnessValue().referTo (maximum);
    // -23.01 is row 90.1, just below the target, in the lower tolerance band. Moving it to -23.0
    // keeps row 90 but enters the upper band, so the mark's colour changes and forces a repaint.
    maximum = -23.01;
    loudness = -23.0;
    expectRepaints (multicolour, { { &loudness, -23.001, 0, "body within its row" },
                                   { &loudness, -24.0, 1, "body ten rows down" },
                                   { &maximum, -23.001, 0, "mark within its row and interval" },
                                   { &maximum, -23.0, 1, "mark within its row into the next interval" },
                                   { &target, -22.0, 1, "target" },
                                   { &multicolour.getOverColourValue(), "ffff0000", 1, "colour" } });

    LoudnessRangeBar range (low, high, minValue, maxValue);
    range.setSize (20, 270);
    expectRepaints (range, { { &low, -30.001, 0, "lower end within its row" },
                             { &high, -19.999, 0, "upper end within its row" },
                             { &low, -29.0, 1, "lower end ten rows up" },
                             { &high, -21.0, 1, "upper end ten rows down" },
                             { &range.getColourValue(), "ff00ff00", 1, "colour" } });
}

TEST_F (MeterViews, PerChannelBarsRepaintOnlyWhenADrawnRowChanges)
{
    MultiChannelLoudnessBar bars (minValue, maxValue);
    bars.setSize (20, 270);
    bars.setLevels ({ -23.0f, -30.0f });
    bars.setVisible (true);
    Snapshot::deliverMessages();
    int count = 0;
    bars.setCachedComponentImage (new RepaintCounter (count));

    struct Step
    {
        std::vector<float> levels;
        int repaints;
    };

    // -22 moves ten rows. -300 → -301 changes nothing, because both are below the minimum and draw
    // nothing. 10 → 20 also changes nothing, because both are clamped to the top. A third channel
    // narrows every channel.
    const Step steps[] = {
        { { -23.001f, -30.0f }, 0 },   { { -23.001f, -29.999f }, 0 }, { { -22.0f, -29.999f }, 1 },
        { { -22.0f, -300.0f }, 1 },    { { -22.0f, -301.0f }, 0 },    { { 10.0f, -301.0f }, 1 },
        { { 20.0f, -301.0f }, 0 },     { { 20.0f, -301.0f, -20.0f }, 1 },
    };

    for (const auto& step : steps)
    {
        // The step's index in the array, taken by pointer difference.
        SCOPED_TRACE (juce::String (&step - steps));
        count = 0;
        // No message delivery is needed here, so setLevels asks for its repaint straight away.
        bars.setLevels (step.levels);
        EXPECT_EQ (count, step.repaints);
    }

    bars.setCachedComponentImage (nullptr);
}

TEST_F (MeterViews, NumbersRepaintOnlyWhenTheirTextChanges)
{
    LoudnessNumeric numeric;
    numeric.setSize (42, 37);
    numeric.getLoudnessValue() = -23.0;
    auto& number = numeric.getNumber();

    // One decimal after rounding: -23.01 and -22.96 both show -23.0. With offset -23, -22.9 and
    // -22.91 both show 0.1.
    expectRepaints (number, { { &numeric.getLoudnessValue(), -23.01, 0, "same text" },
                              { &numeric.getLoudnessValue(), -22.96, 0, "rounds to the same text" },
                              { &numeric.getLoudnessValue(), -22.9, 1, "new text" },
                              { &numeric.getOffsetValue(), -23, 1, "relative scale" },
                              { &numeric.getLoudnessValue(), -22.91, 0, "same relative text" } });
}

TEST_F (MeterViews, RangeSliderNeverLeavesBothValuesEqual)
{
    LoudnessBarRangeSlider slider;
    slider.setRange (-200.0, 200.0, 1.0);
    slider.setMinAndMaxValues (-30.0, -20.0, juce::dontSendNotification);

    // Even with nudging of the other value turned off, the maximum is pushed up one interval (-20
    // → -19) so the two values never meet.
    slider.setMinValue (-20.0, juce::sendNotificationSync, false);
    EXPECT_EQ (slider.getMinValue(), -20.0);
    EXPECT_EQ (slider.getMaxValue(), -19.0);

    // At the top of the range the lower value gives way.
    slider.setMinAndMaxValues (150.0, 200.0, juce::dontSendNotification);
    // The maximum is already at the range top of 200 and cannot move, so the new minimum is held
    // one interval below it, at 199.
    slider.setMinValue (200.0, juce::sendNotificationSync, false);
    EXPECT_EQ (slider.getMaxValue(), 200.0);
    EXPECT_EQ (slider.getMinValue(), 199.0);
}
