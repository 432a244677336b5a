/*
 * Darkens the whole window and centres a panel that names the file that could not be written or
 * deleted. The dialog starts hidden; a caller sets the path and shows it. Once visible it comes to
 * the front and gives the panel the keyboard, so that Return or Escape click Ok. The Ok click
 * reaches the dialog's listener, which hides it again.
 */
#include "CantSaveDialog.h"

#include "DialogFrame.h"
#include "FloatingToolWindow.h"

CantSaveDialog::CantSaveDialog()
{
    addAndMakeVisible (panel);
    panel.okButton.addListener (this);
    // Hidden until a caller has set the path and shows it.
    setVisible (false);
}

CantSaveDialog::~CantSaveDialog()
{
    panel.okButton.removeListener (this);
}

void CantSaveDialog::setFilePath (const juce::String& path)
{
    panel.message.setText ("Can't create or delete the file " + path + ".\n\nMaybe you don't have write access for this file.",
                           juce::dontSendNotification);
}

void CantSaveDialog::paint (juce::Graphics& g)
{
    DialogFrame::paintShade (g);
}

void CantSaveDialog::visibilityChanged()
{
    if (! isVisible())
        return;

    // false: raised above the settings panel without taking the keyboard here, which the panel
    // gets below.
    toFront (false);

    // Return and Escape reach the panel only with the keyboard's focus; a
    // window the host keeps hidden cannot take it.
    if (panel.isShowing())
        FloatingToolWindow::giveKeyboardFocus (panel);
}

void CantSaveDialog::resized()
{
    DialogFrame::placePanel (*this, panel, 400, 200);
}

//==============================================================================
CantSaveDialog::CantSaveComponent::CantSaveComponent()
{
    title.setJustificationType (juce::Justification::centred);
    title.setFont (juce::Font (17.0f, juce::Font::bold));
    message.setJustificationType (juce::Justification::centred);

    for (auto* label : { &title, &message })
    {
        label->setColour (juce::Label::textColourId, juce::Colours::black);
        addAndMakeVisible (*label);
    }

    okButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    addAndMakeVisible (okButton);
    setWantsKeyboardFocus (true);
}

void CantSaveDialog::CantSaveComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffd3d3d3));
}

void CantSaveDialog::CantSaveComponent::resized()
{
    DialogFrame::fitButton (okButton);
    // In the 400 x 200 panel, Ok sits centred with its top at 200 - 34 = 166.
    okButton.setTopLeftPosition ((getWidth() - okButton.getWidth()) / 2, getHeight() - 34);
    title.setBounds (24, 10, getWidth() - 48, 24);
    // The message fills what is left between the title and Ok: from 34 + 10 = 44, with height 166
    // - 34 - 20 = 112, which ends 10 above the button.
    message.setBounds (24, title.getBottom() + 10, getWidth() - 48, okButton.getY() - title.getBottom() - 20);
}

bool CantSaveDialog::CantSaveComponent::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey || key == juce::KeyPress::returnKey)
    {
        // The click goes through the dialog's listener, so a key hides the dialog just as a click
        // would.
        okButton.triggerClick();
        return true;
    }

    return false;
}
