#pragma once

#include "XWindowProbe.h"

// Real X input for the window checks, through the XTest extension, so the
// plug-in sees what a user's clicks and keys would be. The few calls of Xlib
// and XTest needed are looked up at run time, so that the host builds where
// the XTest library is missing. Sets an X error handler that ignores errors:
// without a window manager (a bare Xvfb) the framework's question for a
// window's manager state is answered with an error, which would end a
// process that has no handler of its own.
//
// One thread at a time.
class FakeInput
{
public:
    FakeInput();
    ~FakeInput();

    bool isReady() const { return display != nullptr; }
    XWindowProbe::XDisplay* getDisplay() const { return static_cast<XWindowProbe::XDisplay*> (display); }

    // A click of the left button at a point of the screen.
    void click (juce::Point<int> screenPosition);

    // A key pressed and released, by its keysym, with Ctrl held or not.
    void press (unsigned long keysym, bool withControl = false);

    static constexpr unsigned long downKey = 0xff54;
    static constexpr unsigned long returnKey = 0xff0d;
    static constexpr unsigned long spaceKey = 0x20;
    static constexpr unsigned long controlKey = 0xffe3;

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
