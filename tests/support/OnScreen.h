#pragma once

// Puts a test's top-level component on the screen, as the user's window is:
// only a component on the screen may take the keyboard focus, which a text
// field takes whenever it is edited.

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace OnScreen
{
    // A plug-in leaves X errors to its host, and the test display runs no
    // window manager: the framework asks for the window manager's state of
    // every window it puts on the screen, which the bare display answers
    // with an error that would end the process.
    inline void ignoreXErrors()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto* library = ::dlopen ("libX11.so.6", RTLD_LAZY))
            if (auto setHandler = reinterpret_cast<SetHandler> (::dlsym (library, "XSetErrorHandler")))
                setHandler ([] (void*, void*) { return 0; });
    }

    inline void show (juce::Component& topLevel)
    {
        ignoreXErrors();
        topLevel.addToDesktop (0);
        topLevel.setVisible (true);
    }
}
