#pragma once

#include <juce_graphics/juce_graphics.h>

// Colours more than one view paints with.
namespace ViewColours
{
    // Captions and the texts of buttons.
    inline const juce::Colour lightGrey { 0xffd3d3d3 };
    // A button whose action the instance's sync group shares.
    inline const juce::Colour synced { 0xffffd700 };
}
