#pragma once

#include "../shared/HelpTexts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>
#include <memory>

class DorvikAudioProcessor;
class ViewMirrors;
class TooltipWithComponents;

// The frame that edits an instance's settings: the preset row above the
// tabs "View", "Colours", "Sync", "Misc" and "About". It is shown docked in
// the settings panel or in the floating settings window; both frames may be
// open at once and share everything through the main container.
//
// The tabs never call the processor for settings: every control is bound to
// one of the mirrored Values the main container holds (ViewMirrors::getMirror),
// and registers its help text with help mode
// (ViewMirrors::getHelp, ViewMirrors::createHelpLabel). Each tab lives in a
// file pair of its own (SettingsViewTab.h/.cpp …) and is constructed as
//     ViewTab (ViewMirrors& mirrors)
//     ColoursTab (ViewMirrors& mirrors, juce::Component* dockedContainer)
//     SyncTab (DorvikAudioProcessor& processor, ViewMirrors& mirrors)
//     MiscTab (ViewMirrors& mirrors)
//     AboutTab (ViewMirrors& mirrors)
// where dockedContainer is null in the floating window.
//
// Message thread only.
class Settings : public juce::Component,
                 private juce::Value::Listener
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

    // What the preset rows and the preset dialogs share; the main container
    // keeps one set for all of them.
    struct PresetValues
    {
        juce::Value showSavePresetDialog { juce::var (false) };
        juce::Value showDeletePresetDialog { juce::var (false) };
        juce::Value currentPresetIndexValue { juce::var (-1) };
        // Counts the refills of the processor's preset lists. Every preset
        // row refills when it moves and none writes it, so a row that sees
        // the change late still sees it.
        juce::Value presetListChangedValue { juce::var (0) };
    };

    // dockedContainer is null in the floating window.
    Settings (DorvikAudioProcessor& processor, ViewMirrors& mirrors, juce::Component* dockedContainer,
              PresetValues& presetValues);
    ~Settings() override;

    void resized() override;

    PresetSection& getPresetSection() { return *presetSection; }
    SettingsTabs& getTabs() { return *tabs; }

private:
    void valueChanged (juce::Value&) override { repaint(); }

    std::unique_ptr<PresetSection> presetSection;
    std::unique_ptr<SettingsTabs> tabs;
    juce::Value stateLoadToggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Settings)
};

//==============================================================================
// The preset row: "+" (save dialog), the combo box of user and factory
// presets in one index space, "-" (delete dialog, user presets only).
class Settings::PresetSection : public juce::Component,
                                private juce::Button::Listener,
                                private juce::ComboBox::Listener,
                                private juce::Value::Listener
{
public:
    PresetSection (DorvikAudioProcessor& processor, PresetValues& presetValues, ViewMirrors& mirrors);
    ~PresetSection() override;

    void resized() override;

    juce::ComboBox& getComboBox() { return comboBox; }
    juce::Button& getSaveButton() { return saveButton; }
    juce::Button& getDeleteButton() { return deleteButton; }

    class SaveButton : public juce::Button
    {
    public:
        SaveButton() : juce::Button ("save preset") {}
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override
        {
            paintSign (g, *this, isMouseOver || isButtonDown, true);
        }
    };

    class DeleteButton : public juce::Button
    {
    public:
        DeleteButton() : juce::Button ("delete preset") {}
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override
        {
            paintSign (g, *this, isMouseOver || isButtonDown, false);
        }
    };

private:
    // A plus or a minus that darkens under the mouse.
    static void paintSign (juce::Graphics& g, juce::Button& button, bool highlighted, bool plus);

    void fill();
    void showSelection();
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void valueChanged (juce::Value& value) override;

    DorvikAudioProcessor& processor;
    HelpTexts helpTexts;
    juce::ComboBox comboBox;
    SaveButton saveButton;
    DeleteButton deleteButton;
    juce::Value showSavePresetDialog;
    juce::Value showDeletePresetDialog;
    juce::Value currentPresetIndexValue;
    juce::Value presetListChangedValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSection)
};

//==============================================================================
// The five tabs, each inside a viewport of its own (the viewports do not own
// them). A locked tab shows gold, the others translucent white.
class Settings::SettingsTabs : public juce::TabbedComponent,
                               private juce::Value::Listener
{
public:
    SettingsTabs (DorvikAudioProcessor& processor, ViewMirrors& mirrors, juce::Component* dockedContainer);
    ~SettingsTabs() override;

    static constexpr int numTabs = 5;
    static const juce::Colour unlockedColour;
    static const juce::Colour lockedColour;

private:
    std::unique_ptr<juce::Component> createViewTab();
    std::unique_ptr<juce::Component> createColoursTab();
    std::unique_ptr<juce::Component> createSyncTab();
    std::unique_ptr<juce::Component> createMiscTab();
    std::unique_ptr<juce::Component> createAboutTab();

    void addPage (const juce::String& name, std::unique_ptr<juce::Component> content);
    void updateTabColours();
    void valueChanged (juce::Value&) override { updateTabColours(); }

    DorvikAudioProcessor& processor;
    ViewMirrors& mirrors;
    juce::Component* dockedContainer;
    HelpTexts helpTexts;
    std::vector<std::unique_ptr<juce::Component>> pages;
    std::array<juce::Value, 4> locks; // View, Colours, Sync, Misc

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsTabs)
};
