/*
 * Declares a component that paints the loudness range as a block and follows four Values shared
 * with the caller, plus its own colour. The constructor makes them refer to the caller's sources,
 * and the destructor removes the listeners the constructor added.
 */
#pragma once

#include "LoudnessScaleMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The loudness range (LRA) as a block from its lower to its upper end.
class LoudnessRangeBar : public juce::Component,
                         private juce::Value::Listener
{
public:
    LoudnessRangeBar (const juce::Value& rangeLow, const juce::Value& rangeHigh, const juce::Value& minimum,
                      const juce::Value& maximum);
    ~LoudnessRangeBar() override;

    juce::Value& getColourValue() { return colourValue; }
    void paint (juce::Graphics& g) override;
    // Keeps drawnRows matched to the new height, so the next range change is compared against rows
    // of the current size.
    void resized() override { drawnRows = rowsToDraw(); }

private:
    BarRows rowsToDraw() const;
    void valueChanged (juce::Value& value) override;
    juce::Array<juce::Value*> allValues();

    juce::Value rangeLowValue;
    juce::Value rangeHighValue;
    juce::Value minValue;
    juce::Value maxValue;
    juce::Value colourValue { juce::var ("ffffffff") };
    LoudnessScaleMapping mapping;
    BarRows drawnRows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessRangeBar)
};
