#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The caption of a number ("M", "LRA", "M_Max"). The part after an
// underscore is drawn as a subscript.
class LoudnessCaption : public juce::Component,
                        private juce::Value::Listener
{
public:
    LoudnessCaption();
    ~LoudnessCaption() override;

    void setText (const juce::String& newText);
    const juce::String& getText() const { return text; }
    juce::Value& getColourValue() { return colourValue; }

    void paint (juce::Graphics& g) override;

private:
    void valueChanged (juce::Value&) override { repaint(); }

    juce::String text;
    float relativeTextHeight = 1.0f;
    juce::Value colourValue { juce::var ("ffffffff") };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessCaption)
};
