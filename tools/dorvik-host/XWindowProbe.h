#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// What the X server shows of the plug-in's windows, for the checks that
// click and type on them with real X input. The checks wait for what they
// see here instead of guessing how long the plug-in, the host and Xvfb take:
// on a loaded machine any of them can lag by seconds.
//
// Xlib's own header is kept out of here: its macros (None, Status, Bool)
// collide with names in the framework's headers.
struct _XDisplay;

namespace XWindowProbe
{
    using XDisplay = ::_XDisplay;
    using XWindow = unsigned long;

    XWindow rootOf (XDisplay* display);

    // The deepest viewable window of that size below top (not top itself),
    // or 0.
    XWindow findViewableWindowOfSize (XDisplay* display, XWindow top, int width, int height);

    // Whether window is ancestor itself or lies below it.
    bool isWithin (XDisplay* display, XWindow window, XWindow ancestor);

    // The viewable children of the root window: a popup menu is one of them.
    std::vector<XWindow> viewableTopLevelWindows (XDisplay* display);

    // A viewable window anywhere below the root whose title is name, or 0:
    // a top-level window of the plug-in's, framed by a window manager or not.
    XWindow findViewableWindowNamed (XDisplay* display, const juce::String& name);

    // The window's area on the screen, or an empty one when it is gone.
    juce::Rectangle<int> screenBoundsOf (XDisplay* display, XWindow window);

    // What the window shows in area (window coordinates), or a null image
    // when it cannot be read: the window is not shown, or area is not
    // inside it.
    juce::Image grab (XDisplay* display, XWindow window, juce::Rectangle<int> area);

    // One pixel of what the window shows, transparent when it cannot be read.
    juce::Colour pixelAt (XDisplay* display, XWindow window, int x, int y);

    // The window tree with sizes and whether each is shown, for failure
    // messages.
    juce::String describeWindows (XDisplay* display, XWindow top, int depth = 0);
}
