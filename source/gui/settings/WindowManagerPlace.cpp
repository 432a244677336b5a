// The framework's X11 declarations (its display and its table of Xlib
// functions) come with its GUI header only when asked for before it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "WindowManagerPlace.h"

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
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* hints = x->xAllocSizeHints();

    if (hints == nullptr)
        return;

    // A window manager puts a new window's frame where the window stands,
    // which leaves its inside a frame lower and to the right (the framework
    // allows for the frame only as it moves a window). A window shown again
    // stands where its inside was if the window manager left it there, or
    // the user moved it while it was hidden: it is put where its frame is to
    // go, once the frame is known, and needs no correction after it appears.
    const auto knownFrame = peer->getFrameSizeIfPresent();
    const auto frame = knownFrame ? knownFrame->multipliedBy (peer->getPlatformScaleFactor()) : juce::BorderSize<int>();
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
