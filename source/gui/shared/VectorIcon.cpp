/*
 * Paints one of eight fixed line drawings chosen at construction, scaled to the component's
 * current size and drawn in a colour that setColour changes and repaints. Each type is drawn with
 * lines, rectangles or an ellipse of the same thickness, and the arrows share drawArrowHead for
 * their chevrons.
 */
#include "VectorIcon.h"

#include <cmath>

// Out-of-range types are pulled to the nearest end: -1 draws the horizontal double arrow and 9 the
// clock face.
VectorIcon::VectorIcon (int iconType) : type (juce::jlimit (0, 7, iconType)) {}

void VectorIcon::setColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

void VectorIcon::drawArrowHead (juce::Graphics& g, juce::Point<float> tip, juce::Point<float> direction,
                                float size) const
{
    // An open chevron whose legs run back from the tip by half the size.
    const auto back = -direction * (size / 2.0f);
    // across is direction turned by a right angle. For direction (1, 0) and size 10, back is (-5,
    // 0) and across is (0, 5), so the legs end at tip + (-5, 5) and tip + (-5, -5).
    const juce::Point<float> across (-direction.y * (size / 2.0f), direction.x * (size / 2.0f));
    g.drawLine ({ tip, tip + back + across }, thickness);
    g.drawLine ({ tip, tip + back - across }, thickness);
}

void VectorIcon::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Half the diagonal of a square as wide as the line, about 1.41 for thickness 2, keeps the
    // line ends and the arrow tips inside the bounds.
    const float m = thickness * std::sqrt (2.0f) / 2.0f;
    g.setColour (colour);

    switch (type)
    {
        case horizontalDoubleArrow:
        {
            // The heads are no taller than the icon and no wider than half of it, so the two never
            // overlap.
            const float size = juce::jmin (h, w / 2.0f);
            g.drawLine (m, h / 2.0f, w - m, h / 2.0f, thickness);
            drawArrowHead (g, { m, h / 2.0f }, { -1.0f, 0.0f }, size);
            drawArrowHead (g, { w - m, h / 2.0f }, { 1.0f, 0.0f }, size);
            break;
        }
        case verticalDoubleArrow:
        {
            const float size = juce::jmin (w, h / 2.0f);
            g.drawLine (w / 2.0f, m, w / 2.0f, h - m, thickness);
            drawArrowHead (g, { w / 2.0f, m }, { 0.0f, -1.0f }, size);
            drawArrowHead (g, { w / 2.0f, h - m }, { 0.0f, 1.0f }, size);
            break;
        }
        case arrowUp:
        case arrowDown:
        {
            const float size = juce::jmin (w, h / 2.0f);
            g.drawLine (w / 2.0f, m, w / 2.0f, h - m, thickness);

            if (type == arrowUp)
                drawArrowHead (g, { w / 2.0f, m }, { 0.0f, -1.0f }, size);
            else
                drawArrowHead (g, { w / 2.0f, h - m }, { 0.0f, 1.0f }, size);
            break;
        }
        case threeBars:
        {
            // Example: width 20 gives bars 6 wide at x 0, 7 and 14, each 1 pixel apart and flush
            // with the right edge.
            const float b = std::floor ((w - 2.0f) / 3.0f);
            const float x = w - 3.0f * b - 2.0f;
            g.fillRect (x, 0.3f * h, b, 0.7f * h);
            g.fillRect (x + b + 1.0f, 0.0f, b, h);
            g.fillRect (x + 2.0f * (b + 1.0f), 0.5f * h, b, 0.5f * h);
            break;
        }
        case frameWithStrip:
            g.drawRect (getLocalBounds().toFloat(), thickness);
            g.fillRect (0.7f * w, 0.0f, 0.3f * w, h);
            break;
        case frame:
            g.drawRect (getLocalBounds().toFloat(), thickness);
            break;
        case clockFace:
        default:
        {
            // The circle is inset by the whole line thickness, so its stroke stays inside the
            // component.
            const float d = juce::jmin (w, h) - (float) (int) thickness;
            const juce::Point<float> centre (w / 2.0f, h / 2.0f);
            g.drawEllipse (centre.x - d / 2.0f, centre.y - d / 2.0f, d, d, thickness);
            g.drawLine (centre.x, centre.y, centre.x, 0.2f * h, thickness);
            // The second hand runs right and down at 60 degrees from the horizontal (y grows
            // downwards), 0.3 of the diameter long.
            g.drawLine ({ centre, centre + juce::Point<float> (0.5f, 0.866f) * (0.3f * d) }, thickness);
            break;
        }
    }
}
