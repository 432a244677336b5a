// Opening and closing the plug-in window changes nothing a host saves, so
// the host must hear nothing of it: Ardour marks its session as modified on
// every state change a plug-in reports (a VST3's setDirty or
// restartComponent, a VST2's audioMasterUpdateDisplay) and on every
// parameter the plug-in sets (performEdit, audioMasterAutomate). The
// framework's hosting turns each of those into a call of the instance's
// listeners, which this check counts, gestures included (a host may start
// touching its automation on one).

#include "PluginChecks.h"
#include "PluginStateChunk.h"
#include "XWindowProbe.h"

#include <memory>

// Xlib last: its macros collide with names in the framework's headers.
#include <X11/Xlib.h>

namespace
{
    class HostNotifications : public juce::AudioProcessorListener
    {
    public:
        explicit HostNotifications (juce::AudioPluginInstance& instance) : plugin (instance) { plugin.addListener (this); }
        ~HostNotifications() override { plugin.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            heard.add ("parameter " + plugin.getParameters()[index]->getName (64) + " set to " + juce::String (value));
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            heard.add ("gesture on " + plugin.getParameters()[index]->getName (64) + " begun");
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            heard.add ("gesture on " + plugin.getParameters()[index]->getName (64) + " ended");
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            heard.add (juce::String ("change of the")
                       + (details.nonParameterStateChanged ? " state" : "")
                       + (details.parameterInfoChanged ? " parameter info" : "")
                       + (details.programChanged ? " program" : "")
                       + (details.latencyChanged ? " latency" : ""));
        }

        // What came since the last call.
        juce::StringArray take() { return std::exchange (heard, {}); }

    private:
        juce::AudioPluginInstance& plugin;
        juce::StringArray heard; // message thread
    };

    // The editor's and the processor's timers tick at 20 Hz: anything the
    // window tells the host when it opens or closes comes within a few ticks.
    constexpr int ticksToListen = 20;
    constexpr int tickMilliseconds = 50;
}

bool PluginChecks::checkWindowLeavesStateAlone()
{
    std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (! expect (plugin.hasEditor(), "the plug-in has an editor") || ! expect (display != nullptr, "a display to look at")
        || ! expect (PluginStateChunk::isCarriedBy (format), "the format carries the plug-in's state"))
        return false;

    // Without a window manager the framework asks for properties that only
    // a window manager creates; a host lives with the errors.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });


    HostNotifications notifications (plugin);

    const auto listen = [&] (const juce::String& what)
    {
        pumpMessages (ticksToListen * tickMilliseconds);
        const auto heard = notifications.take();
        expect (heard.isEmpty(), what + " tells the host nothing" + (heard.isEmpty() ? "" : " (" + heard.joinIntoString (", ") + ")"));
    };

    for (const auto& c : settingsPlaces)
    {
        const juce::String name (c.name);

        // The state as a saved session brings it back.
        const auto floating = [&c] (juce::XmlElement& xml)
        { xml.setAttribute ("showFloatingSettingsWindow", c.floating ? 1 : 0); };

        if (! expect (editState (plugin, floating), name + ": the state chunk holds the plug-in's state"))
            return false;

        // What a host's automation leaves: values between the steps the
        // plug-in's own controls take.
        findParameter ("Adjustment gain")->setValueNotifyingHost (0.5123457f);
        findParameter ("Adjustment target")->setValueNotifyingHost (0.7123457f);
        pumpMessages (ticksToListen * tickMilliseconds);
        notifications.take();

        for (int round = 1; round <= 2; ++round)
        {
            const auto what = name + ", round " + juce::String (round) + ": ";
            auto window = openEditorWindow (plugin);
            auto* content = window->getContentComponent();
            XWindowProbe::XWindow editorWindow = 0;

            if (! expect (waitUntil ([&] { return (editorWindow = shownEditorWindow (display.get(), *window)) != 0; }),
                          what + "the editor shows"))
                return false;

            listen (what + "opening the window");

            // A host that lays its own window out gives the editor the room
            // it has (Ardour's VST3 window, its toolbar wider than the
            // editor): a size the user never chose.
            XResizeWindow (display.get(), editorWindow, (unsigned int) content->getWidth() + 37,
                           (unsigned int) content->getHeight() + 23);
            XSync (display.get(), False);
            listen (what + "a size the host imposes");
            window.reset();
            listen (what + "closing the window");
        }
    }

    return allPassed;
}
