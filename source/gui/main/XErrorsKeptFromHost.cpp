// The framework's X11 declarations (its display and its table of Xlib
// functions) come with its GUI header only when asked for before it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "XErrorsKeptFromHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <atomic>
 #include <dlfcn.h>

namespace
{
    // Read by the handler, which Xlib calls on whatever thread reads the
    // error, with that connection locked: no Xlib call may be made there.
    std::atomic<::Display*> frameworkDisplay { nullptr };
    std::atomic<XErrorHandler> previousHandler { nullptr };

    // Whether the handler is somewhere in the process's chain of handlers;
    // once in, it stays at most once.
    bool installed = false; // message thread

    int keepFrameworkErrors (::Display* display, XErrorEvent* event)
    {
        if (display != nullptr && display == frameworkDisplay.load())
            return 0;

        if (auto* previous = previousHandler.load())
            return previous (display, event);

        return 0;
    }

    // A handler installed after ours may call ours for its own errors at any
    // time later: the code must stay loaded for as long as the process runs.
    void keepThisModuleLoaded()
    {
        Dl_info info {};

        if (::dladdr (reinterpret_cast<void*> (&keepFrameworkErrors), &info) != 0 && info.dli_fname != nullptr)
            ::dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }

    // Deleted with the framework's other singletons, before its display
    // closes (they go in the reverse order of their making, and this one is
    // made after the display).
    class Guard : public juce::DeletedAtShutdown
    {
    public:
        explicit Guard (::Display* display)
        {
            frameworkDisplay = display;

            if (! installed)
            {
                previousHandler = juce::X11Symbols::getInstance()->xSetErrorHandler (keepFrameworkErrors);
                installed = true;
            }
        }

        ~Guard() override
        {
            auto* x = juce::X11Symbols::getInstance();

            // The errors of the requests made so far arrive now, while they
            // are still ours to swallow.
            if (auto* display = frameworkDisplay.load())
            {
                const juce::XWindowSystemUtilities::ScopedXLock lock;
                x->xSync (display, False);
            }

            // Another handler installed after ours may chain to it: then ours
            // stays, handing every error on, since the display's address may
            // come back as another connection.
            const auto current = x->xSetErrorHandler (previousHandler.load());

            if (current == keepFrameworkErrors)
            {
                installed = false;
            }
            else
            {
                x->xSetErrorHandler (current);
                keepThisModuleLoaded();
            }

            frameworkDisplay = nullptr;
            instance = nullptr;
        }

        static inline Guard* instance = nullptr;
    };
}

void XErrorsKeptFromHost::keepWhileFrameworkDisplayIsOpen()
{
    if (juce::JUCEApplicationBase::isStandaloneApp() || Guard::instance != nullptr)
        return;

    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
        Guard::instance = new Guard (display);
}

#else

void XErrorsKeptFromHost::keepWhileFrameworkDisplayIsOpen() {}

#endif
