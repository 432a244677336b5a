#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The round switch of the adjustment gain: filled with its colour while on,
// black while off. Only the circle is clickable.
class PowerButton : public juce::Button
{
public:
    PowerButton();

    void setColour (juce::Colour newColour);
    juce::Colour getColour() const { return onColour; }

    bool hitTest (int x, int y) override;
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    // The icon in its 512 × 512 design box.
    static juce::Path createIcon();

private:
    juce::Colour onColour { juce::Colours::white };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerButton)
};
