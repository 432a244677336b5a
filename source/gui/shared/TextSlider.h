#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

// A number shown as text that is changed by dragging, by the mouse wheel or
// by typing into it. Whatever is typed, the value stays a finite number in
// its range. gestureValue is true while the user is in the middle of a change
// (a drag, or the text editor is open), so that the owner can wrap the change
// in one host gesture. The wheel changes the number only once the field was
// clicked, until a click lands anywhere else: a page scrolled with the wheel
// passes over the fields it holds without changing them.
class TextSlider : public juce::Component,
                   private juce::Value::Listener,
                   private juce::Label::Listener,
                   private juce::Timer
{
public:
    TextSlider();
    ~TextSlider() override;

    void setRange (double minimum, double maximum);
    void setValue (double newValue);
    double getValue() const { return (double) value.getValue(); }
    void setTextForValue (double valueToShow, const juce::String& text);
    void setPrefix (const juce::String& newPrefix);
    void setSuffix (const juce::String& newSuffix);
    void setForceNegative (bool shouldForceNegative) { forceNegative = shouldForceNegative; }
    void setNumberOfDecimals (int decimals);
    void setInterval (double newInterval);
    void setValueForEmptyEntry (double newValue) { emptyEntryValue = newValue; }

    juce::Value& getValueObject() { return value; }
    juce::Value& getGestureValue() { return gestureValue; }
    juce::Label& getLabel() { return label; }

    // The text a value is shown as.
    juce::String textOf (double valueToShow) const;

    // What a typed text means: always a finite number inside the range.
    double valueOfText (const juce::String& text) const;

    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void enablementChanged() override;

    // Whether the wheel changes the number now.
    bool isWheelArmed() const { return wheelArmed; }

private:
    // Hears every click of the application while the field is armed.
    struct ClickElsewhere : juce::MouseListener
    {
        explicit ClickElsewhere (TextSlider& field) : owner (field) {}
        void mouseDown (const juce::MouseEvent& e) override;
        TextSlider& owner;
    };

    void armWheel();
    void disarmWheel();

    void valueChanged (juce::Value& changed) override;
    void labelTextChanged (juce::Label* changedLabel) override;
    void editorShown (juce::Label* changedLabel, juce::TextEditor& editor) override;
    void editorHidden (juce::Label* changedLabel, juce::TextEditor& editor) override;
    void timerCallback() override;
    void updateText();
    double clamp (double v) const;
    double parseNumber (const juce::String& text) const;

    juce::Value value { juce::var (0.0) };
    juce::Value gestureValue { juce::var (false) };
    std::map<int, juce::String> specialTexts;
    double valueAtMouseDown = 0.0;
    double lastValidValue = 0.0;
    juce::Label label;
    int numberOfDecimals = 1;
    double minimum = -60.0, maximum = 0.0, interval = 0.1, emptyEntryValue = -30.0;
    juce::String prefix, suffix;
    bool forceNegative = false;
    juce::int64 lastWheelTime = 0;
    double wheelAccumulator = 0.0;
    bool wheelArmed = false;
    ClickElsewhere clickElsewhere { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextSlider)
};
