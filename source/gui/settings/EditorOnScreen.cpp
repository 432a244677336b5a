// The framework's X11 declarations (its display and its table of Xlib
// functions) come with its GUI header only when asked for before it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "EditorOnScreen.h"

std::optional<bool> EditorOnScreen::isShown (const juce::Component& insideEditor)
{
    const auto* top = insideEditor.getTopLevelComponent();
    const auto* peer = top != nullptr ? top->getPeer() : nullptr;

    if (peer == nullptr)
        return std::nullopt;

   #if JUCE_LINUX || JUCE_BSD
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());

    if (display == nullptr || window == 0)
        return std::nullopt;

    // Viewable means mapped with every ancestor mapped: the host's window
    // included, whoever created it.
    XWindowAttributes attributes {};
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // A window the host destroyed, with ours inside, before closing the
    // editor is not shown; its error is kept from the host
    // (XErrorsKeptFromHost).
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
        return false;

    return attributes.map_state == IsViewable;
   #else
    return top->isShowing();
   #endif
}
