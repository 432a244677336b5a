#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A curved arrow back (undo) or, mirrored, forward (redo) through the
// positions of the adjustment fader. Faded while there is nothing to step to.
class UndoRedoButton : public juce::Button
{
public:
    enum Direction
    {
        undo = 0,
        redo = 1
    };

    explicit UndoRedoButton (int direction);

    void setColour (juce::Colour newColour);
    juce::Colour getColour() const { return colour; }
    int getDirection() const { return direction; }

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    // The undo arrow in its 512 × 512 design box.
    static juce::Path createIcon();

private:
    const int direction;
    juce::Colour colour { juce::Colours::white };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoRedoButton)
};
