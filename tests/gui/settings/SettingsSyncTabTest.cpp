/*
 * Tests the Sync settings tab through the SettingsTab fixture, which shows the tab in a window of
 * its own and ticks the processor's and the container's timers. Every control is edited as a user
 * would, and the value the host would save is checked. The group box is followed to the parameter,
 * the synchroniser and the main view's reset button, and a group set by the host must show in the
 * box. Further tests cover greying out the start-position toggle, the lock's tab colour, help
 * texts and snapshots at two scales.
 */
#include "SettingsTabFixture.h"

#include "gui/settings/SettingsSyncTab.h"
#include "processor/sync/Synchroniser.h"

using SyncTabTest = SettingsTab;

TEST_F (SyncTabTest, EveryControlReachesTheStateAndTheHostState)
{
    auto& syncTab = showTab<Settings::SyncTab> (*processor, container());
    click (syncTab.getToggle (1)); // "... at the start position" is greyed out until this is on
    tick();

    // The cases run in order on one tab, so each "!" expects the opposite of what earlier cases
    // left; choosing id -1 for "off" stores group 0.
    const EditCase cases[] = {
        { "group 7", [&] { syncTab.getSyncGroupBox().setSelectedId (7); }, "syncGroup", "7" },
        { "group 32", [&] { syncTab.getSyncGroupBox().setSelectedId (32); }, "syncGroup", "32" },
        { "off", [&] { syncTab.getSyncGroupBox().setSelectedId (-1); }, "syncGroup", "0" },
        { "show sync", [&] { click (syncTab.getToggle (0)); }, "showSyncInMainWindow", "!" },
        { "only at the start", [&] { click (syncTab.getToggle (2)); }, "resetOnlyAtStart", "!" },
        { "reset at start", [&] { click (syncTab.getToggle (1)); }, "resetWhenPlaybackStarts", "!" },
        { "pause off at start", [&] { click (syncTab.getToggle (3)); }, "turnPauseOffWhenPlaybackStarts", "!" },
        { "pause at stop", [&] { click (syncTab.getToggle (4)); }, "pauseWhenPlaybackStops", "!" },
        { "adjust at stop", [&] { click (syncTab.getToggle (5)); }, "adjustWhenPlaybackStops", "!" },
        { "lock", [&] { click (syncTab.getLock()); }, "lockSyncTab", "!" },
    };

    expectEdits (cases);
}

TEST_F (SyncTabTest, AGroupChosenInTheTabIsJoinedAndShownOnTheResetButton)
{
    auto& box = showTab<Settings::SyncTab> (*processor, container()).getSyncGroupBox();
    // The reset button's text colour differs when the instance is in a group, which tells synced
    // from unsynced without reading the group.
    const auto resetTextColour = [this]
    { return container().getChild ("reset").findColour (juce::TextButton::textColourOffId); };
    const auto unsynced = resetTextColour();

    // Two ticks let the choice reach the parameter and the synchroniser, and then the button's
    // colour.
    box.setSelectedId (7);
    tick();
    tick();
    EXPECT_EQ (processor->syncGroupParameter->getIndex(), 7);
    EXPECT_EQ (processor->getSynchroniser().getGroup(), 7);
    EXPECT_NE (resetTextColour(), unsynced);

    // Id -1 stands for no group and is stored as parameter index 0.
    box.setSelectedId (-1);
    tick();
    tick();
    EXPECT_EQ (processor->syncGroupParameter->getIndex(), 0);
    EXPECT_EQ (resetTextColour(), unsynced);

    // A group set by the host shows in the box.
    processor->syncGroupParameter->setValueNotifyingHost (processor->syncGroupParameter->convertTo0to1 (12));
    tick();
    EXPECT_EQ (box.getSelectedId(), 12);
    EXPECT_EQ (box.getText(), "12");
}

TEST_F (SyncTabTest, StartPositionToggleIsGreyedOutWithoutResetAndKeepsItsValue)
{
    // Both flags are set on the processor before the tab exists, so the tab starts with reset off
    // and start-only on.
    processor->resetOnlyAtStart = true;
    processor->resetWhenPlaybackStarts = false;
    tick();
    auto& syncTab = showTab<Settings::SyncTab> (*processor, container());
    EXPECT_FALSE (syncTab.getToggle (2).isEnabled());
    // Although greyed out, the toggle still shows its stored value.
    EXPECT_TRUE (syncTab.getToggle (2).getToggleState());

    click (syncTab.getToggle (1));
    tick();
    EXPECT_TRUE (syncTab.getToggle (2).isEnabled());
}

TEST_F (SyncTabTest, LockColoursItsTab)
{
    juce::TabbedComponent tabs (juce::TabbedButtonBar::TabsAtTop);
    // The TabbedComponent takes ownership through addTab with true, so the raw pointer is never
    // deleted here.
    auto* syncTab = new Settings::SyncTab (*processor, container());
    tabs.addTab ("View", juce::Colours::white, new juce::Component(), true);
    tabs.addTab ("Sync", juce::Colours::white.withAlpha (0.3f), syncTab, true);
    tabs.setCurrentTabIndex (1);
    tabs.setBounds (0, 0, 360, 320);
    tabs.setVisible (true);

    click (syncTab->getLock());
    tick();
    EXPECT_EQ (tabs.getTabBackgroundColour (1), juce::Colour (0xb6d3b622));
    // Only the Sync tab changes colour, and the View tab keeps its white.
    EXPECT_EQ (tabs.getTabBackgroundColour (0), juce::Colours::white);

    click (syncTab->getLock());
    tick();
    EXPECT_EQ (tabs.getTabBackgroundColour (1), juce::Colours::white.withAlpha (0.3f));
}

TEST_F (SyncTabTest, Snapshots)
{
    showTab<Settings::SyncTab> (*processor, container());
    Snapshot::save (renderTab (1.0f), "SyncTab_100");
    // The same tab is rendered at 1× and 2×.
    Snapshot::save (renderTab (2.0f), "SyncTab_200");
}

TEST_F (SyncTabTest, HelpModeExplainsTheControls)
{
    auto& t = showTab<Settings::SyncTab> (*processor, container());
    const struct
    {
        juce::Component& control;
        const char* beginning;
    } cases[] = {
        { t.getSyncGroupBox(), "Assigns a sync group to this instance of the Dorvik." },
        { t.getToggle (2), "Only resets the measurement when the playhead" },
        { t.getLock(), "Preset load protection.\n\nIf engaged, the sync settings" },
    };

    // Only the start of each help text is checked, with startsWith.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.beginning);
        EXPECT_TRUE (helpTextOf (c.control).startsWith (c.beginning));
    }
}
