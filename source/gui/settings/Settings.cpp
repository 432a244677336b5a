/*
 * Builds the settings frame: a preset row (PresetSection) above a tabbed area (SettingsTabs) of
 * five pages. The preset row reads the list and the selection from the processor's presets
 * directly. It reaches the dialogs only through the shared PresetValues: its buttons set the
 * show-dialog Values, and it refills or reselects when presetListChangedValue or
 * currentPresetIndexValue change. The tabs build each page once and wrap it in a viewport that
 * does not own it, and they colour the first four tab buttons from mirrored lock Values. Settings
 * itself repaints whenever the state-load mirror changes.
 */
#include "Settings.h"

#include "../../processor/DorvikAudioProcessor.h"
#include "../shared/ViewMirrors.h"
#include "SettingsAboutTab.h"
#include "SettingsColoursTab.h"
#include "SettingsMiscTab.h"
#include "SettingsSyncTab.h"
#include "SettingsViewTab.h"

namespace
{
    const char* const comboBoxHelp = "The list of available presets.\nSelect one to load it.\n\nA preset is a snapshot of settings. It also stores the\nsize of the plugin window. There are no additional\nhidden settings stored in a preset.";
    const char* const saveButtonHelp = "Save preset\n\nPush this to save the current settings.\nA dialog will open where you can choose to\n- save a new preset.\n- replace the current preset.\n- use the current settings at startup.";
    const char* const deleteButtonHelp = "Delete preset\n\nTo remove a preset, push this button.\nA dialog will pop up where you have to\nconfirm the deletion.\n\nFactory presets can't be deleted.";
    const char* const coloursTabHelp = "Colour settings\n\nClick on a rectangle to change the colour\nof the corresponding item.\n\nTo copy a colour, grab a colour-rectangle\nand move it over another colour-rectangle.";
}

//==============================================================================
Settings::Settings (DorvikAudioProcessor& processor, ViewMirrors& mirrors, juce::Component* dockedContainer,
                    PresetValues& presetValues)
{
    presetSection = std::make_unique<PresetSection> (processor, presetValues, mirrors);
    tabs = std::make_unique<SettingsTabs> (processor, mirrors, dockedContainer);
    addAndMakeVisible (*presetSection);
    addAndMakeVisible (*tabs);

    // A preset or a host state may change anything the tabs show.
    stateLoadToggle.referTo (mirrors.getMirror (ViewMirrors::ReadOut::stateLoadToggle));
    // Each change of the toggle reaches valueChanged, which repaints.
    stateLoadToggle.addListener (this);
}

Settings::~Settings()
{
    stateLoadToggle.removeListener (this);
}

void Settings::resized()
{
    // The layout is a fixed 374 px wide. The tabs take the height left under the 25-high row and
    // the 3 px gaps, clamped at zero.
    presetSection->setBounds (3, 3, 374, 25);
    tabs->setBounds (3, 31, 374, juce::jmax (0, getHeight() - 34));
}

//==============================================================================
Settings::PresetSection::PresetSection (DorvikAudioProcessor& p, PresetValues& presetValues, ViewMirrors& mirrors)
    : processor (p), helpTexts (mirrors)
{
    // Every preset row and dialog refers to the same sources that the main container keeps, so a
    // write from any of them reaches all of them.
    showSavePresetDialog.referTo (presetValues.showSavePresetDialog);
    showDeletePresetDialog.referTo (presetValues.showDeletePresetDialog);
    currentPresetIndexValue.referTo (presetValues.currentPresetIndexValue);
    presetListChangedValue.referTo (presetValues.presetListChangedValue);

    // Light text on the dark of the panel's buttons.
    comboBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xffd3d3d3));
    comboBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff303030));
    comboBox.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffd3d3d3));
    comboBox.setColour (juce::ComboBox::outlineColourId, juce::Colours::black);
    comboBox.addListener (this);
    addAndMakeVisible (comboBox);

    saveButton.addListener (this);
    addAndMakeVisible (saveButton);
    deleteButton.addListener (this);
    // addChildComponent leaves the delete button hidden; showSelection shows it only for a
    // selected preset that is not read-only.
    addChildComponent (deleteButton);

    helpTexts.add (&comboBox, comboBoxHelp);
    helpTexts.add (&saveButton, saveButtonHelp);
    helpTexts.add (&deleteButton, deleteButtonHelp);

    currentPresetIndexValue.addListener (this);
    presetListChangedValue.addListener (this);
    // Fills the list once at construction; later refills come from presetListChangedValue.
    fill();
}

Settings::PresetSection::~PresetSection()
{
    currentPresetIndexValue.removeListener (this);
    presetListChangedValue.removeListener (this);
}

void Settings::PresetSection::resized()
{
    const int a = getHeight() - 10;
    saveButton.setBounds (7, 5, a, a);
    // The box sits between two square buttons of side a. With a row 25 high, a = 15, and at 374 px
    // wide the box starts at x 32 and is 374 - 30 - 34 = 310 wide, leaving the delete button at x
    // 352.
    comboBox.setBounds (saveButton.getRight() + 10, 0, getWidth() - 2 * a - 34, getHeight());
    deleteButton.setBounds (comboBox.getRight() + 10, 5, a, a);
}

void Settings::PresetSection::paintSign (juce::Graphics& g, juce::Button& button, bool highlighted, bool plus)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    // d is a fifth of the shorter side. For a 15 by 15 button, d = 3, so each bar is 3 px thick
    // and starts at 6.
    const int d = (int) (juce::jmin (w, h) * 0.2);

    g.setColour (juce::Colours::black.withAlpha (highlighted ? 0.7f : 0.2f));

    if (plus)
        g.fillRect ((w - d) / 2, 0, d, h);

    // The horizontal bar is always drawn, so a minus is this bar alone.
    g.fillRect (0, (h - d) / 2, w, d);
}

void Settings::PresetSection::fill()
{
    const auto& presets = processor.presets;
    const int numPresets = presets.getNumberOfPresets();
    // User presets take the low indices and factory presets follow them. With 5 presets of which 2
    // are factory, users are 0 to 2 and factory 3 to 4.
    const int numUserPresets = numPresets - presets.getNumberOfFactoryPresets();

    // Clearing without a notification keeps comboBoxChanged from firing on the refill.
    comboBox.clear (juce::dontSendNotification);

    // Item IDs are index + 1 because ID 0 means nothing selected; comboBoxChanged subtracts the 1
    // again.
    const auto addItems = [&] (int first, int end)
    {
        // A preset without a name cannot be told apart from the others: it
        // is left out rather than shown as an empty line. A long name would
        // make the menu as wide as the screen.
        for (int i = first; i < end; ++i)
            if (const auto name = PresetManager::shownName (presets.getPresetName (i)); name.isNotEmpty())
                comboBox.addItem (name, i + 1);
    };

    // The user heading appears only when user presets exist, while the factory heading is always
    // added.
    if (numUserPresets > 0)
    {
        comboBox.addSectionHeading ("User Presets");
        addItems (0, numUserPresets);
    }

    comboBox.addSectionHeading ("Factory Presets");
    addItems (numUserPresets, numPresets);

    // The preset is already in force: showing it again must not apply it.
    showSelection();
}

void Settings::PresetSection::showSelection()
{
    // The processor's own selection, not the mirror: after a refill of the
    // lists the mirror can still hold the index the preset had before.
    const auto& presets = processor.presets;
    const int index = presets.currentPresetIndex;

    // An index of -1 or one past the list selects ID 0, so the box shows nothing. Index 4 selects
    // ID 5.
    comboBox.setSelectedId (index >= 0 && index < presets.getNumberOfPresets() ? index + 1 : 0,
                            juce::dontSendNotification);
    deleteButton.setVisible (comboBox.getSelectedId() != 0 && ! presets.isCurrentPresetReadOnly());
}

void Settings::PresetSection::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
        showSavePresetDialog = true;
    else if (button == &deleteButton)
        showDeletePresetDialog = true;
}

void Settings::PresetSection::comboBoxChanged (juce::ComboBox*)
{
    // With nothing selected this gives -1, which is ignored.
    const int index = comboBox.getSelectedId() - 1;

    // Choosing the preset that is already selected does nothing.
    if (index >= 0 && index != processor.presets.currentPresetIndex)
        processor.presets.setCurrentPresetIndex (index);

    // Re-reads the processor afterwards, so the box shows whatever index the processor actually
    // holds.
    showSelection();
}

void Settings::PresetSection::valueChanged (juce::Value& value)
{
    // A change of the list counter gets a full refill, which reselects as well; any other change
    // only reselects.
    if (value.refersToSameSourceAs (presetListChangedValue))
        fill();
    else
        showSelection();
}

//==============================================================================
const juce::Colour Settings::SettingsTabs::unlockedColour { juce::Colours::white.withAlpha (0.3f) };
const juce::Colour Settings::SettingsTabs::lockedColour { 0xb6d3b622 };

Settings::SettingsTabs::SettingsTabs (DorvikAudioProcessor& p, ViewMirrors& m, juce::Component* docked)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop), processor (p), mirrors (m), dockedContainer (docked),
      helpTexts (m)
{
    // The page order fixes the tab indices: 0 to 3 match locks, 1 is Colours for the help text
    // below, and 4 is About.
    addPage ("View", createViewTab());
    addPage ("Colours", createColoursTab());
    addPage ("Sync", createSyncTab());
    addPage ("Misc", createMiscTab());
    addPage ("About", createAboutTab());

    helpTexts.add (getTabContentComponent (1), coloursTabHelp);

    // Mirrors are looked up by member pointer, in the same View, Colours, Sync and Misc order as
    // locks.
    bool InstanceSettings::* const lockSettings[] = { &DorvikAudioProcessor::lockViewTab, &DorvikAudioProcessor::lockColoursTab,
                                                          &DorvikAudioProcessor::lockSyncTab, &DorvikAudioProcessor::lockMiscTab };

    for (size_t i = 0; i < locks.size(); ++i)
    {
        locks[i].referTo (mirrors.getMirror (lockSettings[i]));
        locks[i].addListener (this);
    }

    // Sets the colours once at start; after that each lock change calls updateTabColours through
    // valueChanged.
    updateTabColours();
}

Settings::SettingsTabs::~SettingsTabs()
{
    for (auto& lock : locks)
        lock.removeListener (this);

    // The viewports go first: they still know the pages they show.
    clearTabs();
}

void Settings::SettingsTabs::addPage (const juce::String& name, std::unique_ptr<juce::Component> content)
{
    auto viewport = std::make_unique<juce::Viewport> (name);
    // false means the viewport does not delete the page; pages owns it.
    viewport->setViewedComponent (content.get(), false);
    viewport->setScrollBarsShown (true, false);
    // true hands the viewport to the tabbed component, which deletes it when the tab goes.
    addTab (name, unlockedColour, viewport.release(), true);
    pages.push_back (std::move (content));
}

void Settings::SettingsTabs::updateTabColours()
{
    for (int i = 0; i < (int) locks.size(); ++i)
        setTabBackgroundColour (i, (bool) locks[(size_t) i].getValue() ? lockedColour : unlockedColour);

    // About has no lock and always shows as unlocked.
    setTabBackgroundColour (numTabs - 1, unlockedColour);
}

std::unique_ptr<juce::Component> Settings::SettingsTabs::createViewTab()
{
    return std::make_unique<ViewTab> (mirrors);
}

std::unique_ptr<juce::Component> Settings::SettingsTabs::createColoursTab()
{
    return std::make_unique<ColoursTab> (mirrors, dockedContainer);
}

std::unique_ptr<juce::Component> Settings::SettingsTabs::createSyncTab()
{
    // Sync is the only page that is given the processor.
    return std::make_unique<SyncTab> (processor, mirrors);
}

std::unique_ptr<juce::Component> Settings::SettingsTabs::createMiscTab()
{
    return std::make_unique<MiscTab> (mirrors);
}

std::unique_ptr<juce::Component> Settings::SettingsTabs::createAboutTab()
{
    return std::make_unique<AboutTab> (mirrors);
}
