// The framework's X11 declarations (its display and its table of Xlib
// functions) come with its GUI header only when asked for before it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "QueuedXEvents.h"

void QueuedXEvents::handOver (const juce::Component& onDesktop)
{
   #if JUCE_LINUX || JUCE_BSD
    const auto* top = onDesktop.getTopLevelComponent();
    const auto* peer = top != nullptr ? top->getPeer() : nullptr;
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr)
        return;

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // Counts what is queued already, without reading the connection.
    if (x->xEventsQueued (display, QueuedAlready) == 0)
        return;

    // A client message of a type nobody knows, which the framework passes
    // over once it has woken up for it.
    static const auto wake = x->xInternAtom (display, "_DORVIK_WAKE", False);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
    event.xclient.message_type = wake;
    event.xclient.format = 32;
    x->xSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    x->xFlush (display);
   #else
    juce::ignoreUnused (onDesktop);
   #endif
}
