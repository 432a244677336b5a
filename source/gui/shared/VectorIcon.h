#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One of eight small line icons (arrows, bars, frames, a clock) used by the
// View tab.
class VectorIcon : public juce::Component
{
public:
    enum Type
    {
        horizontalDoubleArrow,
        verticalDoubleArrow,
        arrowUp,
        arrowDown,
        threeBars,
        frameWithStrip,
        frame,
        clockFace,
    };

    explicit VectorIcon (int iconType);
    void setColour (juce::Colour newColour);
    void paint (juce::Graphics& g) override;

private:
    void drawArrowHead (juce::Graphics& g, juce::Point<float> tip, juce::Point<float> direction, float size) const;

    const int type;
    float thickness = 2.0f;
    juce::Colour colour { juce::Colours::black };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VectorIcon)
};
