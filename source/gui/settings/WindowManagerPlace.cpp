// The framework's X11 declarations (its display and its table of Xlib
// functions) come with its GUI header only when asked for before it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "WindowManagerPlace.h"

#include <cstring>

#if JUCE_LINUX || JUCE_BSD
namespace
{
    using juce::XWindowSystemUtilities::Atoms;
    using juce::XWindowSystemUtilities::GetXProperty;
    using juce::XWindowSystemUtilities::ScopedXLock;

    // The frame the window manager has announced for the window, in physical
    // pixels.
    std::optional<juce::BorderSize<int>> announcedFrame (::Display* display, ::Window window)
    {
        const ScopedXLock lock;
        const auto extents = Atoms::getIfExists (display, "_NET_FRAME_EXTENTS");

        if (extents == None)
            return std::nullopt;

        const GetXProperty property (display, window, extents, 0, 4, false, XA_CARDINAL);

        if (! property.success || property.actualFormat != 32 || property.numItems < 4)
            return std::nullopt;

        // Xlib hands 32-bit items over as longs, in the order left, right,
        // top, bottom.
        long sizes[4] {};
        std::memcpy (sizes, property.data, sizeof (sizes));
        return juce::BorderSize<int> ((int) sizes[2], (int) sizes[0], (int) sizes[3], (int) sizes[1]);
    }

    bool windowManagerAnnouncesFrames (::Display* display)
    {
        const ScopedXLock lock;
        const auto request = Atoms::getIfExists (display, "_NET_REQUEST_FRAME_EXTENTS");
        const auto supported = Atoms::getIfExists (display, "_NET_SUPPORTED");

        if (request == None || supported == None)
            return false;

        auto* x = juce::X11Symbols::getInstance();
        const GetXProperty property (display, x->xDefaultRootWindow (display), supported, 0, 1024, false, XA_ATOM);

        if (! property.success || property.actualFormat != 32)
            return false;

        for (unsigned long i = 0; i < property.numItems; ++i)
        {
            Atom atom = None;
            std::memcpy (&atom, property.data + i * sizeof (Atom), sizeof (Atom));

            if (atom == request)
                return true;
        }

        return false;
    }

    // The frame a window not framed yet is going to get, from a window
    // manager that says so before the window is shown. One that answers at
    // all answers at once unless it is busy; a window shown without the
    // answer only lands a frame off and is put back a moment later.
    std::optional<juce::BorderSize<int>> frameToCome (::Display* display, ::Window window)
    {
        if (! windowManagerAnnouncesFrames (display))
            return std::nullopt;

        {
            const ScopedXLock lock;
            auto* x = juce::X11Symbols::getInstance();
            XClientMessageEvent request {};
            request.type = ClientMessage;
            request.display = display;
            request.window = window;
            request.message_type = Atoms::getIfExists (display, "_NET_REQUEST_FRAME_EXTENTS");
            request.format = 32;
            x->xSendEvent (display, x->xDefaultRootWindow (display), False,
                           SubstructureRedirectMask | SubstructureNotifyMask, (XEvent*) &request);
            x->xFlush (display);
        }

        // Half a second at most: a window manager starved of processor time
        // (a machine busy with a render) answers late.
        for (int attempt = 0; attempt < 250; ++attempt)
        {
            if (auto frame = announcedFrame (display, window))
                return frame;

            juce::Thread::sleep (2);
        }

        return std::nullopt;
    }
}
#endif

void WindowManagerPlace::askForCurrentPlace (const juce::Component& window)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr || ! window.isOnDesktop())
        return;

    auto* x = juce::X11Symbols::getInstance();
    const auto windowHandle = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
    const auto place = juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer->getBounds());

    // A window manager puts a window's frame where the window stands when it
    // is shown, which leaves the inside a frame lower and to the right: the
    // framework allows for the frame only as it moves a window, and only
    // once it knows the frame. A window shown again stands where its inside
    // was if the window manager left it there or the user moved it while it
    // was hidden, and a new window has never been framed. It is put where
    // its frame is to go, and needs no correction after it appears (which
    // would race a user who moves it at once).
    const auto knownFrame = peer->getFrameSizeIfPresent();
    const auto frame = [&]
    {
        if (knownFrame)
            return knownFrame->multipliedBy (peer->getPlatformScaleFactor());

        if ((peer->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) != 0)
            if (const auto coming = frameToCome (display, windowHandle))
                return *coming;

        return juce::BorderSize<int>();
    }();

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* hints = x->xAllocSizeHints();

    if (hints == nullptr)
        return;

    const auto framePlace = place.getPosition() - juce::Point<int> (frame.getLeft(), frame.getTop());
    x->xMoveResizeWindow (display, windowHandle, framePlace.x, framePlace.y, (unsigned int) place.getWidth(),
                          (unsigned int) place.getHeight());

    hints->flags = USPosition | USSize;
    hints->x = framePlace.x;
    hints->y = framePlace.y;
    hints->width = place.getWidth();
    hints->height = place.getHeight();

    // The size limits as the framework writes them, which these hints
    // replace until its next write.
    if (auto* constrainer = peer->getConstrainer(); constrainer != nullptr
                                                    && (peer->getStyleFlags() & juce::ComponentPeer::windowIsResizable) != 0)
    {
        const auto logicalFrame = knownFrame ? *knownFrame : juce::BorderSize<int>();
        const auto factor = peer->getPlatformScaleFactor();
        hints->min_width = juce::jmax (1, (int) (factor * constrainer->getMinimumWidth()) - logicalFrame.getLeftAndRight());
        hints->max_width = juce::jmax (1, (int) (factor * constrainer->getMaximumWidth()) - logicalFrame.getLeftAndRight());
        hints->min_height = juce::jmax (1, (int) (factor * constrainer->getMinimumHeight()) - logicalFrame.getTopAndBottom());
        hints->max_height = juce::jmax (1, (int) (factor * constrainer->getMaximumHeight()) - logicalFrame.getTopAndBottom());
        hints->flags |= PMinSize | PMaxSize;
    }

    x->xSetWMNormalHints (display, windowHandle, hints);
    x->xFree (hints);
   #else
    juce::ignoreUnused (window);
   #endif
}

std::optional<juce::Rectangle<int>> WindowManagerPlace::shownPlace (const juce::Component& window)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr || ! window.isOnDesktop())
        return std::nullopt;

    auto* x = juce::X11Symbols::getInstance();
    const auto windowHandle = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    ::Window child = 0;
    int left = 0, top = 0;

    if (x->xGetWindowAttributes (display, windowHandle, &attributes) == 0 || attributes.map_state != IsViewable
        || ! x->xTranslateCoordinates (display, windowHandle, attributes.root, 0, 0, &left, &top, &child))
        return std::nullopt;

    return juce::Desktop::getInstance().getDisplays().physicalToLogical (
        juce::Rectangle<int> (left, top, attributes.width, attributes.height));
   #else
    juce::ignoreUnused (window);
    return std::nullopt;
   #endif
}

bool WindowManagerPlace::announcesFrames()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    return display != nullptr && windowManagerAnnouncesFrames (display);
   #else
    return false;
   #endif
}
