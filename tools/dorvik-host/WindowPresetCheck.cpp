// The preset workflow through the real plug-in window: the host shows the
// editor, the user opens the settings panel by its handle and picks the
// next factory preset in its list, and the host reads the chosen preset's
// settings back from the VST2 chunk. The clicks and keys are real X input
// (the XTest extension), so the plug-in sees what a user's would be.

#include "PluginChecks.h"

#include <dlfcn.h>

namespace
{
    // The few calls of Xlib and XTest the check needs, looked up at run time
    // so that the host builds where the XTest library is missing.
    class FakeInput
    {
    public:
        FakeInput()
        {
            x11 = ::dlopen ("libX11.so.6", RTLD_LAZY);
            xtst = ::dlopen ("libXtst.so.6", RTLD_LAZY);

            if (x11 == nullptr || xtst == nullptr)
                return;

            openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
            closeDisplay = reinterpret_cast<DisplayCall> (::dlsym (x11, "XCloseDisplay"));
            flush = reinterpret_cast<DisplayCall> (::dlsym (x11, "XFlush"));
            keysymToKeycode = reinterpret_cast<KeysymToKeycode> (::dlsym (x11, "XKeysymToKeycode"));
            motion = reinterpret_cast<Motion> (::dlsym (xtst, "XTestFakeMotionEvent"));
            button = reinterpret_cast<ButtonOrKey> (::dlsym (xtst, "XTestFakeButtonEvent"));
            key = reinterpret_cast<ButtonOrKey> (::dlsym (xtst, "XTestFakeKeyEvent"));

            // Without a window manager (a bare Xvfb) the framework's question
            // for a window's manager state is answered with an error, which
            // would end a process that has no X error handler of its own.
            using ErrorHandler = int (*) (void*, void*);

            if (auto setErrorHandler = reinterpret_cast<ErrorHandler (*) (ErrorHandler)> (::dlsym (x11, "XSetErrorHandler")))
                setErrorHandler ([] (void*, void*) { return 0; });

            if (openDisplay && closeDisplay && flush && keysymToKeycode && motion && button && key)
                display = openDisplay (nullptr);
        }

        ~FakeInput()
        {
            if (display != nullptr)
                closeDisplay (display);
        }

        bool isReady() const { return display != nullptr; }

        void click (juce::Point<int> screenPosition)
        {
            motion (display, -1, screenPosition.x, screenPosition.y, 0);
            button (display, 1, 1, 0);
            button (display, 1, 0, 0);
            flush (display);
        }

        void press (unsigned long keysym)
        {
            const auto code = (unsigned int) keysymToKeycode (display, keysym);
            key (display, code, 1, 0);
            key (display, code, 0, 0);
            flush (display);
        }

        static constexpr unsigned long downKey = 0xff54;
        static constexpr unsigned long returnKey = 0xff0d;

    private:
        using OpenDisplay = void* (*) (const char*);
        using DisplayCall = int (*) (void*);
        using KeysymToKeycode = unsigned char (*) (void*, unsigned long);
        using Motion = int (*) (void*, int, int, int, unsigned long);
        using ButtonOrKey = int (*) (void*, unsigned int, int, unsigned long);

        void* x11 = nullptr;
        void* xtst = nullptr;
        void* display = nullptr;
        OpenDisplay openDisplay = nullptr;
        DisplayCall closeDisplay = nullptr;
        DisplayCall flush = nullptr;
        KeysymToKeycode keysymToKeycode = nullptr;
        Motion motion = nullptr;
        ButtonOrKey button = nullptr;
        ButtonOrKey key = nullptr;
    };
}

bool PluginChecks::checkPresetFromWindow()
{
    FakeInput input;

    if (! expect (plugin.hasEditor(), "the plug-in has an editor") || ! expect (input.isReady(), "X input can be faked"))
        return false;

    auto window = std::make_unique<juce::DocumentWindow> ("Dorvik 2", juce::Colours::black,
                                                         juce::DocumentWindow::closeButton, true);
    window->setUsingNativeTitleBar (true);
    window->setContentOwned (plugin.createEditorIfNeeded(), true);
    window->setTopLeftPosition (40, 40);
    window->setVisible (true);
    pumpMessages (500);

    auto* editor = window->getContentComponent();

    if (! expect (editor != nullptr, "the editor opens"))
        return false;

    const auto before = stateOf (plugin);
    const auto origin = editor->getScreenPosition();

    // The panel's handle sits at the left edge, 50 pixels down; the list of
    // presets is the first row of the slid-out panel.
    input.click (origin + juce::Point<int> (10, 62));
    pumpMessages (800);
    input.click (origin + juce::Point<int> (150, 92));
    pumpMessages (500);
    input.press (FakeInput::downKey);
    pumpMessages (200);
    input.press (FakeInput::returnKey);
    pumpMessages (500);

    const auto after = stateOf (plugin);
    window.reset();
    pumpMessages (50);

    if (! expect (before != nullptr && after != nullptr, "the chunk holds the state before and after"))
        return false;

    print ("preset list: from integrated target " + before->getStringAttribute ("integratedTarget") + ", scale from "
           + before->getStringAttribute ("loudnessBarMinValue") + " to integrated target "
           + after->getStringAttribute ("integratedTarget") + ", scale from " + after->getStringAttribute ("loudnessBarMinValue"));
    expect (before->getDoubleAttribute ("integratedTarget") == -16.0, "the instance starts with the streaming preset");
    expect (after->getDoubleAttribute ("integratedTarget") == -24.0 && after->getIntAttribute ("loudnessBarMinValue") == -60,
            "the preset after it in the window's list (\"AES AGOTTVS TD1006 US\") is in the chunk");
    return allPassed;
}
