#include "MultiChannelLoudnessBar.h"

MultiChannelLoudnessBar::MultiChannelLoudnessBar (const juce::Value& minimum, const juce::Value& maximum)
{
    minValue.referTo (minimum);
    maxValue.referTo (maximum);
    minValue.addListener (this);
    maxValue.addListener (this);
    colourValue.addListener (this);
    updateLayout();
}

MultiChannelLoudnessBar::~MultiChannelLoudnessBar()
{
    minValue.removeListener (this);
    maxValue.removeListener (this);
    colourValue.removeListener (this);
}

void MultiChannelLoudnessBar::valueChanged (juce::Value& value)
{
    if (! value.refersToSameSourceAs (colourValue))
    {
        updateLayout();
        repaint();
    }
}

void MultiChannelLoudnessBar::updateLayout()
{
    mapping.setRange (minValue.getValue(), maxValue.getValue());
    const int numChannels = (int) levels.size();
    channelWidth = juce::jmax (1, numChannels > 0 ? getWidth() / numChannels : getWidth());
}

void MultiChannelLoudnessBar::setLevels (const std::vector<float>& newLevels)
{
    if (newLevels.size() == levels.size())
    {
        if (newLevels == levels)
            return;

        levels = newLevels;
    }
    else
    {
        levels = newLevels;
        updateLayout();
    }

    repaint();
}

void MultiChannelLoudnessBar::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour::fromString (colourValue.toString()));
    const auto height = (float) getHeight();
    const double minimum = minValue.getValue();
    const double maximum = maxValue.getValue();

    for (size_t i = 0; i < levels.size(); ++i)
    {
        const double level = levels[i];

        if (! (level > minimum))
            continue;

        const float top = mapping.toY (juce::jmin (level, maximum), height);

        if (top < height)
            g.fillRect ((float) ((int) i * channelWidth), top, (float) channelWidth, height - top);
    }
}
