/*
 * Draws one loudness Value as a filled bar from the bottom up, using a scale mapping whose range
 * follows the minimum and maximum Values. The constructor binds the three given Values and listens
 * to all six. valueChanged recomputes the rows and repaints only when a row moved or a Value other
 * than the two measured ones changed. paint recomputes the rows again before drawing.
 */
#include "LoudnessBar.h"

LoudnessBar::LoudnessBar (const juce::Value& loudness, const juce::Value& minimum, const juce::Value& maximum)
{
    loudnessValue.referTo (loudness);
    minValue.referTo (minimum);
    maxValue.referTo (maximum);
    // The mapping needs its range before the first paint; afterwards valueChanged keeps it in step
    // with the two Values.
    mapping.setRange (minValue.getValue(), maxValue.getValue());

    for (auto* value : allValues())
        value->addListener (this);
}

LoudnessBar::~LoudnessBar()
{
    // Listeners are removed through the same list they were added from, so allValues is the one
    // place to extend both.
    for (auto* value : allValues())
        value->removeListener (this);
}

juce::Array<juce::Value*> LoudnessBar::allValues()
{
    return { &loudnessValue, &minValue, &maxValue, &colourValue, &showMaximumLoudnessValue, &maximumLoudnessValue };
}

BarRows LoudnessBar::rowsToDraw() const
{
    const auto height = (float) getHeight();
    BarRows rows;
    rows.top = mapping.toRow (loudnessValue.getValue(), height);

    // The mark row is filled in only while showing the maximum is switched on.
    if ((bool) showMaximumLoudnessValue.getValue())
        rows.mark = mapping.toRow (maximumLoudnessValue.getValue(), height);

    return rows;
}

void LoudnessBar::valueChanged (juce::Value& value)
{
    // Colour, range and show-flag changes always repaint; only the two measured Values are
    // filtered by their rows.
    const bool measurement = value.refersToSameSourceAs (loudnessValue) || value.refersToSameSourceAs (maximumLoudnessValue);

    if (value.refersToSameSourceAs (minValue) || value.refersToSameSourceAs (maxValue))
        mapping.setRange (minValue.getValue(), maxValue.getValue());

    // A steady signal moves its value by fractions of a row.
    const auto rows = rowsToDraw();

    if (measurement && rows == drawnRows)
        return;

    drawnRows = rows;
    repaint();
}

void LoudnessBar::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    drawnRows = rowsToDraw();
    g.setColour (juce::Colour::fromString (colourValue.toString()));

    if (drawnRows.mark != BarRows::none)
        g.drawLine (0.0f, drawnRows.mark, width, drawnRows.mark, 2.0f);

    // A top at or below the bottom edge leaves no bar to fill.
    if (drawnRows.top < height)
        g.fillRect (0.0f, drawnRows.top, width, height - drawnRows.top);
}
