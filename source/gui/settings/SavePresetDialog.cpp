/*
 * Saves the processor's settings as a new preset, over the selected preset, or as the startup
 * preset. SavePresetDialog is the outer component; it paints behind a SavePresetComponent panel
 * and hides itself when any of the four buttons is clicked. The panel listens to the same buttons
 * and does the saving, so a single click both saves and closes. The panel opens through a shared
 * juce::Value: when it turns true, open() shows the parent, loads the current name and selection
 * key, and writes the Value back to false.
 */
#include "SavePresetDialog.h"

#include "../../processor/DorvikAudioProcessor.h"
#include "DialogFrame.h"
#include "FloatingToolWindow.h"

SavePresetDialog::SavePresetDialog (DorvikAudioProcessor& processor, juce::Value& showRequest)
    : panel (processor, showRequest)
{
    addAndMakeVisible (panel);

    // All four buttons close the dialog, cancel included; the panel registers on its own to do the
    // saving.
    for (auto* button : { &panel.createButton, &panel.replaceButton, &panel.startupButton, &panel.cancelButton })
        button->addListener (this);

    setVisible (false);
}

SavePresetDialog::~SavePresetDialog()
{
    for (auto* button : { &panel.createButton, &panel.replaceButton, &panel.startupButton, &panel.cancelButton })
        button->removeListener (this);
}

void SavePresetDialog::paint (juce::Graphics& g)
{
    DialogFrame::paintShade (g);
}

void SavePresetDialog::visibilityChanged()
{
    if (isVisible())
        toFront (false);
}

void SavePresetDialog::resized()
{
    DialogFrame::placePanel (*this, panel, 400, 140);
}

//==============================================================================
SavePresetDialog::SavePresetComponent::SavePresetComponent (DorvikAudioProcessor& p, juce::Value& showRequest)
    : processor (p)
{
    for (auto* button : { &createButton, &replaceButton, &startupButton, &cancelButton })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    // A password character of 0 shows typed characters as they are.
    nameField.setPasswordCharacter (0);
    nameField.addListener (this);
    addAndMakeVisible (nameField);
    nameWarning.setFont (juce::Font (12.0f));
    nameWarning.setJustificationType (juce::Justification::topLeft);
    nameWarning.setBorderSize ({});
    nameWarning.setColour (juce::Label::textColourId, juce::Colour (0xff8b0000));
    // Lets the warning squeeze to 80% of its width before it is truncated.
    nameWarning.setMinimumHorizontalScale (0.8f);
    addAndMakeVisible (nameWarning);

    // referTo shares the source of showRequest, so a write from the preset row reaches
    // valueChanged here, and the reset in open() reaches every other holder.
    showSavePresetDialog.referTo (showRequest);
    showSavePresetDialog.addListener (this);
}

SavePresetDialog::SavePresetComponent::~SavePresetComponent()
{
    showSavePresetDialog.removeListener (this);
}

void SavePresetDialog::SavePresetComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffd3d3d3));
}

void SavePresetDialog::SavePresetComponent::resized()
{
    for (auto* button : { &createButton, &replaceButton, &startupButton, &cancelButton })
        DialogFrame::fitButton (*button);

    createButton.setTopLeftPosition (24, 24);
    // The field takes what is left of the first row; jmax keeps its width from going negative when
    // the panel is narrow.
    nameField.setBounds (createButton.getRight() + 10, 24, juce::jmax (0, getWidth() - 24 - (createButton.getRight() + 10)), 24);
    replaceButton.setTopLeftPosition (24, createButton.getBottom() + 10);
    startupButton.setTopLeftPosition (24, replaceButton.getBottom() + 10);
    cancelButton.setTopLeftPosition (getWidth() - 6 - cancelButton.getWidth(), startupButton.getY());
    // The warning sits under the name field, to the right of the replace button.
    nameWarning.setBounds (replaceButton.getRight() + 4, nameField.getBottom() + 1,
                           juce::jmax (0, getWidth() - 6 - replaceButton.getRight() - 4), 32);
}

void SavePresetDialog::SavePresetComponent::valueChanged (juce::Value&)
{
    // Only a change to true opens the dialog; the reset to false that open() writes also calls
    // back here and does nothing.
    if ((bool) showSavePresetDialog.getValue())
        open();
}

void SavePresetDialog::SavePresetComponent::open()
{
    const auto& presets = processor.presets;

    // The parent is the outer dialog. With no parent the fields are still loaded.
    if (auto* dialog = getParentComponent())
    {
        dialog->setVisible (true);
        // Over everything the window shows, the settings panel included.
        dialog->toFront (false);
    }

    // With nothing selected the field starts empty instead of naming a
    // preset the user did not choose.
    const int index = presets.currentPresetIndex;
    // Besides the text-changed notification that true requests, updateCreateButton is called
    // directly below so the button state is right at once.
    nameField.setText (index >= 0 ? presets.getPresetName (index) : juce::String(), true);
    // Remembers which preset "Replace" refers to at the moment the dialog opens.
    presetToReplace = presets.getSelectionKey();
    // A read-only preset cannot be replaced.
    replaceButton.setEnabled (! presets.isCurrentPresetReadOnly());
    updateCreateButton();

    // A window the host keeps hidden cannot take the keyboard.
    if (nameField.isShowing())
        FloatingToolWindow::giveKeyboardFocus (nameField);

    // Selecting all means typing replaces the suggested name.
    nameField.selectAll();
    // A Value notifies only on a change, so without this reset a second request of true would
    // never reach valueChanged.
    showSavePresetDialog = false;
}

void SavePresetDialog::SavePresetComponent::buttonClicked (juce::Button* button)
{
    auto& presets = processor.presets;

    if (button == &createButton)
    {
        // This is checked again so that no click saves under a name updateCreateButton rejected.
        if (createButton.isEnabled())
            presets.saveAsNewPreset (nameField.getText());
    }
    else if (button == &replaceButton)
    {
        // Only the preset the dialog named, and only while it is selected.
        if (presetToReplace.isNotEmpty() && presetToReplace == presets.getSelectionKey())
            presets.saveCurrentPreset();
    }
    else if (button == &startupButton)
    {
        // The startup save takes nothing from the name field.
        presets.saveStartupPreset();
    }
}

void SavePresetDialog::SavePresetComponent::textEditorTextChanged (juce::TextEditor&)
{
    updateCreateButton();
}

void SavePresetDialog::SavePresetComponent::updateCreateButton()
{
    // Blank names cannot be told apart in the list, and a second "startup"
    // would not be the one a new instance starts with.
    const bool startup = PresetManager::isStartupName (nameField.getText());
    // A name that cleanName reduces to empty, or one that isStartupName accepts, leaves Create
    // disabled; only the startup case shows the warning.
    createButton.setEnabled (PresetManager::cleanName (nameField.getText()).isNotEmpty() && ! startup);
    nameWarning.setText (startup ? startupNameWarning : "", juce::dontSendNotification);
}

void SavePresetDialog::SavePresetComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Return creates only with an acceptable name; otherwise it is ignored and the dialog stays
    // open.
    if (createButton.isEnabled())
        createButton.triggerClick();
}

void SavePresetDialog::SavePresetComponent::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // Escape in the field goes to cancel, whose click the outer dialog hides on.
    cancelButton.triggerClick();
}

bool SavePresetDialog::SavePresetComponent::keyPressed (const juce::KeyPress& key)
{
    // This catches Escape when the keyboard focus is on the panel rather than in the field.
    if (key == juce::KeyPress::escapeKey)
    {
        cancelButton.triggerClick();
        return true;
    }

    return false;
}
