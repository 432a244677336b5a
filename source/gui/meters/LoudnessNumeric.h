#pragma once

#include "LoudnessCaption.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A measured value as a number with its caption. It is a button, so that a
// click on "M", "S", "LRA" or "I" can start a new measurement.
class LoudnessNumeric : public juce::Button,
                        private juce::Value::Listener
{
public:
    // Draws the number; repaints only when its text changes.
    class LoudnessNumber : public juce::Component,
                           private juce::Value::Listener
    {
    public:
        LoudnessNumber();
        ~LoudnessNumber() override;

        juce::Value& getLoudnessValue() { return loudnessValue; }
        juce::Value& getOffsetValue() { return offsetValue; }
        juce::Value& getColourValue() { return colourValue; }
        void setShowPlusSign (bool shouldShow);
        void setOutlined (bool shouldBeOutlined);
        const juce::String& getText() const { return text; }

        void paint (juce::Graphics& g) override;

    private:
        void valueChanged (juce::Value& value) override;
        void updateText();

        juce::Value loudnessValue { juce::var (-300.0) };
        juce::Value offsetValue { juce::var (0) };
        juce::Value colourValue { juce::var ("ffffffff") };
        bool showPlusSign = false;
        bool outlined = false;
        float maximumShownValue = 10000.0f;
        juce::String aboveMaximumText { "-" };
        juce::String text;
        juce::String lastText;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessNumber)
    };

    LoudnessNumeric();
    ~LoudnessNumeric() override;

    juce::Value& getLoudnessValue() { return number.getLoudnessValue(); }
    juce::Value& getOffsetValue() { return number.getOffsetValue(); }
    juce::Value& getColourValue() { return colourValue; }
    LoudnessNumber& getNumber() { return number; }
    LoudnessCaption& getCaption() { return caption; }

    void setCaption (const juce::String& captionText, bool numberAboveCaption);

    // For numbers drawn over a bar that may have their colour.
    void setOutlined (bool shouldBeOutlined);

    void paintButton (juce::Graphics&, bool, bool) override {}
    void resized() override;

    // The text a number shows for a value and a relative scale offset.
    static juce::String formatLoudness (float value, int offset, bool showPlusSign);

private:
    void valueChanged (juce::Value&) override;

    LoudnessNumber number;
    LoudnessCaption caption;
    juce::Value colourValue { juce::var ("ffffffff") };
    bool numberAboveCaption = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessNumeric)
};
