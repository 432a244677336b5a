#include "LoudnessRangeBar.h"

LoudnessRangeBar::LoudnessRangeBar (const juce::Value& rangeLow, const juce::Value& rangeHigh,
                                    const juce::Value& minimum, const juce::Value& maximum)
{
    rangeLowValue.referTo (rangeLow);
    rangeHighValue.referTo (rangeHigh);
    minValue.referTo (minimum);
    maxValue.referTo (maximum);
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

void LoudnessRangeBar::valueChanged (juce::Value& value)
{
    if (value.refersToSameSourceAs (minValue) || value.refersToSameSourceAs (maxValue))
        mapping.setRange (minValue.getValue(), maxValue.getValue());

    repaint();
}

void LoudnessRangeBar::paint (juce::Graphics& g)
{
    const auto height = (float) getHeight();

    // Ends far outside the component are drawn to just beyond its edges.
    const float top = juce::jlimit (-1.0f, height + 1.0f, mapping.toY (rangeHighValue.getValue(), height));
    const float bottom = juce::jlimit (-1.0f, height + 1.0f, mapping.toY (rangeLowValue.getValue(), height));

    if (bottom > top)
    {
        g.setColour (juce::Colour::fromString (colourValue.toString()));
        g.fillRect (0.0f, top, (float) getWidth(), bottom - top);
    }
}
