#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Opens the settings in a window of their own: a window with an arrow
// pointing out of it.
class DetachButton : public juce::TextButton
{
public:
    DetachButton();
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    static juce::Path createIcon();
};
