// The framework's X11 declarations (its display and its table of Xlib
// functions) come with its GUI header only when asked for before it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "QueuedXEvents.h"

bool QueuedXEvents::handOver (const juce::Component& onDesktop)
{
   #if JUCE_LINUX || JUCE_BSD
    const auto* top = onDesktop.getTopLevelComponent();
    const auto* peer = top != nullptr ? top->getPeer() : nullptr;
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // Reads what the connection has without waiting for more; what it reads
    // waits in the queue too.
    if (x->xPending (display) == 0)
        return false;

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
    return true;
   #else
    juce::ignoreUnused (onDesktop);
    return false;
   #endif
}
