#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Hands the framework the X events that wait in Xlib's queue. The framework
// dispatches its connection's events only when the connection has new data
// to read, but any round trip on the connection outside its dispatch (a
// repaint's sync, a query of a window's state from a timer, ours or the
// framework's own) reads the events that came meanwhile into Xlib's queue,
// where they stay until more data arrives. In a quiet window nothing more
// arrives: the framework then never learns that the window manager framed
// or moved a window, and keeps an old place and no frame for it. Message
// thread.
class QueuedXEvents
{
public:
    // When events wait, sends the connection one event of its own to read,
    // on which the framework dispatches everything queued. The component is
    // any of ours on the desktop (or inside a host's window); nothing without
    // an X display.
    static void handOver (const juce::Component& onDesktop);
};
