#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Hands the framework the X events that wait for it. The framework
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
    // When events wait (read already, or readable now), sends the connection
    // one event of its own to read, on which the framework dispatches them
    // all with its next turn of the message loop; true then, when what the
    // framework knows of its windows may be behind the X server. The
    // component is any of ours on the desktop (or inside a host's window);
    // false without an X display.
    static bool handOver (const juce::Component& onDesktop);
};
