/*
 * Loads Xlib and XTest at run time and opens the default display only when every needed call was
 * found, so a set display means all pointers are usable. click and press drive the pointer and
 * keys through it and need isReady() first.
 */
#include "FakeInput.h"

#include <dlfcn.h>

FakeInput::FakeInput()
{
    x11 = ::dlopen ("libX11.so.6", RTLD_LAZY);
    xtst = ::dlopen ("libXtst.so.6", RTLD_LAZY);

    // If either library is missing, every pointer and the display stay null, so isReady() reports
    // false.
    if (x11 == nullptr || xtst == nullptr)
        return;

    openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
    closeDisplay = reinterpret_cast<DisplayCall> (::dlsym (x11, "XCloseDisplay"));
    flush = reinterpret_cast<DisplayCall> (::dlsym (x11, "XFlush"));
    keysymToKeycode = reinterpret_cast<KeysymToKeycode> (::dlsym (x11, "XKeysymToKeycode"));
    motion = reinterpret_cast<Motion> (::dlsym (xtst, "XTestFakeMotionEvent"));
    button = reinterpret_cast<ButtonOrKey> (::dlsym (xtst, "XTestFakeButtonEvent"));
    key = reinterpret_cast<ButtonOrKey> (::dlsym (xtst, "XTestFakeKeyEvent"));

    using ErrorHandler = int (*) (void*, void*);

    // Installed before the display opens, so X errors during the checks are ignored instead of
    // ending the process.
    if (auto setErrorHandler = reinterpret_cast<ErrorHandler (*) (ErrorHandler)> (::dlsym (x11, "XSetErrorHandler")))
        setErrorHandler ([] (void*, void*) { return 0; });

    if (openDisplay && closeDisplay && flush && keysymToKeycode && motion && button && key)
        display = openDisplay (nullptr);
}

FakeInput::~FakeInput()
{
    if (display != nullptr)
        closeDisplay (display);
}

void FakeInput::click (juce::Point<int> screenPosition)
{
    // Screen -1 means the pointer's current screen, and delay 0 sends at once; button 1 then goes
    // down and up.
    motion (display, -1, screenPosition.x, screenPosition.y, 0);
    button (display, 1, 1, 0);
    button (display, 1, 0, 0);
    flush (display);
}

void FakeInput::press (unsigned long keysym, bool withControl)
{
    const auto control = (unsigned int) keysymToKeycode (display, controlKey);
    const auto code = (unsigned int) keysymToKeycode (display, keysym);

    // Ctrl goes down before the key and up after it, so the plug-in sees Ctrl+key.
    if (withControl)
        key (display, control, 1, 0);

    key (display, code, 1, 0);
    key (display, code, 0, 0);

    if (withControl)
        key (display, control, 0, 0);

    // Without a flush the fake events could wait in Xlib's output queue.
    flush (display);
}
