#pragma once

#include <juce_graphics/juce_graphics.h>

// Colours a test gives the parts of a view, so that a pixel tells which part
// painted it.
namespace PureColours
{
    inline const juce::Colour red { 0xffff0000 };
    inline const juce::Colour green { 0xff00ff00 };
    inline const juce::Colour blue { 0xff0000ff };
    inline const juce::Colour yellow { 0xffffff00 };
}
