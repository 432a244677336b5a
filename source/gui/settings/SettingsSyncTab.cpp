/*
 * Builds the Sync tab. The first group holds a combo box that binds this instance's sync group
 * (off or 1 to 32) to a read-out mirror. Six toggles come from the toggleRows table and are each
 * bound to a processor setting mirror. The first toggle goes into the sync group, the rest into
 * the host group. Two Values are followed. resetWhenPlaybackStarts enables the 'only at the start
 * position' toggle. lockValue, shared with the padlock, recolours the "Sync" tab.
 */
#include "SettingsSyncTab.h"

#include "../shared/ViewMirrors.h"
#include "../../processor/DorvikAudioProcessor.h"

namespace
{
    struct Toggle
    {
        const char* text;
        SettingsTable::Entry::Member setting;
        const char* help;
    };

    // The row order is relied on: index 0 lands in the sync group, and index 2 is enabled by
    // resetWhenPlaybackStarts. The order matches the list described at getToggle in the header.
    const Toggle toggleRows[] = {
        { "Show sync in the main window", &DorvikAudioProcessor::showSyncInMainWindow,
          "Shows or hides the sync group combo box at the bottom right\non the main Dorvik window.\n\nIf you use sync a lot, this makes it more accessible." },
        { "Reset when playback starts", &DorvikAudioProcessor::resetWhenPlaybackStarts,
          "Resets the measurement each time the playback is\nstarted in the host." },
        { "... and the playhead is at the start position", &DorvikAudioProcessor::resetOnlyAtStart,
          "Only resets the measurement when the playhead of\nthe host is at the start position, i.e. at time 0." },
        { "Turn pause off when playback starts", &DorvikAudioProcessor::turnPauseOffWhenPlaybackStarts,
          "If pause has been enabled, it will be disabled\nwhen the playback starts." },
        { "Pause when playback stops", &DorvikAudioProcessor::pauseWhenPlaybackStops,
          "Pauses the measurement each time the playback is\nstopped in the host." },
        { "Adjust loudness when playback stops", &DorvikAudioProcessor::adjustWhenPlaybackStops,
          "Adjusts the loudness each time the playback is\nstopped in the host." },
    };

    const char* const syncGroupHelp =
        "Assigns a sync group to this instance of the Dorvik.\n\nIf multiple instances of the Dorvik are in the same\nsync group, clicking the reset button on one of them will\nalso reset the others.\nThe same goes for the 'pause', the 'adjust to', the\n'adjustment power', the 'undo' and the 'redo' button.\n\nIn order to work, all synced Dorviks need to be of\nthe same kind. E.g. a VST and an AU Dorvik are not\nable to synchronise. That's because they don't share\nthe same memory.";
}

Settings::SyncTab::SyncTab (DorvikAudioProcessor&, ViewMirrors& mirrors) : helpTexts (mirrors)
{
    addAndMakeVisible (syncGroup);
    syncGroup.addAndMakeVisible (syncGroupLabel);
    // Combo box item ids must not be 0, so "off" uses -1. The selected-id Value therefore carries
    // -1 for off and 1 to 32 for a group.
    syncGroupBox.addItem ("off", -1);

    for (int group = 1; group <= 32; ++group)
        syncGroupBox.addItem (juce::String (group), group);

    syncGroupBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xffd3d3d3));
    // Bound to a read-out mirror, not to a processor member like the toggles below.
    syncGroupBox.getSelectedIdAsValue().referTo (mirrors.getMirror (ViewMirrors::ReadOut::syncGroup));
    syncGroup.addAndMakeVisible (syncGroupBox);
    addAndMakeVisible (hostGroup);

    for (const auto& row : toggleRows)
    {
        auto* toggle = toggles.add (new juce::ToggleButton (row.text));
        toggle->getToggleStateValue().referTo (mirrors.getMirror (row.setting));
        // The ternary on the next line puts only the first toggle added into the sync group.
        helpTexts.add (toggle, row.help);
        (toggles.size() == 1 ? syncGroup : hostGroup).addAndMakeVisible (toggle);
    }

    for (auto* group : { &syncGroup, &hostGroup })
    {
        group->setColour (juce::GroupComponent::outlineColourId, juce::Colours::black);
        group->setColour (juce::GroupComponent::textColourId, juce::Colours::black);
    }

    helpTexts.add ({ &syncGroupLabel, &syncGroupBox }, syncGroupHelp);

    lockValue.referTo (mirrors.getMirror (&DorvikAudioProcessor::lockSyncTab));
    // The padlock and lockValue refer to the same mirror, so either one changing reaches
    // valueChanged.
    lock.getToggleStateValue().referTo (lockValue);
    helpTexts.add (&lock, ("Preset load protection.\n\nIf engaged, the sync settings won't be changed\nwhen a preset is loaded."));
    addAndMakeVisible (lock);

    resetWhenPlaybackStarts.referTo (mirrors.getMirror (&DorvikAudioProcessor::resetWhenPlaybackStarts));
    // Sets the starting enablement here, because the listener added below only fires on later
    // changes.
    toggles[2]->setEnabled ((bool) resetWhenPlaybackStarts.getValue());

    for (auto* value : { &resetWhenPlaybackStarts, &lockValue })
        value->addListener (this);

    setSize (354, 282);
}

Settings::SyncTab::~SyncTab()
{
    for (auto* value : { &resetWhenPlaybackStarts, &lockValue })
        value->removeListener (this);
}

void Settings::SyncTab::resized()
{
    const int w = getWidth();
    // 81 pixels high: label at 18, the show-sync toggle at 18 + 24 + 3 = 45, ending at 69.
    syncGroup.setBounds (3, 9, w - 6, 81);
    syncGroupLabel.setBounds (6, 18, 85, 24);
    syncGroupBox.setBounds (syncGroupLabel.getRight(), 18, 60, 24);
    toggles[0]->setBounds (6, syncGroupLabel.getBottom() + 3, syncGroup.getWidth() - 6, 24);

    // 153 pixels high: five 24-pixel toggles stacked from 18 end at 138.
    hostGroup.setBounds (3, syncGroup.getBottom() + 9, w - 6, 153);
    int y = 18;

    for (int i = 1; i < toggles.size(); ++i)
    {
        // The toggle at index 2 is indented by 20 pixels under the reset toggle it depends on. Its
        // width shrinks by the same amount, so its right edge lines up.
        const int x = i == 2 ? 26 : 6;
        auto& toggle = *toggles.getUnchecked (i);
        toggle.setBounds (x, y, hostGroup.getWidth() - 6 - (x - 6), 24);
        y = toggle.getBottom();
    }

    lock.setBounds (w - 27, hostGroup.getBottom() + 3, 24, 24);
}

void Settings::SyncTab::valueChanged (juce::Value& value)
{
    // lockValue is the only other Value this tab listens to, so the else branch handles it.
    if (value.refersToSameSourceAs (resetWhenPlaybackStarts))
        toggles[2]->setEnabled ((bool) resetWhenPlaybackStarts.getValue());
    else
        PresetProtectButton::colourTab (*this, "Sync", (bool) lockValue.getValue());
}
