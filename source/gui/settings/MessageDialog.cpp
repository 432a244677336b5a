/*
 * Shows a notice made of a read-only title, a read-only message and a close button. MessageDialog
 * is the outer component; it paints behind one MessageDialogComponent panel and listens to that
 * panel's close button. showMessage fills both editors and makes the dialog visible, and a click
 * on close reaches MessageDialog::buttonClicked, which hides it again. Escape and Return reach the
 * close button as shortcuts and through the panel's keyPressed, so both paths end in the same
 * hide.
 */
#include "MessageDialog.h"

#include "DialogFrame.h"

MessageDialog::MessageDialog()
{
    addAndMakeVisible (panel);
    // The outer dialog listens, not the panel, because its buttonClicked hides the whole dialog;
    // the destructor removes this listener again.
    panel.closeButton.addListener (this);
    // Starts hidden; showMessage is what reveals it.
    setVisible (false);
}

MessageDialog::~MessageDialog()
{
    panel.closeButton.removeListener (this);
}

void MessageDialog::showMessage (const juce::String& title, const juce::String& message, bool force)
{
    // An open notice keeps its texts unless force is set, so an unforced second message is
    // dropped, not queued.
    if (isVisible() && ! force)
        return;

    // Passing false here means setting the texts sends no change message.
    panel.title.setText (title, false);
    panel.message.setText (message, false);
    setVisible (true);
    // A forced replacement on a visible dialog triggers no visibilityChanged, so this raise is
    // what brings it back to the front.
    toFront (false);
}

void MessageDialog::paint (juce::Graphics& g)
{
    DialogFrame::paintShade (g);
}

void MessageDialog::visibilityChanged()
{
    if (isVisible())
        toFront (false);
}

void MessageDialog::resized()
{
    DialogFrame::placePanel (*this, panel, 500, 300);
}

//==============================================================================
MessageDialog::MessageDialogComponent::MessageDialogComponent()
{
    // Both editors get the same styling so they read as plain text that can still be selected.
    for (auto* editor : { &title, &message })
    {
        editor->setReadOnly (true);
        editor->setCaretVisible (false);
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        editor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        editor->setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff808080));
        editor->setColour (juce::TextEditor::textColourId, juce::Colours::black);
        addAndMakeVisible (*editor);
    }

    title.setFont (juce::Font (22.0f));
    title.setJustification (juce::Justification::centred);
    // The second true turns on word wrap, so long messages wrap within the width that resized
    // gives.
    message.setMultiLine (true, true);
    message.setJustification (juce::Justification::centredTop);

    closeButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    closeButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    addAndMakeVisible (closeButton);
}

void MessageDialog::MessageDialogComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffd3d3d3));
}

void MessageDialog::MessageDialogComponent::resized()
{
    title.setBounds (24, 10, getWidth() - 48, 24);
    DialogFrame::fitButton (closeButton);
    closeButton.setTopLeftPosition ((getWidth() - closeButton.getWidth()) / 2, getHeight() - 34);
    // The message fills the space between the title and the button, with 10 px left above and
    // below it. For a panel 300 high, the title ends at 34 and the button's top is at 266, so the
    // height is 266 - 34 - 20 = 212.
    message.setBounds (24, title.getBottom() + 10, getWidth() - 48, closeButton.getY() - title.getBottom() - 20);
}

bool MessageDialog::MessageDialogComponent::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey || key == juce::KeyPress::returnKey)
    {
        // Going through the button sends the same click as the mouse would, so the outer dialog's
        // listener hides it.
        closeButton.triggerClick();
        return true;
    }

    return false;
}
