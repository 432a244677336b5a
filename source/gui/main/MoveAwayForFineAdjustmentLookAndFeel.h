#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The adjustment fader's look: a dark groove and a wide thumb with a line
// across its middle that marks the exact position. Other slider styles keep
// the framework's look.
class MoveAwayForFineAdjustmentLookAndFeel : public juce::LookAndFeel_V3
{
public:
    MoveAwayForFineAdjustmentLookAndFeel();

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                     juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;

    // The thumb's size for a slider of this width.
    static juce::Rectangle<float> thumbSize (int sliderWidth);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MoveAwayForFineAdjustmentLookAndFeel)
};
