/*
 * Declares a bar that binds to shared loudness, minimum and maximum Values and owns its colour and
 * maximum-mark Values, which an owner sets through the getters. drawnRows caches the rows last
 * painted, so value updates that stay within one row cost no repaint.
 */
#pragma once

#include "LoudnessScaleMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

// One loudness value as a bar in one colour, with an optional maximum mark.
class LoudnessBar : public juce::Component,
                    private juce::Value::Listener
{
public:
    LoudnessBar (const juce::Value& loudness, const juce::Value& minimum, const juce::Value& maximum);
    ~LoudnessBar() override;

    juce::Value& getColourValue() { return colourValue; }
    juce::Value& getShowMaximumLoudnessValue() { return showMaximumLoudnessValue; }
    juce::Value& getMaximumLoudnessValue() { return maximumLoudnessValue; }

    void paint (juce::Graphics& g) override;
    // The rows depend on the height, so a resize refreshes the cache before the next comparison in
    // valueChanged.
    void resized() override { drawnRows = rowsToDraw(); }

private:
    BarRows rowsToDraw() const;
    void valueChanged (juce::Value& value) override;
    juce::Array<juce::Value*> allValues();

    juce::Value loudnessValue;
    juce::Value minValue;
    juce::Value maxValue;
    juce::Value colourValue { juce::var ("ffffffff") };
    juce::Value showMaximumLoudnessValue { juce::var (false) };
    juce::Value maximumLoudnessValue { juce::var (-300.0) };
    LoudnessScaleMapping mapping;
    BarRows drawnRows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessBar)
};
