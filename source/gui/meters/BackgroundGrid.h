#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Ten horizontal lines (nine equal divisions) behind the bars and the
// history graph; the scale labels follow the same division.
class BackgroundGrid : public juce::Component,
                       private juce::Value::Listener
{
public:
    BackgroundGrid();
    ~BackgroundGrid() override;

    juce::Value& getColourValue() { return linesColour; }
    void paint (juce::Graphics& g) override;

private:
    void valueChanged (juce::Value&) override { repaint(); }

    juce::Value linesColour { juce::var ("ffffffff") };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundGrid)
};
