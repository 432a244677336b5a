/*
 * Draws ten scale labels between the margins, counting down from the maximum less the relative
 * offset, with the unit below them, and turns drags into a new minimum and maximum. The three
 * range Values refer to the ones passed in, so a drag writes straight to those and every listener,
 * this one included, repaints. mouseDown must record the starting range first, because mouseDrag
 * works from that and not from the values it keeps changing.
 */
#include "BackgroundGridCaption.h"

#include <cmath>

BackgroundGridCaption::BackgroundGridCaption (int top, int bottom, const juce::Value& minimum,
                                              const juce::Value& maximum, const juce::Value& relativeScaleOffset)
    : topMargin (top), bottomMargin (bottom)
{
    setPaintingIsUnclipped (true);
    minValue.referTo (minimum);
    maxValue.referTo (maximum);
    relativeScaleOffsetValue.referTo (relativeScaleOffset);

    for (auto* value : { &minValue, &maxValue, &relativeScaleOffsetValue, &captionsColour })
        value->addListener (this);
}

BackgroundGridCaption::~BackgroundGridCaption()
{
    for (auto* value : { &minValue, &maxValue, &relativeScaleOffsetValue, &captionsColour })
        value->removeListener (this);
}

juce::String BackgroundGridCaption::labelText (double value)
{
    // Within 0.05 of an integer counts as whole: −23.02 prints "−23", while −23.1 keeps "−23.1".
    const bool whole = std::abs (value - std::floor (value + 0.5)) < 0.05;
    return juce::String (value, whole ? 0 : 1);
}

juce::StringArray BackgroundGridCaption::getLabelTexts() const
{
    const int offset = (int) relativeScaleOffsetValue.getValue();
    const double minimum = (double) minValue.getValue();
    const double maximum = (double) maxValue.getValue();
    // Nine steps between ten labels: with a minimum of −60 and a maximum of 0, each step is 6.67,
    // giving 0, −6.7, −13.3 and so on down to −60.
    const double step = (maximum - minimum) / (numberOfCaptions - 1);
    double value = maximum - offset;
    juce::StringArray labels;

    for (int i = 0; i < numberOfCaptions; ++i)
    {
        labels.add (labelText (value));
        value -= step;
    }

    return labels;
}

juce::String BackgroundGridCaption::getUnitText() const
{
    // An offset of zero means the scale is absolute.
    return (int) relativeScaleOffsetValue.getValue() == 0 ? "LUFS" : "LU";
}

void BackgroundGridCaption::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour::fromString (captionsColour.toString()));
    g.setFont (juce::Font (16.0f, juce::Font::plain));

    const int labelled = labelledHeight();
    const auto labels = getLabelTexts();

    for (int i = 0; i < labels.size(); ++i)
    {
        // Label i sits i/9 of the labelled height below the top margin; the box starts 8 pixels
        // above, half the 16-pixel font.
        const float y = std::floor ((float) (i * labelled) / (float) (numberOfCaptions - 1) + (float) topMargin);
        g.drawFittedText (labels[i], 0, (int) (y - 0.5f - 8.0f), getWidth(), 16, juce::Justification::centred, 1, 0.7f);
    }

    g.drawFittedText (getUnitText(), 0, (int) ((float) getHeight() - 24.0f), getWidth(), 16,
                      juce::Justification::centred, 1);
}

void BackgroundGridCaption::mouseDown (const juce::MouseEvent&)
{
    minAtDragStart = (int) minValue.getValue();
    maxAtDragStart = (int) maxValue.getValue();
}

void BackgroundGridCaption::mouseDrag (const juce::MouseEvent& event)
{
    const int span = maxAtDragStart - minAtDragStart;

    // A range that is not a range (only a damaged state can hold one) is
    // not dragged: there is no pixel size of one unit.
    if (span <= 0 || labelledHeight() <= 0)
        return;

    // With a labelled height of 360 and a span of 60 there are 6 pixels per unit, so dragging down
    // 30 pixels raises both ends by 5.
    const double pixelsPerUnit = (double) labelledHeight() / span;
    const int delta = (int) (event.getDistanceFromDragStartY() / pixelsPerUnit);
    // Every 12 pixels to the right raises the minimum by one, narrowing the range.
    const int zoom = event.getDistanceFromDragStartX() / 12;
    int newMin = 0;
    int newMax = 0;

    // Past the top, the maximum is pinned at 200, the span is kept and the zoom still moves the
    // minimum, which stays below the maximum.
    if (maxAtDragStart + delta > 199)
    {
        newMax = 200;
        newMin = juce::jlimit (-200, 199, 200 - span + zoom);
    }
    else if (minAtDragStart + delta + zoom < -199)
    {
        newMin = -200;
        newMax = juce::jmax (-199, span - zoom - 200);
    }
    else
    {
        newMax = maxAtDragStart + delta;
        // The minimum always stays at least one unit below the maximum.
        newMin = juce::jmin (minAtDragStart + delta + zoom, newMax - 1);
    }

    maxValue = newMax;
    minValue = newMin;
}
