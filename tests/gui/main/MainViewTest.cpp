// The main view: its layout, the numbers' colours, the true-peak read-out,
// the buttons and what reaches the state, rendered and driven like a user
// would.

#include "MainViewFixture.h"
#include "processor/state/StateXml.h"
#include "support/ChangedSetting.h"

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
    view.getMirrorOfKey ("adjustmentSectionWidth") = -19;
    Snapshot::deliverMessages();
    EXPECT_EQ (view.getAdjustmentSectionBounds(), R (862, 0, 0, 385));
    EXPECT_EQ (boundsOf ("momentaryBar").getX(), 812);
    EXPECT_EQ (processor->adjustmentSectionWidth, -19);

    // Hiding every bar and graph hides the scale.
    for (auto* key : { "showIntegratedLoudnessBar", "showLoudnessRangeBar", "showShortTermLoudnessBar",
                       "showMomentaryLoudnessBar", "showIntegratedLoudnessHistory", "showLoudnessRangeHistory",
                       "showShortTermLoudnessHistory", "showMomentaryLoudnessHistory" })
        view.getMirrorOfKey (key) = false;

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
        EXPECT_EQ (numeric.getColourValue().toString(), view.getMirrorOfKey (key).toString());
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
    // The oversampler ready before the tone starts: a tone that it joins
    // halfway is a step to it, and a step overshoots.
    ASSERT_TRUE (processor->getTruePeakMeter().waitUntilReady());
    measure (-0.5, 1.0);
    auto& view = openEditor();
    EXPECT_EQ (view.getTruePeakValueLabel().getText(), "-0.50 dB");
}

TEST_F (MainView, TruePeakWithoutAMeasurementIsMinusInfinity)
{
    auto& view = openEditor();
    EXPECT_EQ (view.getTruePeakValueLabel().getText(), juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e dB")));
    Snapshot::save (Snapshot::render (*editor), "editor-silence");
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

TEST_F (MainView, EditsReachTheStateAndStateChangesReachTheViews)
{
    auto& view = openEditor();

    // A view's edit goes into the processor.
    view.getMirrorOfKey ("backgroundColour") = "ff102030";
    view.getMirrorOfKey ("syncGroup") = 3;
    Snapshot::deliverMessages();
    EXPECT_EQ (processor->backgroundColour, "ff102030");
    EXPECT_EQ (processor->syncGroupParameter->getIndex(), 3);
    EXPECT_EQ (view.getChild ("reset").findColour (juce::TextButton::textColourOffId).getARGB(), 0xffffd700u);
    EXPECT_EQ (Snapshot::render (view).getPixelAt (300, 200).getARGB(), 0xff102030u);

    view.getMirrorOfKey ("syncGroup") = -1;
    Snapshot::deliverMessages();
    EXPECT_EQ (processor->syncGroupParameter->getIndex(), 0);
    EXPECT_EQ (view.getChild ("reset").findColour (juce::TextButton::textColourOffId).getARGB(), 0xffd3d3d3u);

    // A change in the processor (a preset, a host state) reaches the views
    // at the next tick.
    processor->loudnessBarMaxValue = -5;
    processor->showIntegratedLoudnessBar = false;
    view.refresh();
    Snapshot::deliverMessages();
    EXPECT_EQ ((int) view.getMirrorOfKey ("loudnessBarMaxValue").getValue(), -5);
    EXPECT_FALSE (view.getChild ("integratedBar").isVisible());
    EXPECT_FALSE (view.getNumeric ("I").isVisible());
    EXPECT_EQ (view.getChild ("rangeBar").getX(), 623);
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
    ASSERT_TRUE (processor->getTruePeakMeter().waitUntilReady());
    measure (-1.0, 1.0); // a true peak of -1 dB
    auto& view = openEditor();

    struct Case
    {
        double tolerance, effectiveTolerance;
        bool over;
    };

    // The warning level is the one already lowered for the oversampling's
    // under-read, not the setting itself.
    for (const auto& c : { Case { -0.5, -1.5, true }, Case { -1.5, -0.5, false }, Case { -0.5, -1.5, true } })
    {
        SCOPED_TRACE (juce::String (c.tolerance) + ", effectively " + juce::String (c.effectiveTolerance));
        // The processor's timer works the effective level out of a new
        // setting: only once it has (it replaced the 99 put there first),
        // the level the view should use is set here, or the timer would
        // overwrite it while the view is looked at.
        processor->effectiveTruePeakTolerance = 99.0;
        processor->truePeakTolerance = c.tolerance;
        ASSERT_TRUE (Snapshot::waitUntil ([&] { return processor->effectiveTruePeakTolerance == c.tolerance; }));
        processor->effectiveTruePeakTolerance = c.effectiveTolerance;
        view.refresh();
        Snapshot::deliverMessages();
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
                    view.getMirrorOfKey (key) = on;
            }

            Snapshot::deliverMessages();
            EXPECT_EQ (view.getNumeric ("M_Max").isVisible(), c.mMax);
            EXPECT_EQ (view.getNumeric ("S_Max").isVisible(), c.sMax);
            EXPECT_EQ (view.getChild ("truePeakCaption").isVisible(), c.truePeakShown);
            EXPECT_EQ (view.getChild ("truePeakValue").isVisible(), c.truePeakShown);

            // Reset, so that the next route starts from something else.
            for (const auto& [key, on] : keys)
                view.getMirrorOfKey (key) = ! on;

            Snapshot::deliverMessages();
        }
    }
}

TEST_F (MainView, EverySettingHasAMirrorThatEditsItsMemberAndFollowsIt)
{
    auto& view = openEditor();

    for (const auto& entry : SettingsTable::entries())
    {
        SCOPED_TRACE (entry.key);
        auto& mirror = view.getMirror (entry.member);
        const auto original = entry.get (*processor);
        EXPECT_EQ (mirror.getValue(), original);

        // An edit in a view reaches the member...
        const auto edited = ChangedSetting::of (entry, original);
        mirror = edited;
        Snapshot::deliverMessages();
        EXPECT_EQ (entry.get (*processor), edited);

        // ... and a change of the member (a preset, a host state) the view.
        entry.set (*processor, original);
        view.refresh();
        Snapshot::deliverMessages();
        EXPECT_EQ (mirror.getValue(), original);
        EXPECT_EQ (view.getMirrorOfKey (entry.key).getValue(), original);
    }
}
