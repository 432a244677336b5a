// A sync partner's change reaching an instance whose window is open, with
// its settings inside it and floating: the window shows the group's value
// and must not push its own older one back into the group.

#include "PluginChecks.h"
#include "PluginStateChunk.h"
#include "XWindowProbe.h"

#include <iostream>
#include <memory>

// Xlib last: its macros collide with names in the framework's headers.
#include <X11/Xlib.h>

bool PluginChecks::checkSyncPartnerWithWindowOpen (juce::AudioPluginInstance& other)
{
    std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (! expect (plugin.hasEditor(), "the plug-in has an editor") || ! expect (display != nullptr, "a display to look at")
        || ! expect (PluginStateChunk::isCarriedBy (format), "the format carries the plug-in's state"))
        return false;

    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    auto& a = plugin;
    auto& b = other;

    for (auto* instance : { &a, &b })
    {
        instance->prepareToPlay (sampleRate, blockSize);
        findParameter (*instance, "Sync group")->setValueNotifyingHost (1.0f / 32.0f);
    }

    pumpMessages (400);


    for (const auto& c : settingsPlaces)
    {
        const juce::String name (c.name);
        const auto floating = [&c] (juce::XmlElement& xml)
        { xml.setAttribute ("showFloatingSettingsWindow", c.floating ? 1 : 0); };

        if (! expect (editState (a, floating), name + ": the state chunk holds the plug-in's state"))
            return false;

        pumpMessages (400);

        auto window = openEditorWindow (a);

        if (! expect (waitUntil ([&] { return shownEditorWindow (display.get(), *window) != 0; }), name + ": the editor shows"))
            return false;

        pumpMessages (500);

        // A value of the host's between the target's 0.1 LU steps as well:
        // the group carries the target in LUFS, so the members agree on the
        // target they use, not on the host's normalised value.
        for (const float target : { 0.8f, 0.7123457f })
        {
            const auto what = name + ", B's target to " + juce::String (target);
            auto* targetOfB = findParameter (b, "Adjustment target");
            targetOfB->setValueNotifyingHost (target);
            const auto expected = targetOfB->getCurrentValueAsText();
            const auto textOf = [&] (juce::AudioPluginInstance& instance)
            { return findParameter (instance, "Adjustment target")->getCurrentValueAsText(); };

            const bool tookOver = waitUntil ([&] { return textOf (a) == expected; }, 10000);
            expect (tookOver, what + ": A takes over " + expected + (tookOver ? "" : " (A holds " + textOf (a) + ")"));

            // Long enough for the window's and the group's timers to have
            // pushed an older value back many times over.
            juce::StringArray seen;

            for (int tick = 0; tick < 20; ++tick)
            {
                pumpMessages (50);
                seen.addIfNotAlreadyThere (textOf (a) + " / " + textOf (b));
            }

            expect (seen.size() == 1 && textOf (a) == expected && textOf (b) == expected,
                    what + ": both keep it (A / B over a second: " + seen.joinIntoString (", ") + ")");
        }

        window.reset();
        pumpMessages (400);
    }

    return allPassed;
}
