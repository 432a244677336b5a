#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The two-value slider of the loudness range. Its two values are never
// equal, and a press between the thumbs moves the whole range.
class LoudnessBarRangeSlider : public juce::Slider
{
public:
    LoudnessBarRangeSlider();

    void valueChanged() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

private:
    bool draggingRange = false;
    float minPositionAtDragStart = 0.0f;
    float maxPositionAtDragStart = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessBarRangeSlider)
};
