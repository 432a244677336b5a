/*
 * Builds, styles, lays out and draws the adjustment column's widgets, with every size given in
 * units of a 90-unit-wide design scaled by getScale(). The constructor styles each widget and
 * binds two shared Values. Whenever either Value changes, valueChanged re-reads both: it shows or
 * hides the sync box and moves the upper part down 60 units when the section carries extra
 * buttons, then lays out and repaints again. The power button enables and disables the fader
 * directly. showNothingToAdjust swaps the adjust button's text and colour, and a one-shot timer
 * puts them back.
 */
#include "AdjustmentComponent.h"

#include <cmath>

namespace
{
    const juce::Colour sectionGrey { 127, 127, 127 };
    const juce::Colour adjustToColour { 0xff8b0000 };
}

AdjustmentComponent::AdjustmentComponent (juce::Value& buttonsInSection, juce::Value& showSyncBox)
{
    adjustToButton.setColour (juce::TextButton::buttonColourId, adjustToColour);
    adjustToButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffd3d3d3));
    addAndMakeVisible (adjustToButton);

    targetField.setForceNegative (true);
    addAndMakeVisible (targetField);

    powerButton.addListener (this);
    addAndMakeVisible (powerButton);

    fader.setLookAndFeel (&faderLookAndFeel);
    // The fader covers -60 to +60 LU in 0.01 steps, so a typed value snaps to the nearest
    // hundredth.
    fader.setRange (-60.0, 60.0, 0.01);
    fader.setColour (juce::Slider::thumbColourId, juce::Colours::white);
    fader.setColour (juce::Slider::textBoxBackgroundColourId, sectionGrey);
    fader.setColour (juce::Slider::textBoxHighlightColourId, juce::Colours::white);
    fader.setColour (juce::Slider::trackColourId, juce::Colours::black.brighter (0.4f));
    fader.setTextValueSuffix (" LU");
    fader.setWantsKeyboardFocus (false);
    fader.setTextBoxIsEditable (true);
    addAndMakeVisible (fader);

    undoButton.addListener (this);
    redoButton.addListener (this);
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);

    // ComboBox item IDs must not be zero, so "Sync off" takes -1 and each group takes its own
    // number (1 to 32) as its ID. The selected ID is then the group number itself.
    syncBox.addItem ("Sync off", -1);

    for (int group = 1; group <= 32; ++group)
        syncBox.addItem ("Group " + juce::String (group), group);

    syncBox.setColour (juce::ComboBox::backgroundColourId, juce::Colours::lightgrey);
    syncBox.setColour (juce::ComboBox::textColourId, juce::Colours::black);
    syncBox.setColour (juce::ComboBox::arrowColourId, juce::Colours::black);
    addAndMakeVisible (syncBox);

    showSyncBoxValue.referTo (showSyncBox);
    buttonsInSectionValue.referTo (buttonsInSection);
    showSyncBoxValue.addListener (this);
    buttonsInSectionValue.addListener (this);
    // The listeners fire only on later changes, so the initial state is read here in the same way
    // valueChanged reads it.
    syncBox.setVisible ((bool) showSyncBoxValue.getValue());
    topOffset = (bool) buttonsInSectionValue.getValue() ? 60 : 0;
}

AdjustmentComponent::~AdjustmentComponent()
{
    stopTimer();
    showSyncBoxValue.removeListener (this);
    buttonsInSectionValue.removeListener (this);
    powerButton.removeListener (this);
    undoButton.removeListener (this);
    redoButton.removeListener (this);
    fader.setLookAndFeel (nullptr);
}

void AdjustmentComponent::showNothingToAdjust()
{
    adjustToButton.setButtonText (nothingToAdjustText);
    adjustToButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff4a4a4a));
    // Calling this again while "no value" is showing restarts the 1500 ms count.
    startTimer (nothingToAdjustMs);
}

void AdjustmentComponent::timerCallback()
{
    // Stopping first makes the restore happen once per showNothingToAdjust.
    stopTimer();
    adjustToButton.setButtonText (adjustToText);
    adjustToButton.setColour (juce::TextButton::buttonColourId, adjustToColour);
}

void AdjustmentComponent::buttonClicked (juce::Button* button)
{
    if (button == &powerButton)
        fader.setEnabled (powerButton.getToggleState());
}

// Whichever of the two Values changed, both are re-read, so the order in which they change does
// not matter.
void AdjustmentComponent::valueChanged (juce::Value&)
{
    syncBox.setVisible ((bool) showSyncBoxValue.getValue());
    topOffset = (bool) buttonsInSectionValue.getValue() ? 60 : 0;
    resized();
    repaint();
}

//==============================================================================
void AdjustmentComponent::resized()
{
    const float s = getScale();
    const float t = (float) topOffset;
    const int w = getWidth(), h = getHeight();
    const auto px = [] (float v) { return (int) v; };

    // For example, a width of 180 gives s = 2, and with t = 0 the button is at (24, 10), 146 by
    // 50. The target field sits 5 units below it with the same height.
    const juce::Rectangle<int> adjustTo (px (12 * s), px (s * (t + 5)), px (73 * s), px (25 * s));
    adjustToButton.setBounds (adjustTo);
    targetField.setBounds (px (5 * s), adjustTo.getBottom() + px (5 * s), px (80 * s), adjustTo.getHeight());
    // The power button's top is at s*(t+65) + 10s, which is where the head's tooth in paint()
    // ends. It spans the full width.
    powerButton.setBounds (0, px (s * (t + 65)) + px (10 * s), w, px (25 * s));
    syncBox.setBounds (px (5 * s), h - adjustTo.getHeight() - px (5 * s), px (80 * s), adjustTo.getHeight());

    const int side = (int) (adjustTo.getHeight() * 0.9);
    // Undo and redo sit 5 units above the sync box while it is shown, and otherwise 5 units above
    // the bottom edge.
    const int top = (syncBox.isVisible() ? syncBox.getY() : h) - side - px (5 * s);
    // With w = 180 and s = 2: side = 45, undo x = 85 - 45 = 40 and redo x = 85 + 10 = 95, ending
    // at 140. The pair is centred, with 40 px free on each side.
    undoButton.setBounds ((int) ((w - 5 * s) * 0.5f) - side, top, side, side);
    redoButton.setBounds (undoButton.getRight() + px (5 * s), top, side, side);

    // This is integer arithmetic, 68/90 of the width: at 180 px, 180*68/90 = 136. The fader runs
    // from under the power button down to 5 units above undo, and jmax keeps its height from going
    // negative.
    const int faderWidth = (int) (w * 68 / 90);
    const int faderTop = powerButton.getBottom();
    fader.setBounds ((w - faderWidth) / 2, faderTop, faderWidth,
                     juce::jmax (0, undoButton.getY() - px (5 * s) - faderTop - 2));
}

void AdjustmentComponent::paint (juce::Graphics& g)
{
    const float s = getScale();
    const float t = (float) topOffset;
    const float w = (float) getWidth();
    // r is the bottom of the dark head in pixels, 10 units above the power button's top.
    const int r = (int) (s * (t + 65));
    const auto darker = sectionGrey.darker (0.8f);

    // A window lower than the head leaves no room below it.
    g.setColour (sectionGrey);
    g.fillRect (0, r, getWidth(), juce::jmax (0, getHeight() - r));

    // The dark head with a notch at the left pointing at the target and a
    // tooth at the bottom pointing at the power button.
    juce::Path head;
    head.startNewSubPath (0.0f, 0.0f);
    // The notch spans t+7.5 to t+27.5 units and reaches 10 units in from the left edge.
    head.lineTo (0.0f, (t + 7.5f) * s);
    head.lineTo (10.0f * s, (t + 17.5f) * s);
    head.lineTo (0.0f, (t + 27.5f) * s);
    head.lineTo (0.0f, (float) r);
    // The tooth is 20 units wide, ends 12.5 units from the right edge and reaches 10 units down,
    // to the power button's top.
    head.lineTo (w - 32.5f * s, (float) r);
    head.lineTo (w - 22.5f * s, (float) r + 10.0f * s);
    head.lineTo (w - 12.5f * s, (float) r);
    head.lineTo (w, (float) r);
    head.lineTo (w, 0.0f);
    head.closeSubPath();
    g.setColour (darker);
    g.fillPath (head);

    // The strip is 28 units tall, rounded up (ceil(56) = 56 px at 180 px width). It doubles to 112
    // px when the sync box is shown, so the strip also covers the box.
    const int strip = (int) std::ceil (w * 28.0f / 90.0f) * (syncBox.isVisible() ? 2 : 1);
    g.fillRect (0, getHeight() - strip, getWidth(), strip);
}
