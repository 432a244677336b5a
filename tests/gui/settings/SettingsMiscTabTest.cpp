/*
 * Tests the Misc settings tab. Each control's edit must reach both the processor state and the
 * host state, and the oversampling box must map its ids onto the oversampling exponent in both
 * directions. The automatic oversampling toggle and the factor box must be enabled or disabled
 * according to the true peak and automatic oversampling settings. One test runs audio processing
 * on its own thread while the options change, to check that the meter keeps measuring; others take
 * snapshots and check help texts.
 */
#include "SettingsTabFixture.h"

#include "gui/settings/SettingsMiscTab.h"

#include <thread>

using MiscTabTest = SettingsTab;

TEST_F (MiscTabTest, EveryControlReachesTheStateAndTheHostState)
{
    auto& miscTab = showTab<Settings::MiscTab> (container());

    // Each row names an edit, performs it, and gives the state key with its expected text. The
    // threshold rows expect a positive number to be negated (30 gives -30), values below -70 to be
    // clamped to -70 (-90 gives -70), text that is not a number to give 0, and empty text to give
    // -70.
    const EditCase cases[] = {
        { "automatic oversampling off", [&] { click (miscTab.getAutomaticOversamplingToggle()); }, "automaticOversampling", "0" },
        { "1x", [&] { miscTab.getOversamplingBox().setSelectedId (-1); }, "oversamplingExponent", "0" },
        { "16x", [&] { miscTab.getOversamplingBox().setSelectedId (4); }, "oversamplingExponent", "4" },
        { "2x", [&] { miscTab.getOversamplingBox().setSelectedId (1); }, "oversamplingExponent", "1" },
        { "Rev 1", [&] { miscTab.getIntegratedMethodBox().setSelectedId (1); }, "integratedMeasurementMethod", "1" },
        { "Rev 2 to 4", [&] { miscTab.getIntegratedMethodBox().setSelectedId (2); }, "integratedMeasurementMethod", "2" },
        { "freeze", [&] { click (miscTab.getFreezeToggle()); }, "freezeLraOnSilence", "!" },
        { "threshold typed positive", [&] { type (miscTab.getThresholdField(), "30"); }, "adjustmentThreshold", "-30" },
        { "threshold too low", [&] { type (miscTab.getThresholdField(), "-90 LUFS"); }, "adjustmentThreshold", "-70" },
        { "threshold 12", [&] { type (miscTab.getThresholdField(), "12"); }, "adjustmentThreshold", "-12" },
        { "threshold not a number", [&] { type (miscTab.getThresholdField(), "abc"); }, "adjustmentThreshold", "0" },
        { "threshold empty", [&] { type (miscTab.getThresholdField(), ""); }, "adjustmentThreshold", "-70" },
        { "true peak", [&] { click (miscTab.getMeasureTruePeakToggle()); }, "measureTruePeak", "!" },
        { "lock", [&] { click (miscTab.getLock()); }, "lockMiscTab", "!" },
    };

    expectEdits (cases);

    // Without the true peak measured, the main view shows none.
    EXPECT_FALSE (processor->measureTruePeak);
    // After the single true peak click, measuring is expected to be off, and the main view must
    // hide its true peak value.
    EXPECT_FALSE (container().getChild ("truePeakValue").isVisible());
}

TEST_F (MiscTabTest, TheOversamplingChoiceMapsOneToOneOntoTheExponent)
{
    auto& box = showTab<Settings::MiscTab> (container()).getOversamplingBox();
    // The box's chosen id is mirrored in this value, and writing to it directly bypasses the box.
    auto& choice = container().getMirrorOfKey ("oversamplingFactorId");

    // From the state to the box.
    const struct
    {
        int exponent;
        const char* shown;
    } shown[] = { { 0, "1x" }, { 1, "2x" }, { 3, "8x" }, { 4, "16x" } };

    for (const auto& c : shown)
    {
        SCOPED_TRACE (c.shown);
        processor->oversamplingExponent = c.exponent;
        tick();
        EXPECT_EQ (box.getText(), c.shown);
    }

    // Written ids out of range never reach the meter as an odd exponent.
    const struct
    {
        int id;
        int exponent;
    } written[] = { { -1, 0 }, { 2, 2 }, { 9, 4 }, { -7, 0 }, { 0, 0 } };

    for (const auto& c : written)
    {
        SCOPED_TRACE (c.id);
        choice = c.id;
        tick();
        EXPECT_EQ (processor->oversamplingExponent, c.exponent);
    }
}

TEST_F (MiscTabTest, EnablementFollowsTheTruePeakAndAutomaticToggles)
{
    auto& miscTab = showTab<Settings::MiscTab> (container());

    const struct
    {
        bool measure, automatic;
        bool automaticEnabled, factorEnabled;
    } cases[] = {
        { true, true, true, false },
        { true, false, true, true },
        { false, false, false, false },
        { false, true, false, false },
    };

    // The automatic toggle is enabled exactly when true peak is measured. The factor box is
    // enabled only when true peak is measured and automatic oversampling is off.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.measure) + " " + juce::String ((int) c.automatic));
        processor->measureTruePeak = c.measure;
        processor->automaticOversampling = c.automatic;
        tick();
        EXPECT_EQ (miscTab.getAutomaticOversamplingToggle().isEnabled(), c.automaticEnabled);
        EXPECT_EQ (miscTab.getOversamplingBox().isEnabled(), c.factorEnabled);
    }

    EXPECT_FALSE (miscTab.getDeviationLabel().isEnabled());
    EXPECT_EQ (miscTab.getSampleRateLabel().getText(), "Sample rate: 48000 Hz");
    EXPECT_TRUE (miscTab.getDeviationLabel().getText().startsWith ("Maximum true peak deviation: "));
    EXPECT_TRUE (miscTab.getDeviationLabel().getText().endsWith (" dB"));
}

// The audio thread keeps measuring while the options change under it: the
// rebuilds go through the processor's own paths.
TEST_F (MiscTabTest, OptionsChangedWhileAudioRunsKeepTheMeterMeasuring)
{
    auto& miscTab = showTab<Settings::MiscTab> (container());
    click (miscTab.getAutomaticOversamplingToggle());
    tick();

    // Clearing running stops the audio thread. The blocks counter counts processed blocks, so the
    // test can see that the thread is making progress.
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        const auto signal = TestSignals::sine (2, { 0, 1 }, 997.0, -20.0, 48000.0, 48000);
        juce::AudioBuffer<float> block (2, 480);
        juce::MidiBuffer midi;

        // The loop replays the signal's first 48000 samples as 100 blocks of 480 per channel, then
        // wraps back to the start.
        for (int i = 0; running.load(); i = (i + 1) % 100)
        {
            block.copyFrom (0, 0, signal, 0, i * 480, 480);
            block.copyFrom (1, 0, signal, 1, i * 480, 480);
            processor->processBlock (block, midi);
            blocks.fetch_add (1);
        }
    });

    // The last id written is 2, which the final checks expect as the exponent.
    const int ids[] = { -1, 4, 1, 3, -1, 2 };

    for (int round = 0; round < 6; ++round)
    {
        miscTab.getOversamplingBox().setSelectedId (ids[round]);
        // The integrated method alternates between 1 and 2 from round to round.
        miscTab.getIntegratedMethodBox().setSelectedId (round % 2 == 0 ? 1 : 2);
        tick();
        // Each round waits 60 ms, so the audio thread keeps running across every change.
        MessageLoop::runFor (60);
    }

    // Blocks counted after the last change show that the thread was still processing and had not
    // stalled.
    const int before = blocks.load();
    MessageLoop::runFor (300);
    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), before);
    EXPECT_EQ (processor->oversamplingExponent, 2);
    // The true peak meter must become ready and end up using exponent 2.
    EXPECT_TRUE (processor->getTruePeakMeter().waitUntilReady());
    EXPECT_EQ (processor->getTruePeakMeter().getExponent(), 2);
    // The replayed sine must still give a momentary loudness above -30.
    EXPECT_GT (processor->getMomentaryLoudness(), -30.0f);
}

TEST_F (MiscTabTest, Snapshots)
{
    showTab<Settings::MiscTab> (container());
    Snapshot::save (renderTab (1.0f), "MiscTab_100");
    Snapshot::save (renderTab (2.0f), "MiscTab_200");
}

TEST_F (MiscTabTest, HelpModeExplainsTheControls)
{
    auto& t = showTab<Settings::MiscTab> (container());
    const struct
    {
        juce::Component& control;
        const char* beginning;
    } cases[] = {
        { t.getOversamplingBox(), "The oversampling factor used for the" },
        { t.getSampleRateLabel(), "The currently used sample rate." },
        { t.getThresholdField(), "When clicking the 'adjust to' button" },
        { t.getLock(), "Preset load protection.\n\nIf engaged, the misc settings" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.beginning);
        EXPECT_TRUE (helpTextOf (c.control).startsWith (c.beginning));
    }
}
