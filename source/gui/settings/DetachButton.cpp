/*
 * A black text button with square corners on the right, which draws a grey icon over its normal
 * look. createIcon builds the icon in a 10 x 10 box, and each paint scales it into the button's
 * middle.
 */
#include "DetachButton.h"

DetachButton::DetachButton()
{
    // The right edge stays square so that it can join a neighbour.
    setConnectedEdges (juce::Button::ConnectedOnRight);
    setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffd3d3d3));
}

juce::Path DetachButton::createIcon()
{
    // In a 10 x 10 box: a frame open at the top right, and an arrow out of it.
    juce::Path icon;
    juce::PathStrokeType stroke (1.2f);
    juce::Path frame;
    frame.startNewSubPath (5.0f, 1.5f);
    frame.lineTo (1.0f, 1.5f);
    frame.lineTo (1.0f, 9.0f);
    frame.lineTo (8.5f, 9.0f);
    frame.lineTo (8.5f, 5.0f);
    // The frame becomes a filled outline, so that one fillPath draws it together with the arrow.
    stroke.createStrokedPath (icon, frame);

    juce::Path arrow;
    // From (4, 6) up to (9.5, 0.5), a 1.2 thick line ending in a 4 x 4 head.
    arrow.addArrow ({ 4.0f, 6.0f, 9.5f, 0.5f }, 1.2f, 4.0f, 4.0f);
    icon.addPath (arrow);
    return icon;
}

void DetachButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    juce::TextButton::paintButton (g, isMouseOver, isButtonDown);

    // Built on the first paint and shared by every button.
    static const juce::Path icon = createIcon();
    const auto area = getLocalBounds().toFloat();
    // A 30 x 20 button gets a centred 18 x 12 box; the icon keeps its proportions inside it.
    const auto box = area.withSizeKeepingCentre (area.getWidth() * 0.6f, area.getHeight() * 0.6f);
    g.setColour (juce::Colour (127, 127, 127));
    g.fillPath (icon, icon.getTransformToScaleToFit (box, true));
}
