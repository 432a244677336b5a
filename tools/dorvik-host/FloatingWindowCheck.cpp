// The floating settings window beside the plug-in window in this host's own
// desktop window: a host that closes a plug-in window by hiding its own
// (Ardour, for VST2 and VST3) leaves the editor alive inside, and the
// settings must go and come back with it, where they were; when the editor
// goes, they go too. What the user sees is read from the X server.

#include "PluginChecks.h"
#include "PluginStateChunk.h"
#include "XWindowProbe.h"

#include <iostream>
#include <memory>

// Xlib last: its macros collide with names in the framework's headers.
#include <X11/Xlib.h>

namespace
{
    const char* const floatingWindowTitle = "Settings and Presets";

    juce::Rectangle<int> floatingWindowBounds (Display* display)
    {
        const auto window = XWindowProbe::findViewableWindowNamed (display, floatingWindowTitle);
        return window != 0 ? XWindowProbe::screenBoundsOf (display, window) : juce::Rectangle<int>();
    }
}

bool PluginChecks::checkFloatingSettingsFollowEditor()
{
    std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (! expect (plugin.hasEditor(), "the plug-in has an editor") || ! expect (display != nullptr, "a display to look at")
        || ! expect (PluginStateChunk::isCarriedBy (format), "the format carries the plug-in's state"))
        return false;

    // Without a window manager (a bare Xvfb) the framework's question for a
    // window's manager state is answered with an error, which would end a
    // process that has no X error handler of its own.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    // The settings floating, as a saved session brings them back.
    auto state = PluginStateChunk::read (plugin, format);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

    if (! expect (xml != nullptr, "the state chunk holds the plug-in's state"))
        return false;

    xml->setAttribute ("showFloatingSettingsWindow", 1);
    juce::MemoryBlock floating;
    juce::AudioProcessor::copyXmlToBinary (*xml, floating);
    PluginStateChunk::write (plugin, format, floating);
    pumpMessages (100);

    auto window = std::make_unique<juce::DocumentWindow> ("Dorvik 2", juce::Colours::black,
                                                         juce::DocumentWindow::closeButton, true);
    window->setUsingNativeTitleBar (true);
    window->setContentOwned (plugin.createEditorIfNeeded(), true);
    window->setTopLeftPosition (40, 40);
    window->setVisible (true);

    const auto shows = [&] { return XWindowProbe::findViewableWindowNamed (display.get(), floatingWindowTitle) != 0; };

    if (! expect (waitUntil (shows), "the settings float in a window of their own"))
        return false;

    // Where the floating window is, once it stays put.
    juce::Rectangle<int> placed;
    waitUntil ([&]
    {
        const auto now = floatingWindowBounds (display.get());
        const bool settled = ! now.isEmpty() && now == placed;
        placed = now;
        return settled;
    });

    window->setVisible (false);
    expect (waitUntil ([&] { return ! shows(); }), "the floating settings go when the host hides the editor's window");

    window->setVisible (true);
    const bool back = waitUntil ([&] { return shows() && floatingWindowBounds (display.get()) == placed; });

    if (! expect (back, "the floating settings come back where they were"))
        std::cout << "they were at " << placed.toString() << ", they are at "
                  << floatingWindowBounds (display.get()).toString() << std::endl;

    window.reset();
    expect (waitUntil ([&] { return ! shows(); }), "the floating settings go with the editor");
    return allPassed;
}
