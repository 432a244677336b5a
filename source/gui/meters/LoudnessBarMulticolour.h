/*
 * Declares the multicolour bar. It binds to shared loudness, minimum and maximum Values and owns
 * the target, tolerance, colour and maximum-mark Values, which an owner sets through the getters.
 * The boundary rows and drawnRows are caches derived from those Values and the height, refreshed
 * by updateBoundaries, valueChanged, resized and paint.
 */
#pragma once

#include "LoudnessNumeric.h"
#include "LoudnessScaleMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

// One loudness value as a bar coloured by where it lies against a target
// and its tolerances (low, lower tolerance, upper tolerance, over), with an
// optional maximum mark and a number showing how far above the target the
// value is.
class LoudnessBarMulticolour : public juce::Component,
                               private juce::Value::Listener
{
public:
    LoudnessBarMulticolour (const juce::Value& loudness, const juce::Value& minimum, const juce::Value& maximum);
    ~LoudnessBarMulticolour() override;

    juce::Value& getTargetValue() { return targetValue; }
    juce::Value& getUpperToleranceValue() { return upperToleranceValue; }
    juce::Value& getLowerToleranceValue() { return lowerToleranceValue; }
    juce::Value& getOverColourValue() { return overColourValue; }
    juce::Value& getUpperToleranceColourValue() { return upperToleranceColourValue; }
    juce::Value& getLowerToleranceColourValue() { return lowerToleranceColourValue; }
    juce::Value& getLowColourValue() { return lowColourValue; }
    juce::Value& getShowMaximumLoudnessValue() { return showMaximumLoudnessValue; }
    juce::Value& getMaximumLoudnessValue() { return maximumLoudnessValue; }
    LoudnessNumeric& getRelativeNumber() { return relativeNumber; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    BarRows rowsToDraw() const;
    void valueChanged (juce::Value& value) override;
    void updateBoundaries();
    juce::Array<juce::Value*> allValues();

    juce::Value loudnessValue;
    juce::Value minValue;
    juce::Value maxValue;
    // Default target -23 with zero tolerances; the tolerances are offsets that updateBoundaries
    // and rowsToDraw add to the target.
    juce::Value targetValue { juce::var (-23.0) };
    juce::Value upperToleranceValue { juce::var (0.0) };
    juce::Value lowerToleranceValue { juce::var (0.0) };
    juce::Value overColourValue { juce::var ("ffffffff") };
    juce::Value upperToleranceColourValue { juce::var ("ffffffff") };
    juce::Value lowerToleranceColourValue { juce::var ("ffffffff") };
    juce::Value lowColourValue { juce::var ("ffffffff") };
    juce::Value showMaximumLoudnessValue { juce::var (false) };
    juce::Value maximumLoudnessValue { juce::var (-300.0) };
    // Holds the loudness minus the target while the bar is above the target; the child number is
    // bound to it.
    juce::Value relativeLoudnessValue { juce::var (0.0) };

    LoudnessScaleMapping mapping;
    // Until the first updateBoundaries every boundary lies far below the bar, the same row used
    // for non-finite values.
    float upperBoundaryY = 50000.0f;
    float targetY = 50000.0f;
    float lowerBoundaryY = 50000.0f;
    BarRows drawnRows;
    LoudnessNumeric relativeNumber;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessBarMulticolour)
};
