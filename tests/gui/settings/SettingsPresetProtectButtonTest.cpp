/*
 * Checks the padlock on each settings tab. For the View, Colours, Sync and Misc tabs it sets one
 * of the tab's own settings, locks or opens the tab, loads a factory preset and compares what the
 * host would then save for that setting. It also checks the tab's background colour in a
 * TabbedComponent. A second test renders a lone padlock open and closed, saves both images and
 * probes one pixel where the shackle's right leg meets the body.
 */
#include "SettingsTabFixture.h"

#include "gui/settings/SettingsColoursTab.h"
#include "gui/settings/SettingsMiscTab.h"
#include "gui/settings/SettingsSyncTab.h"
#include "gui/settings/SettingsViewTab.h"

#include <functional>

using PresetProtection = SettingsTab;

// Each tab's padlock: it colours the tab gold, and a preset loaded while it
// is closed leaves that tab's settings alone.
TEST_F (PresetProtection, ALockedTabKeepsItsSettingsWhenAPresetIsLoaded)
{
    // Each case gives a tab, a factory for it, a way to reach its lock, the lock's host-state key,
    // and one key from that tab with a value written before each preset load.
    const struct
    {
        const char* tabName;
        // Returns a raw pointer because addTab with true hands the component to the
        // TabbedComponent, which deletes it.
        std::function<juce::Component*()> create;
        std::function<Settings::PresetProtectButton&(juce::Component&)> lockOf;
        const char* lockKey;
        const char* key;
        const char* ownValue;
    } cases[] = {
        { "View", [this] { return new Settings::ViewTab (container()); },
          [] (juce::Component& c) -> Settings::PresetProtectButton& { return static_cast<Settings::ViewTab&> (c).getLock(); },
          "lockViewTab", "loudnessBarMinValue", "-100" },
        { "Colours", [this] { return new Settings::ColoursTab (container(), nullptr); },
          [] (juce::Component& c) -> Settings::PresetProtectButton& { return static_cast<Settings::ColoursTab&> (c).getLock(); },
          "lockColoursTab", "integratedLoudnessOverColour", "ff010203" },
        { "Sync", [this] { return new Settings::SyncTab (*processor, container()); },
          [] (juce::Component& c) -> Settings::PresetProtectButton& { return static_cast<Settings::SyncTab&> (c).getLock(); },
          "lockSyncTab", "pauseWhenPlaybackStops", "1" },
        { "Misc", [this] { return new Settings::MiscTab (container()); },
          [] (juce::Component& c) -> Settings::PresetProtectButton& { return static_cast<Settings::MiscTab&> (c).getLock(); },
          "lockMiscTab", "adjustmentThreshold", "-33" },
    };

    // Looks a factory preset up by name and gives -1 when none matches, which the assertions below
    // turn into a failure.
    const auto indexOf = [this] (const juce::String& name)
    {
        for (int i = 0; i < processor->presets.getNumberOfPresets(); ++i)
            if (processor->presets.getPresetName (i) == name)
                return i;

        return -1;
    };

    // Two presets in turn, so that each choice is a change.
    const int presets[] = { indexOf ("Monochrome"), indexOf ("Light blue") };
    ASSERT_GE (presets[0], 0);
    ASSERT_GE (presets[1], 0);

    // Each tab gets its own TabbedComponent, so the colour of the tab under test can be read at
    // index 1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tabName);
        juce::TabbedComponent tabs (juce::TabbedButtonBar::TabsAtTop);
        tabs.setBounds (0, 0, 360, 1100);
        tabs.setVisible (true);
        // The placeholder first tab puts the tab under test at index 1.
        tabs.addTab ("About", juce::Colours::white.withAlpha (0.3f), new juce::Component(), true);
        auto* content = c.create();
        tabs.addTab (c.tabName, juce::Colours::white.withAlpha (0.3f), content, true);
        tabs.setCurrentTabIndex (1);

        // The locked pass runs first with preset 0, then the open pass with preset 1, so each load
        // changes the preset.
        for (const bool locked : { true, false })
        {
            SCOPED_TRACE (locked ? "locked" : "open");

            // The lock state persists in the mirror from earlier passes or defaults, so the
            // padlock is clicked only when it differs from the wanted state.
            if (locked != (bool) container().getMirrorOfKey (c.lockKey).getValue())
                click (c.lockOf (*content));

            // The tab's own value goes in through the mirrored Value; the tick carries it to the
            // processor, which the host state then shows.
            container().getMirrorOfKey (c.key) = juce::var (juce::String (c.ownValue));
            tick();
            ASSERT_EQ (hostStateOf (c.key), c.ownValue);
            EXPECT_EQ (hostStateOf (c.lockKey), locked ? "1" : "0");
            // A locked tab takes a fixed colour, and an open one returns to the translucent white
            // it was added with.
            EXPECT_EQ (tabs.getTabBackgroundColour (1), locked ? juce::Colour (0xb6d3b622) : juce::Colours::white.withAlpha (0.3f));

            const int index = presets[locked ? 0 : 1];
            processor->presets.setCurrentPresetIndex (index);
            // The load gets two full ticks before the host state is read.
            tick();
            tick();

            // If the preset lacks the key, ownValue is the fallback, so the open case then expects
            // the value to stay.
            const auto presetValue = processor->presets.getPreset (index)->getStringAttribute (c.key, c.ownValue);
            EXPECT_EQ (hostStateOf (c.key), locked ? juce::String (c.ownValue) : presetValue);
        }
    }
}

TEST_F (PresetProtection, ThePadlockShowsOpenAndClosed)
{
    Settings::PresetProtectButton lock;
    lock.setSize (96, 96);
    lock.setVisible (true);
    const auto open = Snapshot::render (lock);
    lock.setToggleState (true, juce::dontSendNotification);
    const auto closed = Snapshot::render (lock);
    Snapshot::save (open, "PresetProtectButton_open");
    Snapshot::save (closed, "PresetProtectButton_closed");

    // The shackle's right leg reaches the body only when closed.
    const auto paintedAt = [] (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha() > 128; };
    // The outline (x 64…448, y 32…480 of the design box) is fitted into the
    // 88 pixels inside the edge indent, keeping its proportions.
    const float scale = 88.0f / 448.0f;
    // The 384-unit-wide outline becomes 384 × 88/448 ≈ 75.4 px, centred from left ≈ 4 + 6.3 =
    // 10.3.
    const float left = 4.0f + (88.0f - 384.0f * scale) / 2.0f;
    // Design x 375 lands at 10.3 + 311 × 0.196 ≈ 71.4, truncated to 71.
    const int rightLegX = (int) (left + (375.0f - 64.0f) * scale);
    // Design y 195 lands at 4 + 163 × 0.196 ≈ 36.0, so 36.
    const int gapY = (int) (4.0f + (195.0f - 32.0f) * scale);
    EXPECT_TRUE (paintedAt (closed, rightLegX, gapY));
    EXPECT_FALSE (paintedAt (open, rightLegX, gapY));
}
