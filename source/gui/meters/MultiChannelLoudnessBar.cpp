/*
 * Draws one vertical bar for each channel level, side by side, on the shared loudness scale.
 * setLevels stores new levels. It repaints only when a bar's top row changes or the channel count
 * changes. The count and the min and max Values drive updateLayout, which sets the scale mapping
 * and the channel width.
 */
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
    // Example: a width of 100 with 3 channels gives 33 each and leaves one pixel unused. With no
    // channels the whole width is used. The width is always at least 1.
    channelWidth = juce::jmax (1, numChannels > 0 ? getWidth() / numChannels : getWidth());
}

float MultiChannelLoudnessBar::rowOf (float level) const
{
    // Levels above the range stand at the top; at or below min, nothing.
    const double minimum = minValue.getValue();
    const double maximum = maxValue.getValue();
    // Example with min -60 and max 0: a level of +3 is drawn as 0, at the top, while -60 or lower
    // gives none.
    return (double) level > minimum ? mapping.toRow (juce::jmin ((double) level, maximum), (float) getHeight())
                                    : BarRows::none;
}

void MultiChannelLoudnessBar::setLevels (const std::vector<float>& newLevels)
{
    // With the same count, the rows are compared before storing, so a steady signal skips the
    // repaint. The levels are stored either way.
    if (newLevels.size() == levels.size())
    {
        // A steady signal moves its levels by fractions of a row.
        bool sameRows = true;

        for (size_t i = 0; i < levels.size() && sameRows; ++i)
            sameRows = rowOf (newLevels[i]) == rowOf (levels[i]);

        levels = newLevels;

        if (sameRows)
            return;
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

    for (size_t i = 0; i < levels.size(); ++i)
    {
        const float top = rowOf (levels[i]);

        // none, and rows at or below the bottom edge, draw nothing.
        if (top != BarRows::none && top < height)
            g.fillRect ((float) ((int) i * channelWidth), top, (float) channelWidth, height - top);
    }
}
