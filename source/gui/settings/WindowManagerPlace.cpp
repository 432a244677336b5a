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

    // Half a second at most, for a window manager that has to answer first.
    template <typename Condition>
    bool waitUntil (Condition condition)
    {
        for (int attempt = 0; attempt < 250; ++attempt)
        {
            if (condition())
                return true;

            juce::Thread::sleep (2);
        }

        return condition();
    }

    ::Window parentOf (::Display* display, ::Window window)
    {
        const ScopedXLock lock;
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int numChildren = 0;
        auto* x = juce::X11Symbols::getInstance();

        if (! x->xQueryTree (display, window, &root, &parent, &children, &numChildren))
            return 0;

        if (children != nullptr)
            x->xFree (children);

        return parent;
    }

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

        // A window manager starved of processor time (a machine busy with a
        // render) answers late.
        std::optional<juce::BorderSize<int>> frame;

        if (! waitUntil ([&] { return (frame = announcedFrame (display, window)).has_value(); }))
            return std::nullopt;

        // openbox answers by framing the window for a moment, and puts it
        // back in its first place when it lets it go: a place asked for
        // before that was lost (a new window came up at its first size).
        waitUntil ([&] { return parentOf (display, window) == juce::X11Symbols::getInstance()->xDefaultRootWindow (display); });
        return frame;
    }

    // The window's place and size on the X server, its place relative to
    // its parent.
    std::optional<juce::Rectangle<int>> serverPlace (::Display* display, ::Window window)
    {
        const ScopedXLock lock;
        ::Window root = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;

        if (! juce::X11Symbols::getInstance()->xGetGeometry (display, (::Drawable) window, &root, &x, &y, &width, &height,
                                                             &border, &depth))
            return std::nullopt;

        return juce::Rectangle<int> (x, y, (int) width, (int) height);
    }

    // Asks for the window's frame at the place's position, and its inside
    // with the place's size, and writes the size limits as the framework
    // writes them (these hints replace them until its next write).
    void writePlace (::Display* display, ::Window window, juce::ComponentPeer& peer, juce::Rectangle<int> place)
    {
        const ScopedXLock lock;
        auto* x = juce::X11Symbols::getInstance();
        auto* hints = x->xAllocSizeHints();

        if (hints == nullptr)
            return;

        x->xMoveResizeWindow (display, window, place.getX(), place.getY(), (unsigned int) place.getWidth(),
                              (unsigned int) place.getHeight());

        hints->flags = USPosition | USSize;
        hints->x = place.getX();
        hints->y = place.getY();
        hints->width = place.getWidth();
        hints->height = place.getHeight();

        if (auto* constrainer = peer.getConstrainer(); constrainer != nullptr
                                                       && (peer.getStyleFlags() & juce::ComponentPeer::windowIsResizable) != 0)
        {
            const auto known = peer.getFrameSizeIfPresent();
            const auto frame = known ? *known : juce::BorderSize<int>();
            const auto factor = peer.getPlatformScaleFactor();
            hints->min_width = juce::jmax (1, (int) (factor * constrainer->getMinimumWidth()) - frame.getLeftAndRight());
            hints->max_width = juce::jmax (1, (int) (factor * constrainer->getMaximumWidth()) - frame.getLeftAndRight());
            hints->min_height = juce::jmax (1, (int) (factor * constrainer->getMinimumHeight()) - frame.getTopAndBottom());
            hints->max_height = juce::jmax (1, (int) (factor * constrainer->getMaximumHeight()) - frame.getTopAndBottom());
            hints->flags |= PMinSize | PMaxSize;
        }

        x->xSetWMNormalHints (display, window, hints);
        x->xFree (hints);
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

    const auto framePlace = place.getPosition() - juce::Point<int> (frame.getLeft(), frame.getTop());

    writePlace (display, windowHandle, *peer, juce::Rectangle<int> (framePlace.x, framePlace.y, place.getWidth(), place.getHeight()));

    // The window manager places a window that is not shown as asked, in its
    // own time: shown before that, it would come up where and as large as
    // it stood before. (A window it keeps framed while hidden stands in its
    // frame.)
    waitUntil ([&]
    {
        const auto now = serverPlace (display, windowHandle);
        const bool inFrame = parentOf (display, windowHandle) != x->xDefaultRootWindow (display);
        return now.has_value() && now->getWidth() == place.getWidth() && now->getHeight() == place.getHeight()
            && (inFrame || now->getPosition() == framePlace);
    });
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
