// The floating settings window beside the plug-in window in this host's own
// desktop window: a host that closes a plug-in window by hiding its own
// (Ardour, for VST2 and VST3) leaves the editor alive inside, one that
// deletes the editor (Ardour, for LV2) makes a new one next time, and either
// way the settings must go and come back with it, where they were; when the
// editor goes for good, they go too. What the user sees is read from the X
// server.

#include "PluginChecks.h"
#include "PluginStateChunk.h"
#include "Watchdog.h"
#include "XWindowProbe.h"

#include <functional>
#include <iostream>
#include <memory>

// Xlib last: its macros collide with names in the framework's headers.
#include <X11/Xlib.h>

namespace
{
    const char* const floatingWindowTitle = "Settings and Presets";

    // How long the host takes from making the editor to showing it: a few of
    // the floating window's ticks.
    constexpr int hostDelayMilliseconds = 350;

    juce::Rectangle<int> floatingWindowBounds (Display* display)
    {
        const auto window = XWindowProbe::findViewableWindowNamed (display, floatingWindowTitle);
        return window != 0 ? XWindowProbe::screenBoundsOf (display, window) : juce::Rectangle<int>();
    }
}

bool PluginChecks::checkFloatingSettingsFollowEditor()
{
    // Fifteen rounds of waits of up to 30 s each: a hang ends with the
    // stacks of every thread in the log well before the test's own timeout.
    const Watchdog watchdog (240, "the floating window check");
    std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (! expect (plugin.hasEditor(), "the plug-in has an editor") || ! expect (display != nullptr, "a display to look at")
        || ! expect (PluginStateChunk::isCarriedBy (format), "the format carries the plug-in's state"))
        return false;

    // Without a window manager (a bare Xvfb) the framework's question for a
    // window's manager state is answered with an error, which would end a
    // process that has no X error handler of its own.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    // The settings floating, as a saved session brings them back.
    const auto floating = [] (juce::XmlElement& xml)
    {
        xml.setAttribute ("showFloatingSettingsWindow", 1);
        // A place of its own, not one another run left in the settings file.
        xml.setAttribute ("floatingSettingsWindowState", "451 182 380 700");
    };

    if (! expect (editState (plugin, floating), "the state chunk holds the plug-in's state"))
        return false;

    pumpMessages (100);

    auto window = openEditorWindow (plugin);

    const auto shows = [&] { return XWindowProbe::findViewableWindowNamed (display.get(), floatingWindowTitle) != 0; };

    if (! expect (waitUntil (shows), "the settings float in a window of their own"))
        return false;

    // Where the floating window is, once it stays put for longer than the
    // window's own 100 ms tick, which may still resize it for its frame.
    const auto settledPlace = [&] (double stableMilliseconds)
    {
        juce::Rectangle<int> place;
        auto since = juce::Time::getMillisecondCounterHiRes();
        waitUntil ([&]
        {
            const auto now = floatingWindowBounds (display.get());
            const auto time = juce::Time::getMillisecondCounterHiRes();

            if (now != place)
            {
                place = now;
                since = time;
            }

            return ! place.isEmpty() && time - since >= stableMilliseconds;
        });
        return place;
    };

    const auto placed = settledPlace (300.0);

    struct Way
    {
        const char* name;
        std::function<void()> close, open;
    };

    // Ardour hides its window for a VST2 or VST3 and deletes the editor for
    // an LV2; a host may also make the editor some time before it shows it
    // (the floating window then comes, goes until the editor shows, and
    // comes back). The window is closed again as soon as it is back: a
    // place the window manager has not settled yet must not be the one kept.
    const Way ways[] = {
        { "the host hides its window", [&] { window->setVisible (false); }, [&] { window->setVisible (true); } },
        { "the host deletes the editor and makes a new one", [&] { window->clearContentComponent(); },
          [&] { window->setContentOwned (plugin.createEditorIfNeeded(), true); } },
        { "the host makes a new editor and shows it later",
          [&]
          {
              window->setVisible (false);
              window->clearContentComponent();
          },
          [&]
          {
              window->setContentOwned (plugin.createEditorIfNeeded(), true);
              pumpMessages (hostDelayMilliseconds);
              window->setVisible (true);
          } },
    };

    for (const auto& way : ways)
    {
        for (int round = 1; round <= 5; ++round)
        {
            const auto what = juce::String (way.name) + ", round " + juce::String (round) + ": ";
            way.close();

            if (! expect (waitUntil ([&] { return ! shows(); }), what + "the floating settings go"))
                return false;

            way.open();

            if (! expect (waitUntil (shows), what + "the floating settings come back"))
                return false;

            waitUntil ([&] { return floatingWindowBounds (display.get()) == placed; }, 5000);
            const auto back = settledPlace (300.0);

            if (! expect (back == placed, what + "the floating settings come back where they were"))
            {
                std::cout << "they were at " << placed.toString() << ", they are at " << back.toString() << std::endl;
                return false;
            }
        }
    }

    window.reset();
    expect (waitUntil ([&] { return ! shows(); }), "the floating settings go with the editor");
    return allPassed;
}
