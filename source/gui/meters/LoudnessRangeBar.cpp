/*
 * Draws the loudness range as a filled block between two rows of the shared scale. The constructor
 * binds its Values to the caller's sources and listens to them and to the colour. Any change
 * recomputes the two rows through the mapping. A change of the range ends alone is dropped when
 * neither row moves. paint and resized store the rows they produced, so the next comparison is
 * always against the current picture.
 */
#include "LoudnessRangeBar.h"

LoudnessRangeBar::LoudnessRangeBar (const juce::Value& rangeLow, const juce::Value& rangeHigh,
                                    const juce::Value& minimum, const juce::Value& maximum)
{
    rangeLowValue.referTo (rangeLow);
    rangeHighValue.referTo (rangeHigh);
    minValue.referTo (minimum);
    maxValue.referTo (maximum);
    // The mapping is set before the listeners are added, so the first paint already uses the
    // caller's range.
    mapping.setRange (minValue.getValue(), maxValue.getValue());

    for (auto* value : allValues())
        value->addListener (this);
}

LoudnessRangeBar::~LoudnessRangeBar()
{
    for (auto* value : allValues())
        value->removeListener (this);
}

juce::Array<juce::Value*> LoudnessRangeBar::allValues()
{
    return { &rangeLowValue, &rangeHighValue, &minValue, &maxValue, &colourValue };
}

BarRows LoudnessRangeBar::rowsToDraw() const
{
    const auto height = (float) getHeight();
    BarRows rows;
    rows.top = mapping.toRow (rangeHighValue.getValue(), height);
    rows.bottom = mapping.toRow (rangeLowValue.getValue(), height);
    return rows;
}

void LoudnessRangeBar::valueChanged (juce::Value& value)
{
    // Only a change of the range ends may be skipped. A change of min, max or colour alters the
    // picture even when the rows stay equal.
    const bool measurement = value.refersToSameSourceAs (rangeLowValue) || value.refersToSameSourceAs (rangeHighValue);

    if (value.refersToSameSourceAs (minValue) || value.refersToSameSourceAs (maxValue))
        mapping.setRange (minValue.getValue(), maxValue.getValue());

    const auto rows = rowsToDraw();

    if (measurement && rows == drawnRows)
        return;

    drawnRows = rows;
    repaint();
}

void LoudnessRangeBar::paint (juce::Graphics& g)
{
    drawnRows = rowsToDraw();

    // toRow clamps both ends to one row beyond the component. A range wholly above or below it
    // therefore gives equal rows and draws nothing. So does a low end that maps above the high
    // end.
    if (drawnRows.bottom > drawnRows.top)
    {
        g.setColour (juce::Colour::fromString (colourValue.toString()));
        g.fillRect (0.0f, drawnRows.top, (float) getWidth(), drawnRows.bottom - drawnRows.top);
    }
}
