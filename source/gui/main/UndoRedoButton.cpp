/*
 * Draws a filled curved arrow that is built once in a 512-unit design box and shared by every
 * button, with redo buttons mirroring it horizontally. paintButton fits the path, centred, into
 * 90% of the bounds and moves it down one pixel while pressed. It fades the colour set through
 * setColour when disabled and brightens it on hover.
 */
#include "UndoRedoButton.h"

// Any value other than redo becomes undo, so getDirection only ever returns 0 or 1.
UndoRedoButton::UndoRedoButton (int d) : juce::Button ("undoRedoButton"), direction (d == redo ? redo : undo)
{
}

void UndoRedoButton::setColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

juce::Path UndoRedoButton::createIcon()
{
    juce::Path icon;

    // The head, pointing left.
    icon.startNewSubPath (41.0f, 183.0f);
    icon.lineTo (221.0f, 45.0f);
    icon.lineTo (221.0f, 319.0f);
    icon.closeSubPath();

    // The band from the head's back edge, round to the right and back to a
    // bar along the bottom.
    icon.startNewSubPath (221.0f, 140.0f);
    icon.lineTo (300.0f, 140.0f);
    icon.cubicTo (400.0f, 140.0f, 469.0f, 220.0f, 469.0f, 321.0f);
    icon.cubicTo (469.0f, 422.0f, 400.0f, 502.0f, 300.0f, 502.0f);
    icon.lineTo (41.0f, 502.0f);
    icon.lineTo (41.0f, 418.0f);
    icon.lineTo (300.0f, 418.0f);
    icon.cubicTo (350.0f, 418.0f, 384.0f, 375.0f, 384.0f, 321.0f);
    icon.cubicTo (384.0f, 267.0f, 350.0f, 225.0f, 300.0f, 225.0f);
    icon.lineTo (221.0f, 225.0f);
    icon.closeSubPath();

    icon.setUsingNonZeroWinding (true);
    return icon;
}

void UndoRedoButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    // Built on first paint only; the copy keeps the redo mirroring off the shared path.
    static const juce::Path icon = createIcon();
    auto path = icon;

    // Maps x to 512 − x, so the head's tip at 41 lands at 471.
    if (direction == redo)
        path.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (512.0f, 0.0f));

    auto area = getLocalBounds().toFloat();
    auto box = area.withSizeKeepingCentre (area.getWidth() * 0.9f, area.getHeight() * 0.9f);

    if (isButtonDown)
        box.translate (0.0f, 1.0f);

    // Scales the path's bounds uniformly, keeping its aspect, and centres them in the box.
    const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                               .getTransformToFit (path.getBounds(), box);

    auto shown = colour;

    // A disabled button is faded even under the mouse.
    if (! isEnabled())
        shown = shown.withAlpha (0.5f);
    else if (isMouseOver)
        shown = shown.brighter (1.2f);

    g.setColour (shown);
    g.fillPath (path, placement);
}
