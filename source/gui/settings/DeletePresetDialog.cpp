/*
 * Asks before the selected preset is deleted, over a darkened window. The panel shares a request
 * Value; when it turns true, open resets it, skips read-only presets, remembers the selection key
 * and the name, then shows the dialog and takes the keyboard. Both buttons hide the dialog through
 * its own listener. Delete also reaches the panel's listener, which deletes only while the
 * remembered preset is still selected.
 */
#include "DeletePresetDialog.h"

#include "../../processor/DorvikAudioProcessor.h"
#include "DialogFrame.h"
#include "FloatingToolWindow.h"

DeletePresetDialog::DeletePresetDialog (DorvikAudioProcessor& processor, juce::Value& showRequest)
    : panel (processor, showRequest)
{
    addAndMakeVisible (panel);
    panel.deleteButton.addListener (this);
    panel.cancelButton.addListener (this);
    // Stays hidden until the request Value opens it.
    setVisible (false);
}

DeletePresetDialog::~DeletePresetDialog()
{
    panel.deleteButton.removeListener (this);
    panel.cancelButton.removeListener (this);
}

void DeletePresetDialog::paint (juce::Graphics& g)
{
    DialogFrame::paintShade (g);
}

void DeletePresetDialog::visibilityChanged()
{
    if (isVisible())
        toFront (false);
}

void DeletePresetDialog::resized()
{
    DialogFrame::placePanel (*this, panel, 450, 130);
}

//==============================================================================
DeletePresetDialog::DeletePresetComponent::DeletePresetComponent (DorvikAudioProcessor& p, juce::Value& showRequest)
    : processor (p)
{
    title.setFont (juce::Font (17.0f, juce::Font::bold));

    for (auto* label : { &title, &message })
    {
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
    }

    // A second listener on the same button: the dialog hides itself, and the panel deletes the
    // preset.
    deleteButton.addListener (this);
    addAndMakeVisible (deleteButton);
    cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    addAndMakeVisible (cancelButton);
    setWantsKeyboardFocus (true);

    // Shares the underlying value, so setting the request to true anywhere reaches valueChanged
    // here.
    showDeletePresetDialog.referTo (showRequest);
    showDeletePresetDialog.addListener (this);
}

DeletePresetDialog::DeletePresetComponent::~DeletePresetComponent()
{
    showDeletePresetDialog.removeListener (this);
}

void DeletePresetDialog::DeletePresetComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff8b0000));
}

void DeletePresetDialog::DeletePresetComponent::resized()
{
    title.setBounds (24, 10, getWidth() - 48, 24);
    DialogFrame::fitButton (cancelButton);
    cancelButton.setTopLeftPosition (getWidth() - 6 - cancelButton.getWidth(), getHeight() - 34);
    // Delete spans from 24 to 24 short of Cancel; jmax keeps the width from going negative in a
    // narrow panel.
    deleteButton.setBounds (24, cancelButton.getY(), juce::jmax (0, cancelButton.getX() - 48), 24);
    message.setBounds (24, title.getBottom() + 10, getWidth() - 48, deleteButton.getY() - title.getBottom() - 20);
}

void DeletePresetDialog::DeletePresetComponent::valueChanged (juce::Value&)
{
    // Resetting the request to false also notifies; only true opens.
    if ((bool) showDeletePresetDialog.getValue())
        open();
}

void DeletePresetDialog::DeletePresetComponent::open()
{
    const auto& presets = processor.presets;
    // Reset before anything else, so that the next request is a change again and notifies, even
    // when this one ends early.
    showDeletePresetDialog = false;

    // Factory presets and read-only files cannot be deleted: nothing to ask.
    if (presets.isCurrentPresetReadOnly())
        return;

    const auto name = PresetManager::shownName (presets.getPresetName (presets.currentPresetIndex));
    // Remembered so that a click after the selection has changed deletes nothing.
    presetToDelete = presets.getSelectionKey();
    message.setText ("The " + name + " preset will be permanently deleted!", juce::dontSendNotification);
    deleteButton.setButtonText ("Delete " + name);

    if (auto* dialog = getParentComponent())
    {
        // Showing the dialog also raises it through visibilityChanged.
        dialog->setVisible (true);
        // Over everything the window shows, the settings panel included.
        dialog->toFront (false);
    }

    // A window the host keeps hidden cannot take the keyboard.
    if (isShowing())
        FloatingToolWindow::giveKeyboardFocus (*this);
}

void DeletePresetDialog::DeletePresetComponent::buttonClicked (juce::Button* button)
{
    auto& presets = processor.presets;

    // Only the preset the dialog named, and only while it is selected.
    if (button == &deleteButton && presetToDelete.isNotEmpty() && presetToDelete == presets.getSelectionKey())
        presets.deleteCurrentPreset();
}

bool DeletePresetDialog::DeletePresetComponent::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        // Through the dialog's listener, this hides the dialog; Return is left to the button that
        // has focus.
        cancelButton.triggerClick();
        return true;
    }

    return false;
}
