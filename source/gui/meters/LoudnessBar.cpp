#include "LoudnessBar.h"

LoudnessBar::LoudnessBar (const juce::Value& loudness, const juce::Value& minimum, const juce::Value& maximum)
{
    loudnessValue.referTo (loudness);
    minValue.referTo (minimum);
    maxValue.referTo (maximum);
    mapping.setRange (minValue.getValue(), maxValue.getValue());

    for (auto* value : allValues())
        value->addListener (this);
}

LoudnessBar::~LoudnessBar()
{
    for (auto* value : allValues())
        value->removeListener (this);
}

juce::Array<juce::Value*> LoudnessBar::allValues()
{
    return { &loudnessValue, &minValue, &maxValue, &colourValue, &showMaximumLoudnessValue, &maximumLoudnessValue };
}

void LoudnessBar::valueChanged (juce::Value& value)
{
    if (value.refersToSameSourceAs (minValue) || value.refersToSameSourceAs (maxValue))
        mapping.setRange (minValue.getValue(), maxValue.getValue());

    repaint();
}

void LoudnessBar::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    g.setColour (juce::Colour::fromString (colourValue.toString()));

    if ((bool) showMaximumLoudnessValue.getValue())
    {
        const float mark = mapping.toY (maximumLoudnessValue.getValue(), height);
        g.drawLine (0.0f, mark, width, mark, 2.0f);
    }

    const float top = juce::jmax (mapping.toY (loudnessValue.getValue(), height), -1.0f);

    if (top < height)
        g.fillRect (0.0f, top, width, height - top);
}
