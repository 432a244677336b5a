// The adjustment section of the plug-in window, used the way a user does:
// real X button events on the plug-in's own window, the results read back
// through the plug-in interface only (parameters and audio).

#include "PluginChecks.h"
#include "XWindowProbe.h"

#include <X11/Xlib.h>

#include <cmath>
#include <memory>

namespace
{
    struct DisplayCloser
    {
        void operator() (Display* display) const { XCloseDisplay (display); }
    };

    void sendButton (Display* display, Window window, int x, int y, bool press)
    {
        Window child = 0;
        int rootX = 0, rootY = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);

        XEvent event {};
        event.xbutton.type = press ? ButtonPress : ButtonRelease;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow (display);
        event.xbutton.subwindow = None;
        event.xbutton.time = CurrentTime;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.x_root = rootX;
        event.xbutton.y_root = rootY;
        event.xbutton.state = press ? 0 : Button1Mask;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        XSendEvent (display, window, True, press ? ButtonPressMask : ButtonReleaseMask, &event);
        XFlush (display);
    }

    void sendMotion (Display* display, Window window, int x, int y)
    {
        XEvent event {};
        event.xmotion.type = MotionNotify;
        event.xmotion.display = display;
        event.xmotion.window = window;
        event.xmotion.root = DefaultRootWindow (display);
        event.xmotion.time = CurrentTime;
        event.xmotion.x = x;
        event.xmotion.y = y;
        event.xmotion.same_screen = True;
        XSendEvent (display, window, True, PointerMotionMask, &event);
        XFlush (display);
    }

    double rms (const juce::AudioBuffer<float>& buffer)
    {
        double sum = 0.0;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                sum += (double) buffer.getSample (ch, i) * (double) buffer.getSample (ch, i);

        return std::sqrt (sum / (buffer.getNumChannels() * buffer.getNumSamples()));
    }
}

void PluginChecks::createWindowManagerAtoms()
{
    // Xvfb forgets its atoms when its last client disconnects: this
    // connection stays open until the process ends.
    static std::unique_ptr<Display, DisplayCloser> display (XOpenDisplay (nullptr));

    if (display == nullptr)
        return;

    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_STATE_FULLSCREEN",
                              "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
                              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_PID", "_NET_WM_ICON",
                              "_NET_WM_NAME", "UTF8_STRING", "_XEMBED", "_XEMBED_INFO", "XdndAware" })
        XInternAtom (display.get(), name, False);

    XSync (display.get(), False);
}

bool PluginChecks::checkAdjustToFromWindow()
{
    std::unique_ptr<Display, DisplayCloser> display (XOpenDisplay (nullptr));

    if (! expect (display != nullptr, "a display to click on"))
        return false;

    // The framework's host window clears the plug-in's area when it paints;
    // when the window closes soon after it opened, such a request can reach
    // the server after the plug-in has destroyed its window. A host lives
    // with that BadWindow; Xlib's own handler would end the process.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    // A 1 kHz sine of peak 0.1 on both channels reads -20 LUFS; the target
    // is -26 LUFS.
    setParameter ("Adjustment target", (-26.0f + 60.0f) / 60.0f);
    plugin.setPlayHead (&playHead);
    plugin.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> tone (2, blockSize);
    int phase = 0;
    const auto nextTone = [&]
    {
        for (int i = 0; i < blockSize; ++i, ++phase)
            for (int ch = 0; ch < 2; ++ch)
                tone.setSample (ch, i, (float) (0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * phase / sampleRate)));
        return tone;
    };

    for (int block = 0; block < (int) (8.0 * sampleRate / blockSize); ++block)
        process (nextTone());

    // The editor is a window of its own on the desktop, as hosts show it.
    std::unique_ptr<juce::Component> window (plugin.createEditorIfNeeded());

    if (! expect (window != nullptr, "the editor opens"))
        return false;

    window->addToDesktop (0);
    window->setVisible (true);

    // The plug-in's window inside the host's: events sent before the plug-in
    // has mapped it would go to the host's window of the same size instead.
    const auto* peer = window->getPeer();
    const auto hostWindow = peer != nullptr ? (Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    Window pluginWindow = 0;

    if (! expect (hostWindow != 0
                      && waitUntil ([&]
                                    {
                                        pluginWindow = XWindowProbe::findViewableWindowOfSize (
                                            display.get(), hostWindow, window->getWidth(), window->getHeight());
                                        return pluginWindow != 0;
                                    }),
                  "the plug-in's window is shown inside the host's"))
    {
        print (XWindowProbe::describeWindows (display.get(), DefaultRootWindow (display.get())));
        return false;
    }

    // "adjust to" in the section at the right: section x 773, button
    // (11, 4, 72, 24) inside it. The plug-in takes the events in the order
    // sent, on its next idle call.
    const int x = 773 + 11 + 36, y = 4 + 12;
    sendMotion (display.get(), pluginWindow, x, y);
    sendButton (display.get(), pluginWindow, x, y, true);
    sendButton (display.get(), pluginWindow, x, y, false);

    // The plug-in's timer acts on the "adjust" pulse some turns of its
    // message loop after the click; the audio keeps coming meanwhile.
    float gain = 0.0f;

    waitUntil ([&]
               {
                   process (nextTone());
                   gain = parameterValue ("Adjustment gain") * 120.0f - 60.0f;
                   return std::abs (gain + 6.0f) < 0.3f;
               });

    expect (std::abs (gain + 6.0f) < 0.3f, "\"adjust to\" in the window sets the gain to -6 LU (" + juce::String (gain, 2) + ")");

    // The host hears the tone 6 dB down.
    const auto output = process (nextTone());
    const auto levelDb = juce::Decibels::gainToDecibels (rms (output) / rms (tone));
    expect (std::abs (levelDb - (double) gain) < 0.1, "the output is " + juce::String (gain, 2) + " dB below the input ("
                                                  + juce::String (levelDb, 2) + " dB)");

    window.reset();
    pumpMessages (50);
    plugin.releaseResources();
    return allPassed;
}
