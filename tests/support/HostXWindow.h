#pragma once

// The host's side of the X server: a connection of its own, as a host has,
// and a top-level window that holds a plug-in's editor as a host's window
// does. For tests that include the framework's X11 declarations
// (JUCE_GUI_BASICS_INCLUDE_XHEADERS before its first header).
//
// The host's requests and round trips do not go through the framework's
// connection: a round trip there reads the framework's pending events into
// Xlib's queue, where the framework looks for them only when more arrive,
// so a test's own queries would keep the framework from seeing a move or a
// map (the plug-in's own queries must not do that either).

#include <juce_gui_basics/juce_gui_basics.h>

#if ! JUCE_GUI_BASICS_INCLUDE_XHEADERS
 #error "define JUCE_GUI_BASICS_INCLUDE_XHEADERS before the framework's first header"
#endif

namespace HostX
{
    // Null without an X server. Used from the test's thread only.
    inline ::Display* display()
    {
        static ::Display* const connection = []
        {
            // The framework loads Xlib as it connects.
            return juce::XWindowSystem::getInstance()->getDisplay() != nullptr
                       ? juce::X11Symbols::getInstance()->xOpenDisplay (nullptr)
                       : nullptr;
        }();
        return connection;
    }

    inline void sync() { juce::X11Symbols::getInstance()->xSync (display(), False); }

    inline bool isViewable (::Window window)
    {
        ::XWindowAttributes attributes {};
        return juce::X11Symbols::getInstance()->xGetWindowAttributes (display(), window, &attributes) != 0
            && attributes.map_state == IsViewable;
    }

    // Where the X server shows the window's inside, nothing while it is not
    // viewable.
    inline juce::Rectangle<int> shownPlace (::Window window)
    {
        auto* x = juce::X11Symbols::getInstance();
        ::XWindowAttributes attributes {};
        ::Window child = 0;
        int left = 0, top = 0;

        if (x->xGetWindowAttributes (display(), window, &attributes) == 0 || attributes.map_state != IsViewable
            || ! x->xTranslateCoordinates (display(), window, x->xDefaultRootWindow (display()), 0, 0, &left, &top, &child))
            return {};

        return { left, top, attributes.width, attributes.height };
    }

    inline ::Window windowOf (const juce::Component& topLevel)
    {
        auto* peer = topLevel.getPeer();
        return peer != nullptr ? (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()) : 0;
    }

    class HostWindow
    {
    public:
        explicit HostWindow (int width = 1000, int height = 600)
        {
            auto* x = juce::X11Symbols::getInstance();
            ::XSetWindowAttributes attributes {};
            window = x->xCreateWindow (display(), x->xDefaultRootWindow (display()), 0, 0, (unsigned int) width,
                                       (unsigned int) height, 0, CopyFromParent, InputOutput, nullptr, 0, &attributes);
            x->xMapWindow (display(), window);
            sync();
        }

        ~HostWindow()
        {
            juce::X11Symbols::getInstance()->xDestroyWindow (display(), window);
            sync();
        }

        // Hides or shows the window with what it holds, as a host's close
        // button and its plug-in menu do.
        void setMapped (bool mapped) const
        {
            auto* x = juce::X11Symbols::getInstance();

            if (mapped)
                x->xMapWindow (display(), window);
            else
                x->xUnmapWindow (display(), window);

            sync();
        }

        void takeFocus() const
        {
            juce::X11Symbols::getInstance()->xSetInputFocus (display(), window, RevertToParent, CurrentTime);
            sync();
        }

        ::Window window = 0;

        JUCE_DECLARE_NON_COPYABLE (HostWindow)
    };
}
