/*
 * Draws one thin bar per channel from the levels given to setLevels, mapped to a row between the
 * minimum and maximum Values through a LoudnessScaleMapping. resized recomputes the layout,
 * including channelWidth, which paint and callers read; as a Value listener the bar can react when
 * a Value it listens to changes.
 */
#pragma once

#include "LoudnessScaleMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// One thin bar per input channel (the momentary loudness of each channel).
class MultiChannelLoudnessBar : public juce::Component,
                                private juce::Value::Listener
{
public:
    MultiChannelLoudnessBar (const juce::Value& minimum, const juce::Value& maximum);
    ~MultiChannelLoudnessBar() override;

    juce::Value& getColourValue() { return colourValue; }
    void setLevels (const std::vector<float>& newLevels);
    int getChannelWidth() const { return channelWidth; }

    void paint (juce::Graphics& g) override;
    void resized() override { updateLayout(); }

private:
    void valueChanged (juce::Value& value) override;
    void updateLayout();
    float rowOf (float level) const;

    std::vector<float> levels;
    juce::Value minValue;
    juce::Value maxValue;
    // Held as a colour string in a Value, so that others can share it through getColourValue.
    juce::Value colourValue { juce::var ("ffffffff") };
    LoudnessScaleMapping mapping;
    // One pixel until updateLayout has run for a real size.
    int channelWidth = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiChannelLoudnessBar)
};
