// The history area in the window: graphs and time axis after real-looking
// programmes, at the sizes a user can choose, and the view that continues
// where it was when the window opens again.

#include "MainViewFixture.h"
#include "support/HistoryProgramme.h"

#include <random>

namespace
{
    // Noise shaped like speech (syllables and pauses) or like music (slow
    // swells), measured block by block through the processor.
    void measureProgramme (DorvikAudioProcessor& processor, double seconds, HistoryProgramme::Kind kind)
    {
        constexpr int blockSize = 512;
        constexpr double rate = 48000.0;
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        // A fixed seed, so each run feeds the same samples and the saved snapshots stay
        // comparable.
        std::mt19937 random (7);
        std::normal_distribution<float> noise (0.0f, 1.0f);
        // The filter state carries across blocks, so the noise has no jump at block boundaries.
        float lowPassed = 0.0f;

        // For 30 s, 1 440 000 samples make 2812.5 blocks, so the loop runs 2813 blocks and its
        // last one ends 256 samples past the end.
        for (juce::int64 start = 0; start < (juce::int64) (seconds * rate); start += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                // Time comes from the absolute sample index, so the envelopes continue across
                // blocks.
                const double t = (double) (start + i) / rate;
                double envelope;

                if (kind == HistoryProgramme::Kind::speech)
                {
                    const double syllable = 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 4.0 * t);
                    const bool pause = std::fmod (t, 6.0) > 4.8;
                    // Syllables at 4 Hz, a pause for the last 1.2 s of every 6 s, and a quieter
                    // second half of every 40 s. At t = 21 the sine is 0, so syllable = 0.5 and
                    // the envelope is 0.12 × 0.5 × 0.4 = 0.024.
                    envelope = pause ? 0.003 : 0.12 * syllable * (std::fmod (t, 40.0) < 20.0 ? 1.0 : 0.4);
                }
                else
                {
                    // A swell with a period of 37 s, between 0.01 and 0.11, cut to a quarter for
                    // the last 30 s of every 90 s.
                    envelope = 0.05 * (1.2 + std::sin (2.0 * juce::MathConstants<double>::pi * t / 37.0))
                               * (std::fmod (t, 90.0) < 60.0 ? 1.0 : 0.25);
                }

                // A one-pole low-pass: each sample keeps 80 % of the previous value.
                lowPassed = 0.8f * lowPassed + 0.2f * noise (random);
                block.setSample (0, i, (float) envelope * lowPassed * 2.0f);
                // The right channel mixes the left's filtered noise with fresh noise, so the
                // channels are alike but not identical. The two noise draws per sample fix the
                // sequence the seed yields.
                block.setSample (1, i, (float) envelope * (0.7f * lowPassed + 0.3f * noise (random)));
            }

            processor.processBlock (block, midi);
        }
    }

    // Near the colour as drawn over the background: lines are smoothed at
    // their edges and translucent colours blend.
    bool isNear (juce::Colour actual, juce::Colour expected)
    {
        // Alpha is ignored, and the three channel differences are summed: off by 5, 4 and 2 (11)
        // is near, by 6, 4 and 2 (12) is not.
        return std::abs (actual.getRed() - expected.getRed()) + std::abs (actual.getGreen() - expected.getGreen())
                   + std::abs (actual.getBlue() - expected.getBlue()) < 12;
    }
}

class HistorySectionTest : public MainView
{
protected:
    HistorySection& section() { return container().getHistorySection(); }
    LoudnessHistoryGroup& group() { return section().getGroup(); }

    // The window after a tick of the container and of the group.
    juce::Image renderWindow()
    {
        // Wherever the display's pointer is, the read-out stays closed.
        group().getMousePositionInfo().setMousePositionOverride (juce::Point<int> (-100, -100));
        container().refresh();
        // The container first takes the processor's state, then the group draws its next frame
        // from it.
        group().tick();
        return Snapshot::render (*editor);
    }

    // Pixels of the short-term line, in whichever interval it lies.
    int shortTermPixels (const juce::Image& image)
    {
        // The four colours are counted one after another, so a pixel near two of them counts
        // twice.
        int count = 0;

        for (const auto* colour : { &processor->shortTermLoudnessOverColour, &processor->shortTermLoudnessUpperToleranceColour,
                                    &processor->shortTermLoudnessLowerToleranceColour, &processor->shortTermLoudnessLowColour })
            count += pixelsOfColour (image, *colour);

        return count;
    }

    int pixelsOfColour (const juce::Image& image, const juce::String& colour)
    {
        const auto background = juce::Colour::fromString (processor->backgroundColour);
        // A translucent colour is compared as it looks over the background.
        const auto expected = background.overlaidWith (juce::Colour::fromString (colour));
        // The group's bounds are in the container's coordinates. Scaling by the editor's width
        // over the container's maps them onto the rendered image: 862 over 431 gives 2.
        const auto scale = (float) editor->getWidth() / (float) container().getWidth();
        const auto area = (group().getBounds().toFloat() * scale).toNearestInt();
        return countPixels (image, area, [&] (juce::Colour c) { return isNear (c, expected); });
    }
};

TEST_F (HistorySectionTest, MeasuredProgrammesFillTheGraphs)
{
    struct Case
    {
        const char* name;
        HistoryProgramme::Kind kind;
        double seconds;
        int range;
    };

    const Case cases[] = {
        { "speech-2m", HistoryProgramme::Kind::speech, 100.0, 120 },
        { "music-20s", HistoryProgramme::Kind::music, 100.0, 20 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor and user folder for each case; the fixture's own SetUp and TearDown
        // still run around the whole test.
        SetUp();
        // Set before measuring and opening, so the editor opens on this range.
        processor->loudnessHistoryTimeRange = c.range;
        measureProgramme (*processor, c.seconds, c.kind);
        openEditor();
        const auto image = renderWindow();
        Snapshot::save (image, juce::String ("history-window-") + c.name);

        EXPECT_TRUE (group().isAutoScrolling());
        // The view ends at the latest data: 100 s at a range of 20 gives 80, and at 120 it gives
        // -20.
        EXPECT_NEAR (group().getTimeOffset(), c.seconds - c.range, 0.2);
        EXPECT_GT (shortTermPixels (image), 100);
        EXPECT_GT (pixelsOfColour (image, processor->loudnessRangeColour), 100);
        TearDown();
    }
}

TEST_F (HistorySectionTest, LongProgrammesAtEverySize)
{
    struct Case
    {
        const char* name;
        double storedSeconds;
        int range;
        double interfaceSize;
        int width, height;
    };

    // An hour and four hours of records, looked at from 20 s to 4 h, on
    // narrow and wide windows, small and large.
    const Case cases[] = {
        { "1h-at-20s", 3600.0, 20, 100.0, 862, 415 },
        { "1h-at-1h", 3600.0, 3600, 100.0, 862, 415 },
        { "4h-at-4h-wide", 14400.0, 14400, 100.0, 1600, 500 },
        { "4h-at-1h-narrow", 14400.0, 3600, 100.0, 420, 415 },
        { "1h-at-1h-50pc", 3600.0, 3600, 50.0, 862, 415 },
        { "1h-at-10m-200pc", 3600.0, 600, 200.0, 862, 415 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        processor->loudnessHistoryTimeRange = c.range;
        processor->interfaceSizeInPercent = c.interfaceSize;
        processor->editorWidth = c.width;
        processor->editorHeight = c.height;
        // Records are appended directly, not measured, so hours of history cost no audio
        // processing.
        HistoryProgramme::append (processor->getHistory(), c.storedSeconds, HistoryProgramme::Kind::music);
        openEditor();
        const auto image = renderWindow();
        Snapshot::save (image, juce::String ("history-window-") + c.name);

        // For example 4h-at-1h-narrow: 14400 − 3600 = 10800.
        EXPECT_NEAR (group().getTimeOffset(), c.storedSeconds - c.range, 0.2);
        EXPECT_GT (shortTermPixels (image), 50);
        TearDown();
    }
}

TEST_F (HistorySectionTest, SilenceDrawsNoLinesButTheTimeAxis)
{
    // 30 s of a sine at -400 dB, far too quiet for any line to be drawn.
    measure (-400.0, 30.0);
    openEditor();
    const auto image = renderWindow();
    Snapshot::save (image, "history-window-silence");

    EXPECT_EQ (shortTermPixels (image), 0);
    EXPECT_EQ (pixelsOfColour (image, processor->loudnessRangeColour), 0);
}

TEST_F (HistorySectionTest, TheViewContinuesWhereItWasWhenTheWindowOpensAgain)
{
    HistoryProgramme::append (processor->getHistory(), 600.0, HistoryProgramme::Kind::speech);
    openEditor();

    // A pan toward earlier times detaches the view from the latest data.
    const auto centre = group().getLocalBounds().getCentre().toFloat();
    // A horizontal wheel movement; the two moves pan the view toward earlier times.
    juce::MouseWheelDetails wheel { 0.5f, 0.0f, false, false, false };
    group().mouseWheelMove (Snapshot::mouseEvent (group(), centre, centre), wheel);
    group().mouseWheelMove (Snapshot::mouseEvent (group(), centre, centre), wheel);
    ASSERT_FALSE (group().isAutoScrolling());
    const double offset = group().getTimeOffset();
    // 570 is where a 30 s view that follows the latest of 600 s would start.
    EXPECT_LT (offset, 600.0 - 30.0);

    // The window closes, and more is recorded while it is closed.
    editor.reset();
    HistoryProgramme::append (processor->getHistory(), 60.0, HistoryProgramme::Kind::speech, 2);
    openEditor();
    EXPECT_FALSE (group().isAutoScrolling());
    // Exactly equal: the stored offset is restored, not worked out again from the new data.
    EXPECT_EQ (group().getTimeOffset(), offset);
    EXPECT_TRUE (group().getArrowButton().isVisible());

    // The arrow goes back to the latest data and scrolls again.
    group().getArrowButton().triggerClick();
    // Lets the click's queued messages run before the view is checked.
    Snapshot::deliverMessages();
    EXPECT_TRUE (group().isAutoScrolling());
    EXPECT_FALSE (group().getArrowButton().isVisible());
}

TEST_F (HistorySectionTest, AResetPutsTimeZeroAtTheRightEdge)
{
    measure (-20.0, 5.0);
    openEditor();
    // 5 s of data in a 30 s view: 5 − 30 = -25.
    EXPECT_NEAR (group().getTimeOffset(), 5.0 - 30.0, 0.2);

    processor->resetMeasurement();
    container().refresh();
    EXPECT_TRUE (group().isAutoScrolling());
    // With no data, the 30 s view runs from -30, which puts time zero at the right edge; the
    // refresh also clears the pending reset.
    EXPECT_EQ (group().getTimeOffset(), -30.0);
    EXPECT_FALSE (processor->historyResetPending);
}

// The window's history offers the export, and it writes the processor's
// measurement while the processor measures on.
TEST_F (HistorySectionTest, TheWindowExportsTheProcessorsMeasurement)
{
    measureProgramme (*processor, 30.0, HistoryProgramme::Kind::speech);
    openEditor();
    const auto menu = group().createContextMenu();
    EXPECT_TRUE (menu.containsAnyActiveItems());

    juce::StringArray errors;
    // Errors are collected here instead of shown, so that the test can check there were none.
    group().showExportError = [&errors] (const juce::String& error) { errors.add (error); };
    auto folder = juce::File (DORVIK_SNAPSHOT_DIR).getSiblingFile ("export-window-scratch");
    // An empty folder, so that no file from an earlier run is read.
    folder.deleteRecursively();
    folder.createDirectory();
    const auto log = folder.getChildFile ("programme.csv");
    group().exportTo (log);
    ASSERT_NE (group().getCurrentExport(), nullptr);
    // The processor measures on while the export is written.
    measureProgramme (*processor, 2.0, HistoryProgramme::Kind::music);
    ASSERT_TRUE (Snapshot::waitUntil ([this] { return group().getCurrentExport()->isFinished(); }));
    EXPECT_EQ (errors.joinIntoString ("; "), "");

    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    lines.removeEmptyStrings();
    EXPECT_EQ (lines.size(), 301);
    const auto summary = juce::JSON::parse (folder.getChildFile ("programme.json"));
    // Loose, since the processor's value is read after the 2 s more it measured.
    EXPECT_NEAR ((double) summary["integratedLoudness"], (double) processor->getIntegratedLoudness (true), 0.5);
    EXPECT_TRUE (summary["file"].toString().startsWith ("Dorvik 2 plug-in in ")) << summary["file"].toString();
}
