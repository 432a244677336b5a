#pragma once

#include "../shared/HelpTexts.h"
#include "Settings.h"
#include "SettingsPresetProtectButton.h"

// The "Sync" tab: the sync group of this instance and how it follows the
// host's transport.
class Settings::SyncTab : public juce::Component,
                          private juce::Value::Listener
{
public:
    SyncTab (DorvikAudioProcessor& processor, ViewMirrors& mirrors);
    ~SyncTab() override;

    void resized() override;

    juce::ComboBox& getSyncGroupBox() { return syncGroupBox; }
    // In order: show sync, reset at start, only at the start position, pause
    // off at start, pause at stop, adjust at stop.
    juce::ToggleButton& getToggle (int index) { return *toggles[index]; }
    PresetProtectButton& getLock() { return lock; }

private:
    HelpTexts helpTexts;
    void valueChanged (juce::Value& value) override;

    juce::GroupComponent syncGroup { "syncGroup", "Sync multiple Dorviks" };
    juce::Label syncGroupLabel { "syncGroupLabel", "Sync group" };
    juce::ComboBox syncGroupBox { "syncGroup" };
    juce::GroupComponent hostGroup { "hostGroup", "Sync with the host" };
    juce::OwnedArray<juce::ToggleButton> toggles;
    PresetProtectButton lock;
    juce::Value resetWhenPlaybackStarts;
    juce::Value lockValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SyncTab)
};
