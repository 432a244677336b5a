/*
 * Styles a text button black with light-grey text, joined on its left edge, and paints a grey gear
 * over its right end after the usual button drawing.
 */
#include "ShowOrHideSettingsButton.h"

ShowOrHideSettingsButton::ShowOrHideSettingsButton() : juce::TextButton ("Settings and Presets")
{
    setConnectedEdges (juce::Button::ConnectedOnLeft);
    setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffd3d3d3));
}

juce::Path ShowOrHideSettingsButton::createGear()
{
    // Eight teeth around a ring, in a 15 x 15 box.
    juce::Path gear;
    const juce::Point<float> centre (7.5f, 7.5f);
    const int teeth = 8;

    for (int i = 0; i < teeth * 2; ++i)
    {
        const float radius = i % 2 == 0 ? 7.5f : 5.6f;
        // Each of the 16 steps spans 22.5° centred on i × 22.5°; even steps at radius 7.5 form
        // teeth, odd ones at 5.6 the gaps.
        const float from = juce::MathConstants<float>::twoPi * ((float) i - 0.5f) / (float) (teeth * 2);
        const float to = juce::MathConstants<float>::twoPi * ((float) i + 0.5f) / (float) (teeth * 2);

        for (const float angle : { from, to })
        {
            const auto point = centre.getPointOnCircumference (radius, angle);

            if (i == 0 && angle == from)
                gear.startNewSubPath (point);
            else
                gear.lineTo (point);
        }
    }

    gear.closeSubPath();
    gear.addEllipse (centre.x - 2.5f, centre.y - 2.5f, 5.0f, 5.0f);
    // Even-odd filling makes the inner circle a hole in the ring.
    gear.setUsingNonZeroWinding (false);
    return gear;
}

void ShowOrHideSettingsButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    juce::TextButton::paintButton (g, isMouseOver, isButtonDown);

    static const juce::Path gear = createGear();
    g.setColour (juce::Colour (127, 127, 127));
    // Puts the 15 × 15 box at x from width − 20 to width − 5.
    g.fillPath (gear, juce::AffineTransform::translation ((float) getWidth() - 20.0f, 4.5f));
}
