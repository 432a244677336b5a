// The main view: its layout, the numbers' colours, the true-peak read-out,
// help mode and the interface scaling, rendered and driven like a user would.

#include "gui/main/DorvikAudioProcessorEditor.h"
#include "gui/main/VectorIcon.h"
#include "processor/DorvikAudioProcessor.h"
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
    struct Case
    {
        double value, target, upper, lower;
        const char* expected;
    };

    // "I" and "S" use a tenth of the tolerance, "S_Max" the whole.
    const Case cases[] = {
        { -23.06, -23.0, 0.05, -0.05, "low" },   { -23.05, -23.0, 0.05, -0.05, "lower" },
        { -23.0, -23.0, 0.05, -0.05, "upper" },  { -22.96, -23.0, 0.05, -0.05, "upper" },
        { -22.95, -23.0, 0.05, -0.05, "over" },  { -28.1, -23.0, 5.0, -5.0, "low" },
        { -28.0, -23.0, 5.0, -5.0, "lower" },    { -18.0, -23.0, 5.0, -5.0, "over" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (GuiContainer::colourByInterval (c.value, c.target, c.upper, c.lower, "low", "lower", "upper", "over"),
                   c.expected) << c.value;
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
    EXPECT_TRUE (view.getTruePeakValueLabel().getText().startsWith ("-23.0")) << view.getTruePeakValueLabel().getText();
}

TEST_F (MainView, TruePeakWithoutAMeasurementIsMinusInfinity)
{
    auto& view = openEditor();
    EXPECT_EQ (view.getTruePeakValueLabel().getText(), juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e dB")));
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

    for (int type = 0; type < 8; ++type)
    {
        VectorIcon icon (type);
        icon.setColour (juce::Colours::white);
        icon.setSize (20, 20);
        const auto image = Snapshot::render (icon);
        g.drawImageAt (image, type * 24 + 2, 2);

        int drawn = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                drawn += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        EXPECT_GT (drawn, 10) << type;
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
