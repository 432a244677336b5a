#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DorvikAudioProcessor;
class GuiContainer;

// The frame that edits an instance's settings: the preset row above the
// tabs "View", "Colours", "Sync", "Misc" and "About". It is shown docked in
// the settings panel or in the floating settings window.
//
// The tabs never call the processor for settings: every control is bound to
// one of the main container's mirrored Values (GuiContainer::getMirror), and
// registers its help text with the container's help overlay
// (GuiContainer::getHelp, GuiContainer::createHelpLabel). Each tab lives in a
// file pair of its own (SettingsViewTab.h/.cpp …) and is constructed as
//     ViewTab (GuiContainer& mirrors)
//     ColoursTab (GuiContainer& mirrors, GuiContainer* dockedContainer)
//     SyncTab (DorvikAudioProcessor& processor, GuiContainer& mirrors)
//     MiscTab (GuiContainer& mirrors)
//     AboutTab (GuiContainer& mirrors)
// where dockedContainer is null in the floating window.
class Settings : public juce::Component
{
public:
    class PresetSection;
    class SettingsTabs;
    class PresetProtectButton;
    class ViewTab;
    class ColoursTab;
    class SyncTab;
    class MiscTab;
    class AboutTab;
};
