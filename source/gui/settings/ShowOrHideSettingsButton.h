#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The settings panel's handle: "Settings and Presets" with a gear.
class ShowOrHideSettingsButton : public juce::TextButton
{
public:
    ShowOrHideSettingsButton();
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    static juce::Path createGear();
};
