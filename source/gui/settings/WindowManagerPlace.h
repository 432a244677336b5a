#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Asks the window manager to map a window of ours where it stands, its
// inside where the framework has it. The framework asks for a place only as
// it moves a window, and writes the size hints anew, without a place,
// whenever the window manager reports a move; a window manager places a
// window that is mapped again without one by its own rules (openbox: in the
// largest free area of the screen). Call it just before the window is shown;
// it may wait a moment for a window manager to say what frame a new window
// gets. Nothing without an X display.
class WindowManagerPlace
{
public:
    static void askForCurrentPlace (const juce::Component& window);

    // Where the X server shows the window now (its inside, in the desktop's
    // coordinates), which the framework learns of only with the events to
    // come: nothing while the window is not on the screen or without an X
    // display. A round trip: hand the events it reads to the framework
    // (QueuedXEvents).
    static std::optional<juce::Rectangle<int>> shownPlace (const juce::Component& window);

    // Whether a window manager runs that tells the frames it gives windows,
    // which the framework then learns of with its events: without one, a
    // window's frame stays unknown. A round trip; false without an X display.
    static bool announcesFrames();
};
