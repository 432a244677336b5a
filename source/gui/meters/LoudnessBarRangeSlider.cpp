/*
 * A two-value horizontal slider without a text box. valueChanged pushes equal values apart.
 * mouseDown and mouseDrag take over presses between the thumbs to shift both values together and
 * hand every other press to juce::Slider.
 */
#include "LoudnessBarRangeSlider.h"

LoudnessBarRangeSlider::LoudnessBarRangeSlider() : juce::Slider (juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox)
{
}

void LoudnessBarRangeSlider::valueChanged()
{
    const double lower = getMinValue();
    const double upper = getMaxValue();

    if (lower != upper)
        return;

    // Equal values are parted by 1: the upper one moves up if the slider's maximum leaves room,
    // otherwise the lower one moves down. Example: a maximum of 0 with both values at 0 sets the
    // lower one to -1.
    if (getMaximum() >= upper + 1.0)
        setMaxValue (upper + 1.0, juce::sendNotificationAsync, false);
    else
        setMinValue (lower - 1.0, juce::sendNotificationAsync, false);
}

void LoudnessBarRangeSlider::mouseDown (const juce::MouseEvent& event)
{
    const auto radius = (float) getLookAndFeel().getSliderThumbRadius (*this);
    const auto width = (float) getWidth();
    minPositionAtDragStart = width * (float) valueToProportionOfLength (getMinValue());
    maxPositionAtDragStart = width * (float) valueToProportionOfLength (getMaxValue());
    const auto x = event.position.x;

    // Only a press more than a thumb radius clear of both thumbs drags the range, so a press on a
    // thumb still moves that thumb alone.
    draggingRange = minPositionAtDragStart + radius < x && x < maxPositionAtDragStart - radius;

    if (! draggingRange)
        juce::Slider::mouseDown (event);
}

void LoudnessBarRangeSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (! draggingRange)
    {
        juce::Slider::mouseDrag (event);
        return;
    }

    const auto width = (float) getWidth();

    if (width <= 0.0f)
        return;

    const auto dx = (float) event.getDistanceFromDragStartX();
    // Both ends move by the same pixel distance from their positions at the press, each clamped to
    // the track on its own.
    setMinValue (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, (double) ((dx + minPositionAtDragStart) / width))),
                 juce::sendNotificationAsync, false);
    setMaxValue (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, (double) ((dx + maxPositionAtDragStart) / width))),
                 juce::sendNotificationAsync, false);
}
