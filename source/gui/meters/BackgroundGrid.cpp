/*
 * Paints ten horizontal lines in the colour held as a string in a Value, repainting whenever that
 * value changes.
 */
#include "BackgroundGrid.h"

#include <cmath>

BackgroundGrid::BackgroundGrid()
{
    setPaintingIsUnclipped (true);
    linesColour.addListener (this);
}

BackgroundGrid::~BackgroundGrid()
{
    linesColour.removeListener (this);
}

void BackgroundGrid::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    g.setColour (juce::Colour::fromString (linesColour.toString()));
    g.drawLine (0.0f, 0.5f, width, 0.5f, 1.0f);

    for (int i = 1; i <= 9; ++i)
    {
        const float y = std::floor ((float) i * height / 9.0f) - 0.5f;
        g.drawLine (0.0f, y, width, y, 1.0f);
    }
}
