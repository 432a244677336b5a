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
