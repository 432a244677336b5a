/*
 * A toggle button drawn as a power icon in onColour while on and black while off. The icon is
 * built once in a 512 × 512 box and scaled into 90% of the bounds, and hitTest limits clicks to
 * the inscribed circle.
 */
#include "PowerButton.h"

#include <cmath>

PowerButton::PowerButton() : juce::Button ("powerButton")
{
    // Each click flips the toggle state that paintButton reads.
    setClickingTogglesState (true);
}

void PowerButton::setColour (juce::Colour newColour)
{
    onColour = newColour;
    repaint();
}

bool PowerButton::hitTest (int x, int y)
{
    const auto radius = (float) juce::jmin (getWidth(), getHeight()) / 2.0f;
    const auto centre = getLocalBounds().toFloat().getCentre();
    // The pixel's centre is tested against the inscribed circle, so a square button's corners do
    // not react.
    return centre.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f }) <= radius;
}

juce::Path PowerButton::createIcon()
{
    juce::Path icon;

    // The bar, with round ends.
    icon.addRoundedRectangle (224.0f, 32.0f, 64.0f, 224.0f, 32.0f);

    // The ring, open at the top between the bar's sides, its ends rounded.
    const juce::Point<float> centre (256.0f, 256.0f);
    const float outer = 224.0f, inner = 160.0f, middle = (outer + inner) / 2.0f, halfWidth = (outer - inner) / 2.0f;
    // The first angle is where the ring's middle line lies 48 units from the vertical centre line;
    // the second adds the angle taken by the rounded cap, so the cap ends there.
    const float gap = std::asin (48.0f / middle) + std::asin (halfWidth / middle);
    const float start = gap, end = juce::MathConstants<float>::twoPi - gap;
    juce::Path ring;
    ring.addCentredArc (centre.x, centre.y, middle, middle, 0.0f, start, end, true);
    // The arc is replaced by its stroked outline with round caps, giving a fillable shape.
    juce::PathStrokeType (2.0f * halfWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (ring, ring);
    icon.addPath (ring);
    // Non-zero winding fills the bar and ring as one where they overlap, with no hole.
    icon.setUsingNonZeroWinding (true);
    return icon;
}

void PowerButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Built once and shared by every button.
    static const juce::Path icon = createIcon();
    const auto area = getLocalBounds().toFloat();
    const auto box = area.withSizeKeepingCentre (area.getWidth() * 0.9f, area.getHeight() * 0.9f);
    const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                               .getTransformToFit (juce::Rectangle<float> (0.0f, 0.0f, 512.0f, 512.0f), box);

    g.setColour (getToggleState() ? onColour : juce::Colours::black);
    g.fillPath (icon, placement);
}
