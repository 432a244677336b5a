/*
 * Tests the View settings tab through the SettingsTab fixture. Each control is driven as a user
 * would: slider values, clicks and text typed into number fields. The test checks the host state,
 * the mirrored Value and, for some, what the main view shows. State written straight to the
 * processor must appear in the controls. Interface size must spread to the registry, the settings
 * file, a second instance and the container's scale. The short-term target and upper tolerance
 * stay coupled only on user edits, dependent controls grey out and keep their values, and the bar
 * range never closes; snapshots and help texts complete it.
 */
#include "SettingsTabFixture.h"

#include "gui/settings/SettingsViewTab.h"
#include "processor/sync/SyncRegistry.h"

#include <functional>

namespace
{
    using ViewTab = Settings::ViewTab;

    // "!" expects the opposite of the value before.
    struct ControlCase
    {
        const char* control;
        std::function<void (SettingsTab&, ViewTab&)> act;
        const char* key;
        // A host-state string, or "!" for the opposite of the value before the edit.
        const char* expected;
        // An optional check of the main view, given the key's new mirrored value; an empty
        // function skips it.
        std::function<bool (GuiContainer&, const juce::var&)> viewShows;
    };
}

using ViewTabControls = SettingsTab;

TEST_F (ViewTabControls, EveryControlReachesTheStateTheHostStateAndTheMainView)
{
    auto& viewTab = showTab<ViewTab> (container());
    // Builds a check that a named child of the main view is visible exactly when the value is
    // true.
    const auto visible = [] (const char* child)
    {
        return [child] (GuiContainer& c, const juce::var& on) { return c.getChild (child).isVisible() == (bool) on; };
    };
    // The same check for a numeric readout found by its caption.
    const auto numberVisible = [] (const char* caption)
    {
        return [caption] (GuiContainer& c, const juce::var& on) { return c.getNumeric (caption).isVisible() == (bool) on; };
    };

    // Typed text is signed and clamped by the fields: "18" as a target stores -18.0, "+2 LU" as a
    // lower tolerance -2.0, "25" as an upper tolerance 20.0, "-70" as a short-term lower tolerance
    // -20.0. The cases run in order on one tab, so each "!" compares with the state earlier cases
    // left.
    const ControlCase cases[] = {
        { "bar size slider", [] (SettingsTab&, ViewTab& t) { t.getBarSizeSlider().setValue (-150.0); }, "loudnessBarWidth", "-150",
          [] (GuiContainer& c, const juce::var&) { return c.getChild ("shortTermBar").getWidth() == 150; } },
        { "range slider, lower thumb", [] (SettingsTab&, ViewTab& t) { t.getRangeSlider().setMinValue (-50.0); },
          "loudnessBarMinValue", "-50", {} },
        { "range slider, upper thumb", [] (SettingsTab&, ViewTab& t) { t.getRangeSlider().setMaxValue (-3.0); },
          "loudnessBarMaxValue", "-3", {} },
        { "adjustment section slider", [] (SettingsTab&, ViewTab& t) { t.getAdjustmentSectionSlider().setValue (-19.0); },
          "adjustmentSectionWidth", "-19", [] (GuiContainer& c, const juce::var&) { return c.getAdjustmentSectionBounds().getWidth() == 0; } },
        { "history I", [this] (SettingsTab&, ViewTab& t) { click (t.getHistoryButton (0)); },
          "showIntegratedLoudnessHistory", "!", {} },
        { "history LRA", [this] (SettingsTab&, ViewTab& t) { click (t.getHistoryButton (1)); },
          "showLoudnessRangeHistory", "!", {} },
        { "history S", [this] (SettingsTab&, ViewTab& t) { click (t.getHistoryButton (2)); },
          "showShortTermLoudnessHistory", "!", {} },
        { "history M", [this] (SettingsTab&, ViewTab& t) { click (t.getHistoryButton (3)); },
          "showMomentaryLoudnessHistory", "!", {} },
        { "time range", [] (SettingsTab&, ViewTab& t) { t.getTimeRangeBox().setSelectedId (600); }, "loudnessHistoryTimeRange", "600", {} },
        { "time caption", [] (SettingsTab&, ViewTab& t) { t.getTimeCaptionBox().setSelectedId (3); }, "timeCaptionMode", "3", {} },
        { "Maximum Short-Term Loudness", [this] (SettingsTab&, ViewTab& t) { click (t.getMaximumShortTermToggle()); },
          "showMaximumShortTermLoudness", "!", numberVisible ("S_Max") },
        { "Maximum Momentary Loudness", [this] (SettingsTab&, ViewTab& t) { click (t.getMaximumMomentaryToggle()); },
          "showMaximumMomentaryLoudness", "!", numberVisible ("M_Max") },
        { "True Peak", [this] (SettingsTab&, ViewTab& t) { click (t.getTruePeakToggle()); },
          "showTruePeak", "!", visible ("truePeakValue") },
        { "True Peak tolerance", [] (SettingsTab&, ViewTab& t) { type (t.getField ("truePeakTolerance"), "3"); },
          "truePeakTolerance", "-3.0", {} },
        { "bars I", [this] (SettingsTab&, ViewTab& t) { click (t.getBarButton (0)); },
          "showIntegratedLoudnessBar", "!", visible ("integratedBar") },
        { "bars LRA", [this] (SettingsTab&, ViewTab& t) { click (t.getBarButton (1)); },
          "showLoudnessRangeBar", "!", visible ("rangeBar") },
        { "bars S", [this] (SettingsTab&, ViewTab& t) { click (t.getBarButton (2)); },
          "showShortTermLoudnessBar", "!", visible ("shortTermBar") },
        { "bars M", [this] (SettingsTab&, ViewTab& t) { click (t.getBarButton (3)); },
          "showMomentaryLoudnessBar", "!", visible ("momentaryBar") },
        { "integrated upper tolerance, too large", [] (SettingsTab&, ViewTab& t) { type (t.getField ("integratedUpperTolerance"), "25"); },
          "integratedUpperTolerance", "20.0", {} },
        { "integrated target, typed without sign", [] (SettingsTab&, ViewTab& t) { type (t.getField ("integratedTarget"), "18"); },
          "integratedTarget", "-18.0", {} },
        { "integrated lower tolerance", [] (SettingsTab&, ViewTab& t) { type (t.getField ("integratedLowerTolerance"), "+2 LU"); },
          "integratedLowerTolerance", "-2.0", {} },
        { "short-term upper tolerance", [] (SettingsTab&, ViewTab& t) { type (t.getField ("shortTermUpperTolerance"), "2"); },
          "shortTermUpperTolerance", "2.0", {} },
        { "short-term target", [] (SettingsTab&, ViewTab& t) { type (t.getField ("shortTermTarget"), "-20"); },
          "shortTermTarget", "-20.0", {} },
        { "short-term lower tolerance, too small", [] (SettingsTab&, ViewTab& t) { type (t.getField ("shortTermLowerTolerance"), "-70"); },
          "shortTermLowerTolerance", "-20.0", {} },
        { "relative scale", [] (SettingsTab&, ViewTab& t) { type (t.getField ("relativeScaleOffset"), "23 LUFS"); },
          "relativeScaleOffset", "-23", {} },
        { "lock", [this] (SettingsTab&, ViewTab& t) { click (t.getLock()); }, "lockViewTab", "!", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control);
        expectEdit (c.key, [&] { c.act (*this, viewTab); }, c.expected);
        // The mirror and the host state must agree as numbers; a toggled bool converts to 0 or 1,
        // like "0" or "1".
        EXPECT_DOUBLE_EQ ((double) container().getMirrorOfKey (c.key).getValue(), hostStateOf (c.key).getDoubleValue());

        if (c.viewShows)
        {
            // The mirror's value is passed, so the visibility checks follow the toggle's new state
            // whichever way it flipped.
            EXPECT_TRUE (c.viewShows (container(), container().getMirrorOfKey (c.key).getValue()));
        }
    }
}

TEST_F (ViewTabControls, StateChangesFromElsewhereShowInTheControls)
{
    auto& viewTab = showTab<ViewTab> (container());
    // These bypass the tab, so one tick alone must carry them into the controls.
    processor->shortTermTarget = -12.0;
    processor->loudnessHistoryTimeRange = 3600;
    processor->showLoudnessRangeBar = false;
    processor->truePeakTolerance = 0.0;
    tick();

    EXPECT_EQ (viewTab.getField ("shortTermTarget").getLabel().getText(), "-12.0 LUFS");
    // A tolerance of 0 reads "auto", and 3600 seconds reads "1h".
    EXPECT_EQ (viewTab.getField ("truePeakTolerance").getLabel().getText(), "auto");
    EXPECT_EQ (viewTab.getTimeRangeBox().getText(), "1h");
    EXPECT_FALSE (viewTab.getBarButton (1).getToggleState());
}

TEST_F (ViewTabControls, InterfaceSizeReachesTheProcessTheSettingsAndTheWindow)
{
    auto& field = showTab<ViewTab> (container()).getField ("interfaceSizeInPercent");
    DorvikAudioProcessor otherInstance;

    const struct
    {
        const char* typed;
        // "1000" clamps to 400, "7" to 50, an empty field gives 100, and "150%" keeps 150 despite
        // the sign.
        double stored;
    } cases[] = { { "200", 200.0 }, { "1000", 400.0 }, { "7", 50.0 }, { "", 100.0 }, { "150%", 150.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        type (field, c.typed);
        tick();
        // The editor follows the processor before the scale is compared; 150 gives mat00 = 1.5.
        editor->followProcessor();

        EXPECT_EQ (processor->interfaceSizeInPercent, c.stored);
        EXPECT_EQ (SyncRegistry::getInstance().interfaceSize, c.stored);
        EXPECT_EQ (FreshUserFolder::readSettingsFile()->getDoubleValue ("interfaceSizeInPercent"), c.stored);
        // The second instance picks up the shared size only on its own timer pass.
        otherInstance.timerCallback();
        EXPECT_EQ (otherInstance.interfaceSizeInPercent, c.stored);
        EXPECT_FLOAT_EQ (container().getTransform().mat00, (float) (c.stored / 100.0));
    }
}

TEST_F (ViewTabControls, ShortTermTargetIntervalStaysAtOrBelowZeroOnUserEdits)
{
    auto& viewTab = showTab<ViewTab> (container());

    // The sum of target and upper tolerance is kept at or below 0 by moving the field not edited.
    // Target -10 with tolerance 12 sums to +2, so the target drops to -12. Target -3 cuts
    // tolerance 5 to 3, and target 0 leaves 0. Tolerance 10 with -23 sums to -13, so nothing else
    // moves.
    const struct
    {
        const char* edit;
        double target, upper;       // before
        const char* field;
        const char* typed;
        double targetAfter, upperAfter;
    } cases[] = {
        { "raising the tolerance lowers the target", -10.0, 5.0, "shortTermUpperTolerance", "12", -12.0, 12.0 },
        { "raising the target lowers the tolerance", -23.0, 5.0, "shortTermTarget", "-3", -3.0, 3.0 },
        { "a target of 0 leaves no tolerance", -23.0, 5.0, "shortTermTarget", "0", 0.0, 0.0 },
        { "within the limit nothing else moves", -23.0, 5.0, "shortTermUpperTolerance", "10", -23.0, 10.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edit);
        // Both values are set directly and ticked into the fields before typing.
        processor->shortTermTarget = c.target;
        processor->shortTermUpperTolerance = c.upper;
        tick();
        type (viewTab.getField (c.field), c.typed);
        tick();

        EXPECT_EQ (processor->shortTermTarget, c.targetAfter);
        EXPECT_EQ (processor->shortTermUpperTolerance, c.upperAfter);
    }

    // The integrated group has no such coupling.
    processor->integratedTarget = -10.0;
    tick();
    type (viewTab.getField ("integratedUpperTolerance"), "12");
    tick();
    // Target -10 with tolerance 12 sums to +2, yet neither value is changed.
    EXPECT_EQ (processor->integratedTarget, -10.0);
    EXPECT_EQ (processor->integratedUpperTolerance, 12.0);
}

TEST_F (ViewTabControls, APresetOrHostStateIsNotCoupled)
{
    showTab<ViewTab> (container());

    // "Big numbers" has the short-term target 0.0 and keeps the upper
    // tolerance of 5.0.
    int index = -1;

    // There is no break, so if two presets shared the name, the last would be chosen.
    for (int i = 0; i < processor->presets.getNumberOfPresets(); ++i)
        if (processor->presets.getPresetName (i) == "Big numbers")
            index = i;

    ASSERT_GE (index, 0);
    processor->presets.setCurrentPresetIndex (index);
    processor->timerCallback();

    for (int i = 0; i < 4; ++i)
        tick();

    // Target 0 with tolerance 5 sums to +5 and is kept: the coupling applies only to typed edits.
    EXPECT_EQ (hostStateOf ("shortTermTarget"), "0.0");
    EXPECT_EQ (hostStateOf ("shortTermUpperTolerance"), "5.0");

    // Neither does a host state with a target above 0 make a negative
    // tolerance.
    auto state = hostState();
    // Target -2 with tolerance 8 sums to +6, and the host state must still keep both.
    state->setAttribute ("shortTermTarget", "-2.0");
    state->setAttribute ("shortTermUpperTolerance", "8.0");
    juce::MemoryBlock chunk;
    // The edited state is packed into a binary chunk as a host would hand it back.
    juce::AudioProcessor::copyXmlToBinary (*state, chunk);
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());

    for (int i = 0; i < 4; ++i)
        tick();

    EXPECT_EQ (hostStateOf ("shortTermTarget"), "-2.0");
    EXPECT_EQ (hostStateOf ("shortTermUpperTolerance"), "8.0");
}

TEST_F (ViewTabControls, DependentControlsGreyOutAndKeepTheirValues)
{
    auto& viewTab = showTab<ViewTab> (container());
    ASSERT_TRUE (viewTab.getMaximumShortTermToggle().isEnabled());
    // The toggle's state is recorded so the test can confirm that greying out leaves it unchanged.
    const bool maximumShown = viewTab.getMaximumShortTermToggle().getToggleState();

    // Hiding the short-term bar (button 2) greys out its maximum toggle.
    click (viewTab.getBarButton (2));
    tick();
    EXPECT_FALSE (viewTab.getMaximumShortTermToggle().isEnabled());
    EXPECT_EQ (viewTab.getMaximumShortTermToggle().getToggleState(), maximumShown);

    click (viewTab.getBarButton (2));
    tick();
    EXPECT_TRUE (viewTab.getMaximumShortTermToggle().isEnabled());

    // Without true-peak measurement, both the true-peak toggle and its tolerance field grey out.
    processor->measureTruePeak = false;
    tick();
    EXPECT_FALSE (viewTab.getTruePeakToggle().isEnabled());
    EXPECT_FALSE (viewTab.getField ("truePeakTolerance").isEnabled());
}

TEST_F (ViewTabControls, TheRangeNeverBecomesEmpty)
{
    auto& slider = showTab<ViewTab> (container()).getRangeSlider();
    // Both thumbs are pushed to -20; after two ticks the stored minimum must still lie strictly
    // below the maximum.
    slider.setMinValue (-20.0);
    slider.setMaxValue (-20.0);
    tick();
    tick();

    EXPECT_LT (processor->loudnessBarMinValue, processor->loudnessBarMaxValue);
}

TEST_F (ViewTabControls, Snapshots)
{
    showTab<ViewTab> (container());
    const struct
    {
        float scale;
        const char* name;
    } sizes[] = { { 1.0f, "ViewTab_100" }, { 2.0f, "ViewTab_200" } };

    for (const auto& size : sizes)
    {
        const auto image = renderTab (size.scale);
        // The width scales with the render scale: 354 at 1×, 708 at 2×.
        EXPECT_EQ (image.getWidth(), (int) (354 * size.scale));
        Snapshot::save (image, size.name);
    }
}

TEST_F (ViewTabControls, HelpModeExplainsTheControls)
{
    auto& t = showTab<ViewTab> (container());
    const struct
    {
        juce::Component& control;
        const char* beginning;
    } cases[] = {
        { t.getBarSizeSlider(), "Loudness bars size\n\n" },
        { t.getRangeSlider(), "Loudness range\n\nSpecifies" },
        { t.getHistoryButton (1), "Shows or hides the loudness range in the history graph." },
        { t.getBarButton (3), "Shows or hides the momentary loudness bar" },
        { t.getTimeRangeBox(), "Time range\n\n" },
        { t.getField ("truePeakTolerance"), "Maximum true peak tolerance." },
        { t.getField ("shortTermTarget"), "Short-term loudness target." },
        { t.getField ("interfaceSizeInPercent"), "Interface size.\n\n" },
        { t.getLock(), "Preset load protection.\n\nIf engaged, all parameters in this view section" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.beginning);
        EXPECT_TRUE (helpTextOf (c.control).startsWith (c.beginning));
    }
}
