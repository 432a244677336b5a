#pragma once

#include <juce_core/juce_core.h>

// What a Linux VST2 host such as Ardour does with threads of its own, on the
// real binary: one thread of the host owns the plug-in windows (it creates
// the X window the editor goes into, opens, hides and closes it and sends
// the idle request, the only time a Linux VST2 runs its messages while its
// editor is open, every few milliseconds), and the host's GUI thread creates
// and deletes the instance. The binary is opened with dlopen and its effect
// is called directly, so nothing of the framework's hosting stands between
// the host's threads and the plug-in. A watchdog turns a hang into a
// failure with every thread's stack. Needs a display (e.g. Xvfb).
class Vst2HostThreadChecks
{
public:
    explicit Vst2HostThreadChecks (const juce::File& vst2Binary);

    // Every order of teardown that hosts use, on a fresh instance each: the
    // editor still open when the host stops idling it, the editor just
    // closed by the window thread, the editor closed by the GUI thread while
    // the window thread still idles it; with the settings docked and
    // floating; alone and beside a second instance whose editor the window
    // thread keeps idling. Closing must return, and take the plug-in's
    // windows with it. With namePart, only the orders whose name contains it
    // (to look at one). Prints one line per finding; true when all passed.
    bool checkTeardown (const juce::String& namePart = {});

    // The host hides its window with the editor inside, as Ardour's close
    // button does, and shows it again: the floating settings go with it and
    // come back where they were.
    bool checkHiddenHostWindow();

    // The host destroys its window with the editor inside before it closes
    // the editor, with the settings docked and floating, and handles X errors
    // as a GTK host does (any error it did not expect ends the process): the
    // editor and the instance close and the host lives.
    bool checkHostWindowDestroyedFirst();

    // The host's top-level window keeps the X keyboard focus on a window of
    // its own, as a GTK host's does: a click into the target field and
    // typing set the target, Return gives the keyboard back, and a space
    // pressed over the editor reaches the host.
    bool checkKeysInHostWindow();

private:
    bool run (bool teardown, const juce::String& namePart);

    juce::File binary;
};
