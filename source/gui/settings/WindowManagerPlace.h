#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Asks the window manager to map a window of ours where it stands. The
// framework asks for a place only as it moves a window, and writes the size
// hints anew, without a place, whenever the window manager reports a move;
// a window manager places a window that is mapped again without one by its
// own rules (openbox: in the largest free area of the screen). Call it just
// before the window is shown; nothing without an X display.
class WindowManagerPlace
{
public:
    static void askForCurrentPlace (const juce::Component& window);
};
