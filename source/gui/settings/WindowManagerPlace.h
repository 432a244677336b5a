#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Asks the window manager to map a window of ours where it stands, its
// inside where the framework has it. The framework asks for a place only as
// it moves a window, and writes the size hints anew, without a place,
// whenever the window manager reports a move; a window manager places a
// window that is mapped again without one by its own rules (openbox: in the
// largest free area of the screen). Call it just before the window is shown;
// nothing without an X display.
class WindowManagerPlace
{
public:
    // frameToCome: the frame the window manager has said a window it has
    // not framed yet is going to get (frameToCome below).
    static void askForCurrentPlace (const juce::Component& window,
                                    std::optional<juce::BorderSize<int>> frameToCome = std::nullopt);

    // The frame (in the framework's logical pixels) a window with a title
    // bar whose frame the framework does not know yet is going to get, from
    // a window manager that says so before the window is shown. One that
    // answers at all answers at once unless it is busy: waits half a second
    // at most. Nothing without an answer or an X display.
    static std::optional<juce::BorderSize<int>> frameToCome (const juce::Component& window);

    // Where the X server shows the window now (its inside, in the desktop's
    // coordinates), which the framework learns of only with the events to
    // come: nothing while the window is not on the screen or without an X
    // display. A round trip: hand the events it reads to the framework
    // (QueuedXEvents).
    static std::optional<juce::Rectangle<int>> shownPlace (const juce::Component& window);
};
