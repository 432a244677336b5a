#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Whether the host shows the window that holds a component. A host that
// "closes" a plug-in window often only hides its own window, with the
// editor still inside (Ardour does, for VST2 and VST3): the editor lives on
// and the framework tells it nothing, since its own window is still mapped,
// only no longer viewable below the host's. On X11 the server knows, so
// this asks it; elsewhere the framework's own notion of showing stands in.
// Message thread.
class EditorOnScreen
{
public:
    // Nothing while the component is in no window on the desktop (an editor
    // not yet given to the host, or one drawn off-screen).
    static std::optional<bool> isShown (const juce::Component& insideEditor);
};
