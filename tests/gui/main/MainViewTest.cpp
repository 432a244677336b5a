// The main view: its layout, the numbers' colours, the true-peak read-out,
// help mode and the interface scaling, rendered and driven like a user would.

#include "gui/main/DorvikAudioProcessorEditor.h"
#include "gui/main/VectorIcon.h"
#include "processor/DorvikAudioProcessor.h"
#include "processor/StateXml.h"
#include "support/FreshUserFolder.h"
#include "support/Snapshot.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

class MainView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreshUserFolder::clear();
        processor = std::make_unique<DorvikAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);
        processor->timerCallback();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        FreshUserFolder::clear();
    }

    GuiContainer& openEditor()
    {
        editor = std::make_unique<DorvikAudioProcessorEditor> (*processor);
        container().refresh();
        Snapshot::deliverMessages();
        return container();
    }

    GuiContainer& container() { return editor->getContainer(); }

    juce::Rectangle<int> boundsOf (const juce::String& name) { return container().getChild (name).getBounds(); }

    void measure (double levelDb, double seconds)
    {
        const auto signal = TestSignals::sine (2, { 0, 1 }, 1000.0, levelDb, 48000.0, (int) (seconds * 48000.0));
        juce::MidiBuffer midi;
        TestSignals::feed (signal, 0, signal.getNumSamples(), 512, [&] (const auto& block)
        {
            auto copy = block;
            processor->processBlock (copy, midi);
        });
    }

    // How many pixels of area the predicate holds for.
    template <typename Predicate>
    static int countPixels (const juce::Image& image, juce::Rectangle<int> area, Predicate predicate)
    {
        int count = 0;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += predicate (image.getPixelAt (x, y)) ? 1 : 0;

        return count;
    }

    // Counts the changes of the state that the processor reports to its host.
    struct HostNotifications : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            count += details.nonParameterStateChanged ? 1 : 0;
        }

        int count = 0;
    };

    std::unique_ptr<DorvikAudioProcessor> processor;
    std::unique_ptr<DorvikAudioProcessorEditor> editor;
};

TEST_F (MainView, DefaultLayout)
{
    auto& view = openEditor();
    EXPECT_EQ (editor->getWidth(), 862);
    EXPECT_EQ (editor->getHeight(), 415);

    using R = juce::Rectangle<int>;
    EXPECT_EQ (view.getAdjustmentSectionBounds(), R (773, 0, 89, 385));
    EXPECT_EQ (boundsOf ("reset"), R (12, 12, 50, 25));
    EXPECT_EQ (boundsOf ("pause"), R (68, 12, 50, 25));
    EXPECT_EQ (boundsOf ("help"), R (18, 357, 50, 25));
    EXPECT_TRUE (container().getChild ("help").isVisible());

    // Bars 42 wide with gaps of 8, numbers 37 high, bars 323 high.
    EXPECT_EQ (boundsOf ("perChannelBars"), R (723, 10, 42, 323));
    EXPECT_EQ (boundsOf ("momentaryBar"), R (723, 10, 42, 323));
    EXPECT_EQ (view.getNumeric ("M").getBounds(), R (723, 341, 42, 37));
    EXPECT_EQ (boundsOf ("shortTermBar"), R (673, 10, 42, 323));
    EXPECT_EQ (view.getNumeric ("S").getBounds(), R (673, 341, 42, 37));
    EXPECT_EQ (view.getNumeric ("S_Max").getBounds(), R (673, 10, 42, 37));
    EXPECT_EQ (boundsOf ("rangeBar"), R (623, 10, 42, 323));
    EXPECT_EQ (boundsOf ("integratedBar"), R (573, 10, 42, 323));
    EXPECT_EQ (boundsOf ("barGridStrip"), R (765, 10, 13, 323));
    EXPECT_EQ (boundsOf ("barGrid"), R (565, 10, 200, 323));
    EXPECT_EQ (boundsOf ("loudnessScale"), R (530, 0, 35, 365));
    EXPECT_EQ (boundsOf ("mainGrid"), R (0, 10, 530, 323));
    EXPECT_EQ (view.getHistoryGroupBounds(), R (0, 10, 530, 375));

    // "M_Max" is off in the startup preset; the true peak sits left of "S_Max".
    EXPECT_FALSE (view.getNumeric ("M_Max").isVisible());
    EXPECT_LT (boundsOf ("truePeakCaption").getRight(), 673);
    EXPECT_EQ (boundsOf ("truePeakValue").getY(), boundsOf ("truePeakCaption").getBottom());
}

TEST_F (MainView, NarrowAndCollapsedLayouts)
{
    processor->editorWidth = 300;
    auto& view = openEditor();
    using R = juce::Rectangle<int>;

    // Reset and pause move into the top of the adjustment section.
    EXPECT_TRUE (view.areButtonsInAdjustmentSection());
    EXPECT_EQ (boundsOf ("reset"), R (222, 4, 72, 24));
    EXPECT_EQ (boundsOf ("pause"), R (222, 32, 72, 24));
    EXPECT_FALSE (container().getChild ("help").isVisible());

    // Widening moves them back.
    editor->setSize (862, 415);
    EXPECT_FALSE (view.areButtonsInAdjustmentSection());
    EXPECT_EQ (boundsOf ("reset"), R (12, 12, 50, 25));

    // A section narrower than 20 collapses; the bars start at the right edge.
    view.getMirror ("adjustmentSectionWidth") = -19;
    Snapshot::deliverMessages();
    EXPECT_EQ (view.getAdjustmentSectionBounds(), R (862, 0, 0, 385));
    EXPECT_EQ (boundsOf ("momentaryBar").getX(), 812);
    EXPECT_EQ (processor->adjustmentSectionWidth, -19);

    // Hiding every bar and graph hides the scale.
    for (auto* key : { "showIntegratedLoudnessBar", "showLoudnessRangeBar", "showShortTermLoudnessBar",
                       "showMomentaryLoudnessBar", "showIntegratedLoudnessHistory", "showLoudnessRangeHistory",
                       "showShortTermLoudnessHistory", "showMomentaryLoudnessHistory" })
        view.getMirror (key) = false;

    Snapshot::deliverMessages();
    EXPECT_FALSE (container().getChild ("loudnessScale").isVisible());
    Snapshot::render (*editor);
}

TEST_F (MainView, NumbersTakeTheColourOfTheirInterval)
{
    measure (-23.0, 5.0); // short-term, integrated and maximum short-term alike
    auto& view = openEditor();

    // Every interval of both measures in a colour of its own.
    const char* const intervals[] = { "Low", "LowerTolerance", "UpperTolerance", "Over" };
    int colourNumber = 1;

    for (const auto& colour : StateXml::getColourKeys())
        for (auto* interval : intervals)
            for (auto* measure : { "shortTerm", "integrated" })
                if (juce::String (colour.name) == juce::String (measure) + "Loudness" + interval + "TextColour")
                    (*processor).*colour.member = juce::Colour ((juce::uint32) (0xff000000 + colourNumber++)).toString();

    processor->integratedUpperTolerance = 0.5;
    processor->integratedLowerTolerance = -0.5;
    processor->shortTermUpperTolerance = 5.0;
    processor->shortTermLowerTolerance = -5.0;

    struct Case
    {
        const char* number;
        const char* measure;
        double aboveTarget; // where the value lies, relative to the target
        const char* interval;
    };

    // "I" and "S" change colour at a tenth of the tolerance, "S_Max" at the
    // whole of it.
    const Case cases[] = {
        { "I", "integrated", -0.051, "Low" },          { "I", "integrated", -0.049, "LowerTolerance" },
        { "I", "integrated", -0.001, "LowerTolerance" }, { "I", "integrated", 0.001, "UpperTolerance" },
        { "I", "integrated", 0.049, "UpperTolerance" }, { "I", "integrated", 0.051, "Over" },
        { "S", "shortTerm", -0.51, "Low" },             { "S", "shortTerm", -0.49, "LowerTolerance" },
        { "S", "shortTerm", -0.01, "LowerTolerance" },  { "S", "shortTerm", 0.01, "UpperTolerance" },
        { "S", "shortTerm", 0.49, "UpperTolerance" },   { "S", "shortTerm", 0.51, "Over" },
        { "S_Max", "shortTerm", -5.1, "Low" },          { "S_Max", "shortTerm", -4.9, "LowerTolerance" },
        { "S_Max", "shortTerm", -0.1, "LowerTolerance" }, { "S_Max", "shortTerm", 0.1, "UpperTolerance" },
        { "S_Max", "shortTerm", 4.9, "UpperTolerance" }, { "S_Max", "shortTerm", 5.1, "Over" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.number) + " at " + juce::String (c.aboveTarget) + " LU");
        auto& numeric = view.getNumeric (c.number);
        const double value = numeric.getLoudnessValue().getValue();
        ASSERT_NEAR (value, -23.0, 0.1);

        // The other measure's target lies far away, so that a number bound
        // to the wrong keys takes another colour.
        const bool integrated = juce::String (c.measure) == "integrated";
        (integrated ? processor->integratedTarget : processor->shortTermTarget) = value - c.aboveTarget;
        (integrated ? processor->shortTermTarget : processor->integratedTarget) = value + 50.0;
        view.refresh();

        const auto key = juce::String (c.measure) + "Loudness" + c.interval + "TextColour";
        EXPECT_EQ (numeric.getColourValue().toString(), view.getMirror (key).toString());
    }
}

TEST_F (MainView, DemoMeasurementIsShownInThePresetsColours)
{
    measure (-23.0, 20.0);
    auto& view = openEditor();
    ASSERT_TRUE (processor->getTruePeakMeter().waitUntilReady());
    measure (-23.0, 1.0);
    view.refresh();

    const auto image = Snapshot::render (*editor);
    Snapshot::save (image, "editor-demo");

    // The streaming preset: background ff080028, integrated -23 LUFS below
    // its target -16 in the low colour ff28851a, from row 273 down.
    EXPECT_EQ (image.getPixelAt (300, 200).getARGB(), 0xff080028u);
    EXPECT_EQ (image.getPixelAt (594, 320).getARGB(), 0xff28851au);
    EXPECT_EQ (image.getPixelAt (594, 250).getARGB(), 0xff080028u);
    EXPECT_EQ (view.getNumeric ("I").getNumber().getText(), "-23.0");
    EXPECT_EQ (view.getNumeric ("M").getNumber().getText(), "-23.0");
    EXPECT_EQ (view.getNumeric ("I").getColourValue().toString(), processor->integratedLoudnessLowTextColour);

    // A -23 dBFS sine peaks at -23 dB TP.
    EXPECT_EQ (view.getTruePeakValueLabel().getText(), "-23.00 dB");
}

TEST_F (MainView, TruePeakShowsTwoDecimals)
{
    measure (-0.5, 1.0);
    auto& view = openEditor();
    ASSERT_TRUE (processor->getTruePeakMeter().waitUntilReady());
    measure (-0.5, 1.0);
    view.refresh();
    EXPECT_EQ (view.getTruePeakValueLabel().getText(), "-0.50 dB");
}

TEST_F (MainView, TruePeakWithoutAMeasurementIsMinusInfinity)
{
    auto& view = openEditor();
    EXPECT_EQ (view.getTruePeakValueLabel().getText(), juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e dB")));
    Snapshot::save (Snapshot::render (*editor), "editor-silence");
}

TEST_F (MainView, InterfaceSizeScalesTheWindowButNotTheContent)
{
    openEditor();
    processor->interfaceSizeInPercent = 150.0;
    editor->followProcessor();
    EXPECT_EQ (editor->getWidth(), 1293);
    EXPECT_EQ (editor->getHeight(), 622);
    EXPECT_EQ (container().getWidth(), 862);
    EXPECT_EQ (container().getHeight(), 415);
    EXPECT_EQ (processor->editorWidth, 862);
    Snapshot::save (Snapshot::render (*editor), "editor-150-percent");
}

TEST_F (MainView, ClickingANumberResetsTheMeasurement)
{
    measure (-20.0, 2.0);
    auto& view = openEditor();
    ASSERT_GT (processor->getMeasurementDuration(), 1.0f);

    view.getNumeric ("S_Max").triggerClick();
    Snapshot::deliverMessages();
    processor->timerCallback();
    EXPECT_GT (processor->getMeasurementDuration(), 1.0f);

    view.getNumeric ("LRA").triggerClick();
    Snapshot::deliverMessages();
    processor->timerCallback();
    EXPECT_EQ (processor->getMeasurementDuration(), 0.0f);
}

TEST_F (MainView, HelpOpensAfterTheMouseRestsAndClosesOnAClick)
{
    auto& view = openEditor();
    auto& help = view.getHelp();
    auto& rangeBar = view.getChild ("rangeBar");

    TooltipWithComponents::MouseState state;
    state.underMouse = &rangeBar;
    state.position = { 640.0f, 100.0f };
    state.now = 100000;

    // Resting: nothing within 0.7 s, then the range bar's text.
    for (int i = 0; i < 6; ++i, state.now += 123)
    {
        help.tick (state);
        EXPECT_EQ (help.getShownLabel(), nullptr) << i;
        state.position += juce::Point<float> (2.0f, 0.0f); // small moves do not restart the delay
    }

    help.tick (state);
    ASSERT_NE (help.getShownLabel(), nullptr);
    EXPECT_TRUE (help.getShownLabel()->getText().startsWith ("Loudness range\n\nA big loudness range"));
    Snapshot::save (Snapshot::render (view), "help-range-bar");

    // A click closes it.
    state.now += 123;
    state.clickCounter = 1;
    help.tick (state);
    EXPECT_EQ (help.getShownLabel(), nullptr);

    // Another documented component within 0.5 s: at once.
    state.now += 123;
    state.underMouse = &view.getNumeric ("I");
    help.tick (state);
    ASSERT_NE (help.getShownLabel(), nullptr);
    EXPECT_TRUE (help.getShownLabel()->getText().endsWith ("Click to reset the measurement."));

    // The number's caption (a child) shows the number's text.
    state.now += 123;
    state.underMouse = &view.getNumeric ("I").getCaption();
    help.tick (state);
    EXPECT_TRUE (help.getShownLabel()->getText().startsWith ("Integrated loudness"));

    // Turning help off closes it at once.
    view.getMirror ("showTooltip") = false;
    Snapshot::deliverMessages();
    state.now += 123;
    help.tick (state);
    EXPECT_EQ (help.getShownLabel(), nullptr);
    EXPECT_FALSE (processor->showTooltip);
}

TEST_F (MainView, IconsDraw)
{
    juce::Image sheet (juce::Image::ARGB, 8 * 24, 24, true);
    juce::Graphics g (sheet);

    using P = juce::Point<int>;

    struct Case
    {
        int type;
        std::vector<P> drawn, empty;
    };

    // On a 20 × 20 icon with lines 2 wide: points on each icon's defining
    // strokes, and points where a neighbouring icon would draw.
    const Case cases[] = {
        { 0, { { 10, 10 }, { 4, 7 }, { 16, 13 } }, { { 10, 3 }, { 10, 17 } } },  // horizontal double arrow
        { 1, { { 10, 10 }, { 7, 4 }, { 13, 16 } }, { { 3, 10 }, { 17, 10 } } },  // vertical double arrow
        { 2, { { 10, 10 }, { 7, 4 }, { 13, 4 } }, { { 7, 16 }, { 13, 16 } } },   // up
        { 3, { { 10, 10 }, { 7, 16 }, { 13, 16 } }, { { 7, 4 }, { 13, 4 } } },   // down
        { 4, { { 3, 10 }, { 10, 2 }, { 17, 15 } }, { { 3, 2 }, { 17, 5 }, { 6, 15 } } }, // three bars
        { 5, { { 0, 10 }, { 10, 0 }, { 17, 10 } }, { { 7, 10 } } },                // frame with strip
        { 6, { { 0, 10 }, { 10, 19 } }, { { 10, 10 }, { 17, 10 } } },              // frame
        { 7, { { 10, 1 }, { 1, 10 }, { 10, 6 } }, { { 5, 5 }, { 15, 6 } } },       // clock face
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("icon " + juce::String (c.type));
        VectorIcon icon (c.type);
        icon.setColour (juce::Colours::white);
        icon.setSize (20, 20);
        const auto image = Snapshot::render (icon);
        g.drawImageAt (image, c.type * 24 + 2, 2);

        for (const auto& point : c.drawn)
            EXPECT_GT (image.getPixelAt (point.x, point.y).getAlpha(), 100) << point.toString();

        for (const auto& point : c.empty)
            EXPECT_EQ (image.getPixelAt (point.x, point.y).getAlpha(), 0) << point.toString();
    }

    Snapshot::save (sheet, "icons");
}

TEST_F (MainView, LookAndFeelDrawsProgressOnlyWhileItRuns)
{
    DorvikLookAndFeel lookAndFeel;
    double progress = 0.0;
    juce::ProgressBar bar (progress);

    struct Case
    {
        double progress;
        bool filled;
    };

    for (const auto& c : { Case { -1.0, false }, Case { 1.0, false }, Case { 0.5, true } })
    {
        juce::Image image (juce::Image::ARGB, 200, 24, true);
        juce::Graphics g (image);
        lookAndFeel.drawProgressBar (g, bar, 200, 24, c.progress, {});

        // Inside the outline, a quarter of the way along.
        EXPECT_EQ (image.getPixelAt (50, 12).getAlpha() > 0, c.filled) << c.progress;
        EXPECT_GT (image.getPixelAt (100, 2).getAlpha(), 0) << c.progress; // the outline
    }

    juce::Image resizer (juce::Image::ARGB, 8, 40, true);
    {
        juce::Graphics g (resizer);
        lookAndFeel.drawStretchableLayoutResizerBar (g, 8, 40, true, false, false);
    }
    EXPECT_EQ (resizer.getPixelAt (4, 20).getAlpha(), 0);
    {
        juce::Graphics g (resizer);
        lookAndFeel.drawStretchableLayoutResizerBar (g, 8, 40, true, true, false);
    }
    EXPECT_EQ (resizer.getPixelAt (4, 20).getARGB(), 0xffffc800u);
}

TEST_F (MainView, EditsReachTheStateAndStateChangesReachTheViews)
{
    auto& view = openEditor();

    // A view's edit goes into the processor.
    view.getMirror ("backgroundColour") = "ff102030";
    view.getMirror ("syncGroup") = 3;
    Snapshot::deliverMessages();
    EXPECT_EQ (processor->backgroundColour, "ff102030");
    EXPECT_EQ (processor->syncGroupParameter->getIndex(), 3);
    EXPECT_EQ (view.getChild ("reset").findColour (juce::TextButton::textColourOffId).getARGB(), 0xffffd700u);
    EXPECT_EQ (Snapshot::render (view).getPixelAt (300, 200).getARGB(), 0xff102030u);

    view.getMirror ("syncGroup") = -1;
    Snapshot::deliverMessages();
    EXPECT_EQ (processor->syncGroupParameter->getIndex(), 0);
    EXPECT_EQ (view.getChild ("reset").findColour (juce::TextButton::textColourOffId).getARGB(), 0xffd3d3d3u);

    // A change in the processor (a preset, a host state) reaches the views
    // at the next tick.
    processor->loudnessBarMaxValue = -5;
    processor->showIntegratedLoudnessBar = false;
    view.refresh();
    Snapshot::deliverMessages();
    EXPECT_EQ ((int) view.getMirror ("loudnessBarMaxValue").getValue(), -5);
    EXPECT_FALSE (view.getChild ("integratedBar").isVisible());
    EXPECT_FALSE (view.getNumeric ("I").isVisible());
    EXPECT_EQ (view.getChild ("rangeBar").getX(), 623);
}

TEST_F (MainView, NoHelpBoxWhileTheHelpButtonIsHidden)
{
    auto& view = openEditor();
    auto& help = view.getHelp();

    TooltipWithComponents::MouseState state;
    state.underMouse = &view.getChild ("rangeBar");
    state.position = { 640.0f, 100.0f };
    state.now = 100000;

    for (int i = 0; i < 7; ++i, state.now += 123)
        help.tick (state);

    ASSERT_NE (help.getShownLabel(), nullptr);

    // The narrow layout hides the button the box points at: the box closes.
    editor->setSize (300, 415);
    ASSERT_FALSE (help.isVisible());
    help.tick (state);
    EXPECT_EQ (help.getShownLabel(), nullptr);

    // Moving on within half a second opens nothing, and neither does resting.
    state.underMouse = &view.getChild ("integratedBar");

    for (int i = 0; i < 10; ++i)
    {
        state.now += 123;
        help.tick (state);
        EXPECT_EQ (help.getShownLabel(), nullptr) << i;
    }

    // Wide again: resting opens the box.
    editor->setSize (862, 415);

    for (int i = 0; i < 7; ++i, state.now += 123)
        help.tick (state);

    ASSERT_NE (help.getShownLabel(), nullptr);
    EXPECT_TRUE (help.getShownLabel()->getText().startsWith ("Integrated loudness"));
}

TEST_F (MainView, MaximumNumbersAndTruePeakStayLegibleOnBarsOfTheirColour)
{
    // Every bar, number and label in one colour: only an outline or a
    // backing can tell text from bar.
    const auto red = juce::Colour (0xffff2020);

    for (const auto& colour : StateXml::getColourKeys())
        if (juce::String (colour.name) != "backgroundColour")
            (*processor).*colour.member = red.toString();

    processor->showMaximumMomentaryLoudness = true;
    processor->showMaximumShortTermLoudness = true;
    measure (0.0, 4.0); // a full-scale sine: every bar full, the true peak over
    auto& view = openEditor();
    ASSERT_TRUE (processor->getTruePeakMeter().waitUntilReady());
    measure (0.0, 1.0);
    view.refresh();

    const auto image = Snapshot::render (*editor);
    Snapshot::save (image, "editor-clipping");
    const auto readOuts = boundsOf ("truePeakCaption").getUnion (view.getNumeric ("M_Max").getBounds()).expanded (4);
    Snapshot::save (image.getClippedImage (readOuts).rescaled (readOuts.getWidth() * 4, readOuts.getHeight() * 4,
                                                             juce::Graphics::lowResamplingQuality),
                    "editor-clipping-read-outs-zoomed");
    const auto dark = [] (juce::Colour pixel) { return pixel.getBrightness() < 0.35f; };

    for (auto* caption : { "M_Max", "S_Max" })
    {
        SCOPED_TRACE (caption);
        const auto area = view.getNumeric (caption).getBounds();
        ASSERT_TRUE (view.getNumeric (caption).isVisible());
        EXPECT_EQ (image.getPixelAt (area.getX() + 1, area.getBottom() + 5).getARGB(), red.getARGB()); // the bar
        EXPECT_GT (countPixels (image, area, dark), area.getWidth());
    }

    // The value label lies over the integrated bar.
    const auto label = boundsOf ("truePeakValue");
    const auto overBar = label.getIntersection (boundsOf ("integratedBar"));
    ASSERT_FALSE (overBar.isEmpty());
    EXPECT_EQ (view.getTruePeakValueLabel().findColour (juce::Label::textColourId).getARGB(), red.getARGB());
    EXPECT_GT (countPixels (image, overBar, dark), overBar.getWidth() * overBar.getHeight() / 2);
}

TEST_F (MainView, MaximumNumbersAndTruePeakKeepClearOfEachOtherAndTheScale)
{
    processor->showMaximumMomentaryLoudness = true;
    processor->showMaximumShortTermLoudness = true;
    measure (-20.0, 4.0);

    struct Case
    {
        int barWidth, editorWidth, editorHeight;
    };

    // The narrowest and the widest bars the View tab offers.
    for (const auto& c : { Case { 5, 862, 415 }, Case { 600, 4000, 1400 } })
    {
        SCOPED_TRACE ("bar width " + juce::String (c.barWidth));
        processor->loudnessBarWidth = -c.barWidth;
        processor->editorWidth = c.editorWidth;
        processor->editorHeight = c.editorHeight;
        auto& view = openEditor();
        ASSERT_TRUE (processor->getTruePeakMeter().waitUntilReady());
        measure (-20.0, 1.0);
        view.refresh();
        Snapshot::save (Snapshot::render (*editor), "editor-bar-width-" + juce::String (c.barWidth));

        const juce::Rectangle<int> texts[] = { view.getNumeric ("M_Max").getBounds(), view.getNumeric ("S_Max").getBounds(),
                                               boundsOf ("truePeakCaption"), boundsOf ("truePeakValue") };
        const auto scale = boundsOf ("loudnessScale");

        for (size_t i = 0; i < std::size (texts); ++i)
        {
            EXPECT_FALSE (texts[i].intersects (scale)) << i << ": " << texts[i].toString() << " and " << scale.toString();

            for (size_t j = i + 1; j < std::size (texts); ++j)
            {
                const bool oneReadOut = i == 2 && j == 3; // the true-peak caption and value

                if (! oneReadOut)
                {
                    EXPECT_FALSE (texts[i].intersects (texts[j])) << texts[i].toString() << " and " << texts[j].toString();
                }
            }
        }

        editor.reset();
    }
}

TEST_F (MainView, WindowSizeIsLimitedAtEveryInterfaceSize)
{
    const int limit = DorvikAudioProcessorEditor::maximumWindowSide;
    processor->editorWidth = 8192;
    processor->editorHeight = 8192;
    processor->interfaceSizeInPercent = 300.0;
    auto& view = openEditor();

    EXPECT_EQ (editor->getWidth(), limit);
    EXPECT_EQ (editor->getHeight(), limit);
    EXPECT_EQ (view.getWidth(), (limit + 2) / 3);
    EXPECT_EQ (processor->editorWidth, 8192); // opening the window keeps the state

    // A host or the corner asking for more.
    editor->setSize (30000, 900);
    EXPECT_EQ (editor->getWidth(), limit);
    EXPECT_EQ (editor->getHeight(), 900);
    EXPECT_EQ (processor->editorWidth, (limit + 2) / 3);
    EXPECT_EQ (processor->editorHeight, 300);

    // A state read while the window is open, at a larger interface size.
    processor->editorWidth = 8192;
    processor->interfaceSizeInPercent = 400.0;
    editor->followProcessor();
    EXPECT_EQ (editor->getWidth(), limit);
    EXPECT_EQ (editor->getHeight(), 1200);
}

TEST_F (MainView, OpeningTheWindowLeavesTheStoredSizeAlone)
{
    HostNotifications notifications;
    processor->addListener (&notifications);

    for (int percent = 50; percent <= 400; percent += 10)
    {
        SCOPED_TRACE (juce::String (percent) + " %");
        const double factor = percent / 100.0;
        processor->interfaceSizeInPercent = percent;
        processor->editorWidth = 862;
        processor->editorHeight = 415;
        notifications.count = 0;

        auto& view = openEditor();
        editor->followProcessor();
        EXPECT_EQ (processor->editorWidth, 862);
        EXPECT_EQ (processor->editorHeight, 415);
        EXPECT_EQ (view.getWidth(), 862);
        EXPECT_EQ (view.getHeight(), 415);
        EXPECT_EQ (notifications.count, 0);

        if (percent == 50 || percent == 400)
            Snapshot::save (Snapshot::render (*editor), "editor-" + juce::String (percent) + "-percent");

        // The user's resize is stored at 100 % and reported.
        const int width = (int) std::floor (600 * factor);
        const int height = (int) std::floor (300 * factor);
        editor->setSize (width, height);
        EXPECT_EQ (processor->editorWidth, (int) std::ceil (width / factor));
        EXPECT_EQ (processor->editorHeight, (int) std::ceil (height / factor));
        EXPECT_EQ (view.getWidth(), processor->editorWidth);
        editor->followProcessor();
        EXPECT_EQ (editor->getWidth(), width);
        EXPECT_EQ (editor->getHeight(), height);
        EXPECT_GT (notifications.count, 0);
        editor.reset();
    }

    processor->removeListener (&notifications);
}

TEST_F (MainView, LoudnessRangeBlinksInTheFirstMinuteUnlessPaused)
{
    auto& view = openEditor();
    auto& number = view.getNumeric ("LRA");

    struct Step
    {
        double seconds; // to measure before looking
        bool pause;
        float alpha;
    };

    // Shown for 1.2 s of every 1.8 s, steadily while paused or after 60 s.
    const Step steps[] = {
        { 1.0, false, 1.0f }, { 0.5, false, 0.0f }, { 0.0, true, 1.0f }, { 0.0, false, 0.0f },
        { 0.5, false, 1.0f }, { 59.0, false, 1.0f },
    };

    for (const auto& step : steps)
    {
        measure (-20.0, step.seconds);
        processor->pauseParameter->setValueNotifyingHost (step.pause ? 1.0f : 0.0f);
        view.refresh();
        SCOPED_TRACE (juce::String (processor->getMeasurementDuration()) + " s" + (step.pause ? ", paused" : ""));
        EXPECT_EQ (number.getAlpha(), step.alpha);
    }
}

TEST_F (MainView, TruePeakTurnsRedAboveTheEffectiveTolerance)
{
    measure (-1.0, 1.0);
    auto& view = openEditor();
    ASSERT_TRUE (processor->getTruePeakMeter().waitUntilReady());
    measure (-1.0, 1.0);
    processor->truePeakTolerance = -0.5;

    struct Case
    {
        double effectiveTolerance;
        bool over;
    };

    // The warning level already lowered for the oversampling's under-read.
    for (const auto& c : { Case { -1.2, true }, Case { -0.8, false }, Case { -1.2, true } })
    {
        SCOPED_TRACE (c.effectiveTolerance);
        processor->effectiveTruePeakTolerance = c.effectiveTolerance;
        view.refresh();
        const auto expected = juce::Colour::fromString (c.over ? processor->truePeakOverColour : processor->truePeakColour);

        for (auto* name : { "truePeakCaption", "truePeakValue" })
            EXPECT_EQ (view.getChild (name).findColour (juce::Label::textColourId).getARGB(), expected.getARGB()) << name;
    }
}

TEST_F (MainView, PauseButtonAndPauseParameterFollowEachOther)
{
    auto& view = openEditor();
    auto& button = dynamic_cast<juce::Button&> (view.getChild ("pause"));
    ASSERT_FALSE (processor->pauseParameter->get());

    for (const bool on : { true, false })
    {
        SCOPED_TRACE (on ? "on" : "off");

        // A click sets the parameter.
        button.triggerClick();
        Snapshot::deliverMessages();
        EXPECT_EQ (processor->pauseParameter->get(), on);
        EXPECT_EQ (button.getToggleState(), on);

        // The host (or a sync group) sets it back: the button follows.
        processor->pauseParameter->setValueNotifyingHost (on ? 0.0f : 1.0f);
        view.refresh();
        EXPECT_EQ (button.getToggleState(), ! on);
        processor->pauseParameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
        view.refresh();
        EXPECT_EQ (button.getToggleState(), on);
    }
}

TEST_F (MainView, MaximumNumbersAndTruePeakShowWhenTheirKeysAllow)
{
    auto& view = openEditor();

    struct Case
    {
        bool momentaryBar, maximumMomentary, shortTermBar, maximumShortTerm, truePeak, measureTruePeak;
        bool mMax, sMax, truePeakShown;
    };

    const Case cases[] = {
        { true, true, true, true, true, true, true, true, true },
        { false, true, true, true, true, true, false, true, true },
        { true, false, false, true, true, false, false, false, false },
        { true, true, true, false, false, true, true, false, false },
        { false, false, true, true, true, true, false, true, true },
        { true, true, false, false, true, true, true, false, true },
    };

    for (const auto& c : cases)
    {
        for (const bool viaProcessor : { false, true })
        {
            SCOPED_TRACE (juce::String (&c - cases) + (viaProcessor ? " from the processor" : " from a view"));
            const std::pair<const char*, bool> keys[] = {
                { "showMomentaryLoudnessBar", c.momentaryBar }, { "showMaximumMomentaryLoudness", c.maximumMomentary },
                { "showShortTermLoudnessBar", c.shortTermBar }, { "showMaximumShortTermLoudness", c.maximumShortTerm },
                { "showTruePeak", c.truePeak },                 { "measureTruePeak", c.measureTruePeak },
            };

            if (viaProcessor)
            {
                processor->showMomentaryLoudnessBar = c.momentaryBar;
                processor->showMaximumMomentaryLoudness = c.maximumMomentary;
                processor->showShortTermLoudnessBar = c.shortTermBar;
                processor->showMaximumShortTermLoudness = c.maximumShortTerm;
                processor->showTruePeak = c.truePeak;
                processor->measureTruePeak = c.measureTruePeak;
                view.refresh();
            }
            else
            {
                for (const auto& [key, on] : keys)
                    view.getMirror (key) = on;
            }

            Snapshot::deliverMessages();
            EXPECT_EQ (view.getNumeric ("M_Max").isVisible(), c.mMax);
            EXPECT_EQ (view.getNumeric ("S_Max").isVisible(), c.sMax);
            EXPECT_EQ (view.getChild ("truePeakCaption").isVisible(), c.truePeakShown);
            EXPECT_EQ (view.getChild ("truePeakValue").isVisible(), c.truePeakShown);

            // Reset, so that the next route starts from something else.
            for (const auto& [key, on] : keys)
                view.getMirror (key) = ! on;

            Snapshot::deliverMessages();
        }
    }
}

TEST_F (MainView, EditorsShareOneLookAndFeelWhateverOrderTheyClose)
{
    auto second = std::make_unique<DorvikAudioProcessor>();
    const auto isShared = [] { return dynamic_cast<DorvikLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr; };

    for (const bool firstClosesFirst : { true, false })
    {
        SCOPED_TRACE (firstClosesFirst ? "first closes first" : "second closes first");
        ASSERT_FALSE (isShared());
        auto a = std::make_unique<DorvikAudioProcessorEditor> (*processor);
        auto* lookAndFeel = &juce::LookAndFeel::getDefaultLookAndFeel();
        auto b = std::make_unique<DorvikAudioProcessorEditor> (*second);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), lookAndFeel);
        EXPECT_TRUE (isShared());

        (firstClosesFirst ? a : b).reset();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), lookAndFeel);
        Snapshot::render (firstClosesFirst ? *b : *a); // still drawn with it

        (firstClosesFirst ? b : a).reset();
        EXPECT_FALSE (isShared());
    }
}
