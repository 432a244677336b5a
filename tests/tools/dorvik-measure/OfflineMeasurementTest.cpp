// The picture dorvik-measure writes of the plug-in window.

#include "../../../tools/dorvik-measure/OfflineMeasurement.h"
#include "support/FreshUserFolder.h"
#include "support/Snapshot.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

namespace
{
    // Measures a stereo signal held in memory, as the tool measures a file.
    auto measureStereo (OfflineMeasurement& measurement, const juce::AudioBuffer<float>& signal)
    {
        return measurement.measure ("sine", 48000.0, 2, signal.getNumSamples(),
                                    [&signal] (juce::AudioBuffer<float>& block, juce::int64 position)
                                    {
                                        for (int channel = 0; channel < 2; ++channel)
                                            block.copyFrom (channel, 0, signal, channel, (int) position,
                                                            block.getNumSamples());
                                        return block.getNumSamples();
                                    });
    }
}

TEST (OfflineMeasurementPicture, ShowsTheLoudnessRangeNumberWhateverItsBlinkPhase)
{
    FreshUserFolder::clear();
    const auto file = juce::File (DORVIK_SNAPSHOT_DIR).getChildFile ("measure-blink-phase.png");
    juce::File (DORVIK_SNAPSHOT_DIR).createDirectory();

    OfflineMeasurement::Options options;
    options.picture = file;
    OfflineMeasurement measurement (options);

    // 1.5 s: the live view would hide the number at this moment
    // (shown for 1.2 s of every 1.8 s in the first minute).
    const auto signal = TestSignals::sine (2, { 0, 1 }, 1000.0, -20.0, 48000.0, 72000);
    const auto report = measureStereo (measurement, signal);
    ASSERT_EQ (report.pictureError, "");
    ASSERT_NEAR (report.duration, 1.5, 0.01);

    const auto image = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 862);

    // The "LRA" number of the default layout; empty, it is all background.
    const juce::Rectangle<int> number (623, 341, 42, 37);
    const auto background = image.getPixelAt (number.getX(), number.getY());
    int drawn = 0;

    for (int y = number.getY(); y < number.getBottom(); ++y)
        for (int x = number.getX(); x < number.getRight(); ++x)
            drawn += image.getPixelAt (x, y) != background ? 1 : 0;

    EXPECT_GT (drawn, 30);
    FreshUserFolder::clear();
}

TEST (OfflineMeasurementPicture, ShowsTheTargetTheTextReports)
{
    FreshUserFolder::clear();
    juce::File (DORVIK_SNAPSHOT_DIR).createDirectory();
    const auto signal = TestSignals::sine (2, { 0, 1 }, 1000.0, -30.0, 48000.0, 4 * 48000);

    // The same measurement against two targets: the window must show each.
    const auto pictureFor = [&signal] (double target)
    {
        OfflineMeasurement::Options options;
        options.target = target;
        options.picture = juce::File (DORVIK_SNAPSHOT_DIR).getChildFile ("measure-target" + juce::String (target) + ".png");
        OfflineMeasurement measurement (options);
        const auto report = measureStereo (measurement, signal);
        EXPECT_EQ (report.pictureError, "");
        return juce::ImageFileFormat::loadFrom (options.picture);
    };

    const auto atDefault = pictureFor (OfflineMeasurement::Options().target);
    const auto atOther = pictureFor (-40.0);
    ASSERT_TRUE (atDefault.isValid() && atOther.isValid());

    int differing = 0;

    for (int y = 0; y < atDefault.getHeight(); ++y)
        for (int x = 0; x < atDefault.getWidth(); ++x)
            differing += atDefault.getPixelAt (x, y) != atOther.getPixelAt (x, y) ? 1 : 0;

    EXPECT_GT (differing, 100);
    FreshUserFolder::clear();
}

TEST (OfflineMeasurementPicture, ShowsTheHistoryOfTheWholeFile)
{
    FreshUserFolder::clear();
    juce::File (DORVIK_SNAPSHOT_DIR).createDirectory();

    // 100 s in three scenes: the 2-minute span holds it, time 0 at x 88; the
    // first scene lies below the default scale.
    const auto signal = TestSignals::segments (2, 48000.0, { { -30.0, 20.0 }, { -16.0, 30.0 }, { -24.0, 50.0 } });
    OfflineMeasurement::Options options;
    options.picture = juce::File (DORVIK_SNAPSHOT_DIR).getChildFile ("measure-history-whole-file.png");
    OfflineMeasurement measurement (options);
    const auto report = measureStereo (measurement, signal);
    ASSERT_EQ (report.pictureError, "");
    const auto image = juce::ImageFileFormat::loadFrom (options.picture);
    ASSERT_TRUE (image.isValid());

    // Graph columns that show data differ from the background in many rows
    // (the range band above all); before time 0 only the grid's rows do.
    const auto background = image.getPixelAt (300, 5);
    const auto drawnRows = [&] (int x)
    {
        int count = 0;

        for (int y = 12; y < 330; ++y)
            count += image.getPixelAt (x, y) != background ? 1 : 0;

        return count;
    };

    EXPECT_LT (drawnRows (40), 50);

    for (const int x : { 200, 300, 420, 525 })
        EXPECT_GT (drawnRows (x), 100) << x;

    FreshUserFolder::clear();
}

namespace
{
    bool isRoundStep (int step)
    {
        for (const int round : OfflineMeasurement::roundSteps)
            if (step == round)
                return true;

        return step > 10 && step % 10 == 0;
    }

    // Ten labels a round step apart, each a multiple of it.
    void expectRoundLabels (const juce::StringArray& labels, int step, const juce::String& what)
    {
        ASSERT_EQ (labels.size(), 10) << what;
        EXPECT_TRUE (isRoundStep (step)) << what << ": step " << step;

        for (int i = 0; i < labels.size(); ++i)
        {
            const double value = labels[i].getDoubleValue();
            EXPECT_EQ (labels[i], juce::String ((int) std::lround (value))) << what << ": label " << labels[i];
            EXPECT_EQ ((int) std::lround (value) % step, 0) << what << ": label " << labels[i] << ", step " << step;

            if (i > 0)
            {
                EXPECT_EQ (labels[i - 1].getIntValue() - labels[i].getIntValue(), step) << what;
            }
        }
    }

    // The longest run of pixels of colour in row y between x0 and x1.
    int longestRun (const juce::Image& image, int y, int x0, int x1, juce::Colour colour)
    {
        int longest = 0, run = 0;

        for (int x = x0; x < x1; ++x)
        {
            run = image.getPixelAt (x, y) == colour ? run + 1 : 0;
            longest = juce::jmax (longest, run);
        }

        return longest;
    }
}

TEST (OfflineMeasurementScale, StepsAreRoundAndLabelsOnTheirMultiples)
{
    struct Case
    {
        double low, high;
        int span, offset;
    };

    for (const auto& c : { Case { -10.0, -10.0, 27, 0 }, Case { -66.0, -66.0, 27, 0 }, Case { -30.0, -13.4, 27, 0 },
                           Case { -75.0, -13.4, 27, 0 }, Case { -21.2, -16.4, 9, 0 }, Case { -80.0, 20.0, 27, 0 },
                           Case { -30.0, -13.4, 27, -23 }, Case { -250.0, 90.0, 27, 0 }, Case { -30.0, -20.0, 36, 0 } })
    {
        const juce::String what = juce::String (c.low) + " to " + juce::String (c.high) + ", offset " + juce::String (c.offset);
        const std::vector<OfflineMeasurement::MarkRoom> marks { { (float) c.high, 0.12f } };
        const auto scale = OfflineMeasurement::fitScale ((float) c.low, (float) c.high, marks, c.span, c.offset);
        ASSERT_TRUE (scale.has_value()) << what;
        EXPECT_TRUE (isRoundStep (scale->step)) << what;
        EXPECT_EQ (scale->maxValue - scale->minValue, 9 * scale->step) << what;
        EXPECT_GE (scale->maxValue - scale->minValue, c.span) << what;
        EXPECT_EQ ((scale->maxValue - c.offset) % scale->step, 0) << what;
        // The file's course and the mark below its number.
        EXPECT_LE (scale->minValue, std::floor (c.low) - 3.0) << what;
        EXPECT_GE (scale->maxValue, std::ceil (c.high) + 2.0) << what;
        EXPECT_GE (scale->maxValue - (float) c.high, 0.12f * (float) (scale->maxValue - scale->minValue)) << what;

        // The smallest step that holds it: the next finer one does not.
        if (scale->step > 3)
        {
            int finer = 0;

            for (const int round : { 1, 2, 3, 5, 6, 10, 20, 30, 40, 50, 60 })
                if (round < scale->step && 9 * round >= c.span)
                    finer = round;

            if (finer > 0)
            {
                const int top = c.offset + finer * (int) std::ceil ((juce::jmax (std::ceil (c.high) + 2.0, c.high + 0.12 * 9 * finer) - c.offset) / finer);
                EXPECT_GT (top - 9 * finer, std::floor (c.low) - 3.0) << what << ": step " << finer << " would hold it";
            }
        }
    }

    EXPECT_FALSE (OfflineMeasurement::fitScale (-400.0f, -400.0f, {}, 27, 0).has_value());
}

// Files whose scale the picture fits: a loud, a quiet one, one whose short-
// term maximum lies just below the default scale's top, and a wide one.
TEST (OfflineMeasurementPicture, ScaleHasRoundLabelsAndMarksMissTheirNumbers)
{
    struct File
    {
        const char* name;
        std::vector<TestSignals::Segment> parts;
    };

    const std::vector<File> files {
        { "loud", { { -10.0, 8.0 } } },
        { "quiet", { { -66.0, 8.0 } } },
        { "near-top", { { -16.4, 10.0 }, { -40.0, 10.0 } } },
        { "mid", { { -13.4, 10.0 }, { -30.0, 10.0 } } },
        { "wide", { { -6.0, 10.0 }, { -14.0, 10.0 }, { -22.0, 10.0 }, { -30.0, 10.0 } } },
    };

    for (const auto& f : files)
    {
        FreshUserFolder::clear();
        juce::File (DORVIK_SNAPSHOT_DIR).createDirectory();
        OfflineMeasurement::Options options;
        options.picture = juce::File (DORVIK_SNAPSHOT_DIR).getChildFile (juce::String ("measure-scale-") + f.name + ".png");
        OfflineMeasurement measurement (options);
        const auto report = measureStereo (measurement, TestSignals::segments (2, 48000.0, f.parts));
        ASSERT_EQ (report.pictureError, "") << f.name;
        ASSERT_NE (report.pictureLayout, nullptr) << f.name;
        const auto& layout = *report.pictureLayout;
        expectRoundLabels (layout.labels, layout.scale.step, f.name);

        // Too wide for the default 3 LU steps.
        if (juce::String (f.name) == "wide")
        {
            EXPECT_GE (layout.scale.step, 5);
        }

        const auto image = juce::ImageFileFormat::loadFrom (options.picture);
        ASSERT_TRUE (image.isValid()) << f.name;
        // S_Max at least: the default window shows it.
        ASSERT_FALSE (layout.marks.empty()) << f.name;

        for (const auto& mark : layout.marks)
        {
            // The 2-pixel line covers the rows y - 1 and y.
            const int lineTop = (int) mark.y - 1;
            EXPECT_GE (lineTop, mark.numberText.getBottom()) << f.name << ": the line crosses the number";
            EXPECT_LT (lineTop, mark.bar.getBottom()) << f.name;

            // The line is where the layout says, across the whole bar ...
            const auto lineColour = image.getPixelAt (mark.bar.getCentreX(), lineTop);
            EXPECT_GE (longestRun (image, lineTop, mark.bar.getX(), mark.bar.getRight(), lineColour), mark.bar.getWidth() - 1)
                << f.name;

            // ... and none of its kind runs through the number's rows.
            for (int y = mark.numberText.getY(); y < mark.numberText.getBottom(); ++y)
                EXPECT_LT (longestRun (image, y, mark.bar.getX(), mark.bar.getRight(), lineColour), mark.bar.getWidth() * 3 / 4)
                    << f.name << ": row " << y;
        }
    }

    FreshUserFolder::clear();
}
