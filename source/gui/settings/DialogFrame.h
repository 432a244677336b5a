#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the four overlay dialogs share: they darken the whole window and show
// their panel in the middle.
namespace DialogFrame
{
    inline void paintShade (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::black.withAlpha (0.7f));
    }

    // Centred; in a window lower than the panel its bottom stays visible,
    // because the buttons are there. A narrower window (the floating
    // settings window) gets a narrower panel.
    inline void placePanel (const juce::Component& outer, juce::Component& panel, int panelWidth, int panelHeight)
    {
        panelWidth = juce::jmin (panelWidth, outer.getWidth());
        const int spare = outer.getHeight() - panelHeight;
        panel.setBounds ((outer.getWidth() - panelWidth) / 2, spare < 0 ? spare : spare / 2, panelWidth, panelHeight);
    }

    // A button that fits its text at the dialogs' button height.
    inline void fitButton (juce::TextButton& button)
    {
        button.changeWidthToFitText (24);
    }
}
