#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The column of scale labels with the unit below them. Dragging on it moves
// the visible loudness range (vertically) and zooms it (horizontally).
class BackgroundGridCaption : public juce::Component,
                              private juce::Value::Listener
{
public:
    BackgroundGridCaption (int topMargin, int bottomMargin, const juce::Value& minValue,
                           const juce::Value& maxValue, const juce::Value& relativeScaleOffset);
    ~BackgroundGridCaption() override;

    juce::Value& getColourValue() { return captionsColour; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

    // One label's text: one decimal place only where the value is not whole.
    static juce::String labelText (double value);

    // What paint draws: the labels from top to bottom, and the unit.
    juce::StringArray getLabelTexts() const;
    juce::String getUnitText() const;

    static constexpr int numberOfCaptions = 10;

private:
    void valueChanged (juce::Value&) override { repaint(); }
    int labelledHeight() const { return getHeight() - topMargin - bottomMargin; }

    const int topMargin;
    const int bottomMargin;
    juce::Value minValue;
    juce::Value maxValue;
    juce::Value relativeScaleOffsetValue;
    juce::Value captionsColour { juce::var ("ffffffff") };
    int minAtDragStart = 0;
    int maxAtDragStart = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundGridCaption)
};
