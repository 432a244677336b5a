#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

// A number field that is edited by typing, by dragging up and down or right
// and left, and by the mouse wheel. The text shows an optional prefix and
// suffix, and a few values can show a word of their own instead ("auto").
class TextSlider : public juce::Component,
                   private juce::Value::Listener,
                   private juce::Label::Listener,
                   private juce::Timer
{
public:
    TextSlider();
    ~TextSlider() override;

    // The value is clamped into a new range.
    void setRange (double newMinimum, double newMaximum);
    void setValue (double newValue);
    double getValue() const { return (double) value.getValue(); }
    void setSpecialText (double forValue, const juce::String& text);
    void setPrefix (const juce::String& newPrefix);
    void setSuffix (const juce::String& newSuffix);
    void setForceNegative (bool shouldForceNegative) { forceNegative = shouldForceNegative; }
    void setInterval (double newInterval);
    void setNumberOfDecimals (int newNumberOfDecimals);
    void setEmptyValue (double newEmptyValue) { emptyValue = newEmptyValue; }

    juce::Value& getValueObject() { return value; }
    // True while the user holds the field (a drag, an open editor).
    juce::Value& getGestureValue() { return gestureValue; }
    juce::Label& getLabel() { return label; }

    void resized() override { label.setBounds (getLocalBounds()); }
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void enablementChanged() override;

private:
    // What typed text stands for: the prefix and suffix, a leading "+",
    // anything but digits, points, commas and minus signs are ignored.
    double parse (const juce::String& text) const;
    juce::String textOf (double number) const;

    void valueChanged (juce::Value&) override { updateText(); }
    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override { startTimer (100); }
    void editorHidden (juce::Label*, juce::TextEditor&) override;
    void timerCallback() override;
    void updateText();
    void setClamped (double newValue);

    juce::Value value { juce::var (0.0) };
    juce::Value gestureValue { juce::var (false) };
    std::map<int, juce::String> specialTexts;
    double valueAtMouseDown = 0.0;
    juce::Label label;
    int numberOfDecimals = 1;
    double minimum = -60.0;
    double maximum = 0.0;
    double interval = 0.1;
    double emptyValue = -30.0;
    juce::String prefix;
    juce::String suffix;
    bool forceNegative = false;
    juce::int64 lastWheelTime = 0;
    double wheelAccumulator = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextSlider)
};
