#include "Vst2HostThreadChecks.h"

#include "FakeInput.h"
#include "Watchdog.h"
#include "XWindowProbe.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros (None, Status, Bool) collide with names in the
// framework's headers.
#include <X11/Xlib.h>

namespace
{
    constexpr double hostSampleRate = 48000.0;
    constexpr int hostBlockSize = 512;

    // Closing takes well under a second; this is for a loaded machine.
    constexpr int closeSeconds = 30;
    constexpr int conditionSeconds = 60;

    // How long a click has to show its effect before it is made again.
    constexpr int retrySeconds = 5;

    const char* const floatingWindowTitle = "Settings and Presets";

    // "Adjustment target" among the plug-in's parameters.
    constexpr int targetIndex = 3;

    //==========================================================================
    // A GTK host's X error handler (Ardour's): an error on a connection of
    // its own that it expected is trapped, any other ends the process. Xlib
    // has one handler per process, so the plug-in's connection comes here
    // too unless the plug-in keeps its errors to itself.
    std::atomic<Display*> hostDisplays[2] {};
    std::atomic<int> hostErrorsTrapped { 0 };

    int endProcessLikeGtk (Display* display, XErrorEvent* event)
    {
        for (auto& own : hostDisplays)
        {
            if (display == own.load())
            {
                ++hostErrorsTrapped;
                return 0;
            }
        }

        std::cout << "FAIL  an X error on the plug-in's connection reached the host's handler (error "
                  << (int) event->error_code << ", request " << (int) event->request_code << ", resource 0x"
                  << std::hex << event->resourceid << std::dec << "); a GTK host quits here" << std::endl;
        std::_Exit (3);
    }

    t_fstPtrInt answerPlugin (AEffect*, int opcode, int, t_fstPtrInt, void*, float)
    {
        switch (opcode)
        {
            case audioMasterVersion:       return kVstVersion;
            case audioMasterGetSampleRate: return (t_fstPtrInt) hostSampleRate;
            case audioMasterGetBlockSize:  return hostBlockSize;
            case audioMasterSizeWindow:    return 1;
            default:                       return 0;
        }
    }

    t_fstPtrInt dispatch (AEffect* effect, int opcode, int index = 0, t_fstPtrInt value = 0, void* pointer = nullptr,
                          float option = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, pointer, option);
    }

    juce::Rectangle<int> editorArea (AEffect* effect)
    {
        ERect* rect = nullptr;
        dispatch (effect, effEditGetRect, 0, 0, &rect);

        if (rect == nullptr)
            return {};

        return { rect->right - rect->left, rect->bottom - rect->top };
    }

    // Waits for a condition of the X server or the plug-in, never for a
    // fixed time: on a loaded machine the plug-in, the host thread and Xvfb
    // can each lag by seconds.
    bool waitFor (const std::function<bool()>& condition, int seconds = conditionSeconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return true;
    }

    // The X window a host gives an editor, and the editor's size inside it.
    struct HostWindow
    {
        XWindowProbe::XWindow window = 0;
        juce::Rectangle<int> editorArea;
    };

    //==========================================================================
    // The host's thread for plug-in windows, as Ardour's "LXVSTEventLoop": on
    // its own X connection it creates the window an editor goes into, opens,
    // hides and closes editors, and sends every attached effect the idle
    // request every 10 ms. Effects are attached and detached between two rounds,
    // never inside a plug-in call, as Ardour takes an instance off its list
    // before its GUI thread deletes it.
    class WindowThread
    {
    public:
        WindowThread() : display (XOpenDisplay (nullptr)), thread ([this] { run(); }) {}

        ~WindowThread()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                quit = true;
            }

            wake.notify_all();
            thread.join();

            if (display != nullptr)
                XCloseDisplay (display);
        }

        bool hasDisplay() const { return display != nullptr; }
        Display* getDisplay() const { return display; }

        // Runs job on this thread between two rounds of idle requests and
        // returns when it has run, as Ardour's GUI thread waits for its
        // window thread.
        void call (std::function<void()> job)
        {
            std::unique_lock<std::mutex> lock (mutex);
            const auto ticket = ++jobsQueued;
            jobs.push_back (std::move (job));
            wake.notify_all();
            wake.wait (lock, [&] { return jobsDone >= ticket; });
        }

        // The rest runs inside call() only.

        // A host window of the editor's size, mapped, with the editor in it.
        HostWindow openEditor (AEffect* effect)
        {
            HostWindow host;
            const auto requested = editorArea (effect);
            host.window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0,
                                               (unsigned int) juce::jmax (1, requested.getWidth()),
                                               (unsigned int) juce::jmax (1, requested.getHeight()), 0, 0, 0);
            XStoreName (display, host.window, "dorvik-host");
            XMapWindow (display, host.window);
            XSync (display, False);

            dispatch (effect, effEditOpen, 0, 0, reinterpret_cast<void*> (static_cast<std::uintptr_t> (host.window)));
            host.editorArea = editorArea (effect);
            attached.push_back (effect);
            return host;
        }

        // What Ardour does when it destroys a plug-in window.
        void closeEditor (AEffect* effect, XWindowProbe::XWindow window)
        {
            dispatch (effect, effEditClose);
            destroyWindow (window);
            detach (effect);
        }

        // What Ardour's close button does: the editor stays inside, alive.
        void hideWindow (XWindowProbe::XWindow window)
        {
            XUnmapWindow (display, window);
            XSync (display, False);
        }

        void showWindow (XWindowProbe::XWindow window)
        {
            XMapWindow (display, window);
            XSync (display, False);
        }

        void destroyWindow (XWindowProbe::XWindow window)
        {
            XDestroyWindow (display, window);
            XSync (display, False);
        }

        // What a GTK host (Ardour) does with the keyboard: its top-level
        // window's X focus sits on a small input-only window of its own, so
        // keys go there wherever the pointer is, never to a window of
        // another program inside it. Returns that window.
        XWindowProbe::XWindow focusLikeGtk (XWindowProbe::XWindow window)
        {
            XSetWindowAttributes attributes {};
            attributes.event_mask = KeyPressMask | KeyReleaseMask | FocusChangeMask;
            const auto proxy = XCreateWindow (display, window, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                              CWEventMask, &attributes);
            XMapWindow (display, proxy);
            XSelectInput (display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
            XSetInputFocus (display, proxy, RevertToParent, CurrentTime);
            XSync (display, False);
            return proxy;
        }

        void setFocus (XWindowProbe::XWindow window)
        {
            XSetInputFocus (display, window, RevertToParent, CurrentTime);
            XSync (display, False);
        }

        // The presses of a key that reached the host's windows since the
        // last call.
        int takeKeyPresses (unsigned long keysym)
        {
            int presses = 0;
            XSync (display, False);

            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);

                if (event.type == KeyPress && XLookupKeysym (&event.xkey, 0) == keysym)
                    ++presses;
            }

            return presses;
        }

        void detach (AEffect* effect)
        {
            attached.erase (std::remove (attached.begin(), attached.end(), effect), attached.end());
        }

    private:
        void run()
        {
            std::unique_lock<std::mutex> lock (mutex);

            while (! quit)
            {
                while (! jobs.empty())
                {
                    auto job = std::move (jobs.front());
                    jobs.pop_front();
                    lock.unlock();
                    job();
                    lock.lock();
                    ++jobsDone;
                    wake.notify_all();
                }

                lock.unlock();

                for (auto* effect : attached)
                    dispatch (effect, effEditIdle);

                lock.lock();
                wake.wait_for (lock, std::chrono::milliseconds (10), [this] { return quit || ! jobs.empty(); });
            }
        }

        Display* display;
        std::vector<AEffect*> attached; // this thread only
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        std::uint64_t jobsQueued = 0, jobsDone = 0;
        bool quit = false;
        std::thread thread;
    };

    //==========================================================================
    enum class Ending
    {
        editorOpen,            // the host stops idling the instance and deletes it with its editor open
        closedByWindowThread,  // the window thread closes the editor, then the GUI thread deletes the instance
        closedByGuiThread      // the GUI thread closes the editor while the window thread still idles it
    };

    struct Order
    {
        const char* name;
        bool floatingSettings;
        Ending ending;
        bool secondInstanceOpen;
    };

    const Order orders[] = {
        { "editor open",                                              false, Ending::editorOpen,           false },
        { "settings floating",                                        true,  Ending::editorOpen,           false },
        { "editor just closed by the window thread",                  false, Ending::closedByWindowThread, false },
        { "settings floating, editor just closed by the window thread", true, Ending::closedByWindowThread, false },
        { "editor closed by the GUI thread",                          false, Ending::closedByGuiThread,    false },
        { "settings floating, editor closed by the GUI thread",       true,  Ending::closedByGuiThread,    false },
        { "editor open beside another instance's open editor",        false, Ending::editorOpen,           true },
        { "settings floating beside another instance's open editor",  true,  Ending::editorOpen,           true },
        { "editor just closed beside another instance's open editor", false, Ending::closedByWindowThread, true },
    };

    //==========================================================================
    class HostThreads
    {
    public:
        HostThreads (void* module, Display* probeDisplay, WindowThread& windowThread)
            : entry (reinterpret_cast<EntryPoint> (::dlsym (module, "VSTPluginMain"))),
              probe (probeDisplay),
              windows (windowThread)
        {
        }

        bool hasEntry() const { return entry != nullptr; }

        bool checkTeardown (const Order& order)
        {
            const juce::String name (order.name);
            const std::string whatCloses = "closing the instance (" + name.toStdString() + ")";
            // Bounds the window thread's part too: opening, idling, closing.
            const Watchdog orderWatchdog (closeSeconds + 3 * conditionSeconds, whatCloses.c_str());

            auto* first = create (order.floatingSettings);
            auto* second = order.secondInstanceOpen ? create (false) : nullptr;

            if (! expect (first != nullptr && (second != nullptr || ! order.secondInstanceOpen),
                          name + ": the binary creates its instances"))
                return false;

            HostWindow firstWindow, secondWindow;
            windows.call ([&]
            {
                firstWindow = windows.openEditor (first);

                if (second != nullptr)
                    secondWindow = windows.openEditor (second);
            });

            expect (waitFor ([&] { return editorShows (firstWindow); }), name + ": the editor shows in the host's window");

            if (second != nullptr)
                expect (waitFor ([&] { return editorShows (secondWindow); }),
                        name + ": the other instance's editor shows");

            if (order.floatingSettings)
                expectFloatingWindow (name);

            switch (order.ending)
            {
                case Ending::editorOpen:
                    windows.call ([&] { windows.detach (first); });
                    break;

                case Ending::closedByWindowThread:
                    windows.call ([&] { windows.closeEditor (first, firstWindow.window); });
                    firstWindow = {};
                    break;

                case Ending::closedByGuiThread:
                    dispatch (first, effEditClose);
                    windows.call ([&]
                    {
                        windows.detach (first);
                        windows.destroyWindow (firstWindow.window);
                    });
                    firstWindow = {};
                    break;
            }

            const auto milliseconds = close (first, whatCloses);
            expect (true, name + ": the GUI thread's close returned (" + juce::String (milliseconds) + " ms)");

            if (firstWindow.window != 0)
            {
                expect (waitFor ([&] { return ! editorShows (firstWindow); }),
                        name + ": the editor went with the instance");
                windows.call ([&] { windows.destroyWindow (firstWindow.window); });
            }

            if (order.floatingSettings)
                expect (waitFor ([&] { return ! floatingWindowShows(); }), name + ": the floating settings went with it");

            if (second != nullptr)
            {
                // The other instance still runs its messages: its editor
                // closes and comes back, and it goes away in turn.
                windows.call ([&] { windows.closeEditor (second, secondWindow.window); });
                windows.call ([&] { secondWindow = windows.openEditor (second); });
                expect (waitFor ([&] { return editorShows (secondWindow); }),
                        name + ": the other instance's editor opens again");
                windows.call ([&] { windows.closeEditor (second, secondWindow.window); });
                close (second, "closing the other instance (" + name.toStdString() + ")");
                expect (true, name + ": the other instance closed");
            }

            return allPassed;
        }

        bool checkHiddenHostWindow()
        {
            const juce::String name ("host window hidden and shown again");
            const Watchdog watchdog (closeSeconds + 6 * conditionSeconds, "the hidden host window check");

            auto* effect = create (true);

            if (! expect (effect != nullptr, name + ": the binary creates an instance"))
                return false;

            HostWindow host;
            windows.call ([&] { host = windows.openEditor (effect); });
            expect (waitFor ([&] { return editorShows (host); }), name + ": the editor shows in the host's window");

            expectFloatingWindow (name);

            // Where the floating window is, once it stays put.
            juce::Rectangle<int> placed;
            waitFor ([&]
            {
                const auto now = floatingWindowBounds();
                const bool settled = ! now.isEmpty() && now == placed;
                placed = now;
                return settled;
            });

            windows.call ([&] { windows.hideWindow (host.window); });
            expect (waitFor ([&] { return ! floatingWindowShows(); }),
                    name + ": the floating settings go when the host hides the editor");

            windows.call ([&] { windows.showWindow (host.window); });
            expect (waitFor ([&] { return editorShows (host); }), name + ": the editor shows again");
            const bool back = waitFor ([&] { return floatingWindowShows() && floatingWindowBounds() == placed; });

            if (! expect (back, name + ": the floating settings come back where they were"))
                std::cout << "they were at " << placed.toString() << ", they are at " << floatingWindowBounds().toString()
                          << std::endl;

            windows.call ([&] { windows.closeEditor (effect, host.window); });
            expect (waitFor ([&] { return ! floatingWindowShows(); }), name + ": the floating settings go with the editor");
            close (effect, "closing the instance (" + name.toStdString() + ")");
            return allPassed;
        }

        // The host destroys its window with the editor inside before it
        // closes the editor, and goes on idling it meanwhile, as a host may
        // when its own window goes first: the plug-in's requests for the
        // windows that went with it fail, and their errors must not reach
        // the host's handler.
        bool checkHostWindowDestroyed (bool floatingSettings)
        {
            const juce::String name (floatingSettings ? "host window destroyed first, settings floating"
                                                      : "host window destroyed first");
            const std::string what = name.toStdString();
            const Watchdog watchdog (closeSeconds + 4 * conditionSeconds, what.c_str());

            auto* effect = create (floatingSettings);

            if (! expect (effect != nullptr, name + ": the binary creates an instance"))
                return false;

            HostWindow host;
            windows.call ([&] { host = windows.openEditor (effect); });
            expect (waitFor ([&] { return editorShows (host); }), name + ": the editor shows in the host's window");

            if (floatingSettings)
                expectFloatingWindow (name);

            windows.call ([&] { windows.destroyWindow (host.window); });

            // The host's own errors still reach the host's handler.
            const int trappedBefore = hostErrorsTrapped;
            XWindowAttributes attributes {};
            XGetWindowAttributes (probe, (Window) host.window, &attributes);
            expect (hostErrorsTrapped > trappedBefore, name + ": the host's own error reaches the host's handler");

            // The floating window asks the X server for the editor's window
            // until it sees that it is gone.
            if (floatingSettings)
                expect (waitFor ([&] { return ! floatingWindowShows(); }),
                        name + ": the floating settings go with the host's window");

            windows.call ([&]
            {
                dispatch (effect, effEditClose);
                windows.detach (effect);
            });

            close (effect, "closing the instance (" + what + ")");
            expect (true, name + ": the editor and the instance closed, and the host lives");
            return allPassed;
        }

        // The host's top-level window keeps the keyboard, as a GTK host's
        // does: a click into the target field lets the user type a target
        // and Return, and a key the plug-in does not use (space, the
        // host's play and stop) still reaches the host.
        bool checkKeysInHostWindow()
        {
            const juce::String name ("keys in the host's window");
            const Watchdog watchdog (closeSeconds + 6 * conditionSeconds, "the keys check");
            FakeInput input;

            if (! expect (input.isReady(), name + ": X input can be faked"))
                return false;

            auto* effect = create (false);

            if (! expect (effect != nullptr, name + ": the binary creates an instance"))
                return false;

            HostWindow host;
            XWindowProbe::XWindow hostFocus = 0;
            windows.call ([&]
            {
                host = windows.openEditor (effect);
                hostFocus = windows.focusLikeGtk (host.window);
            });

            XWindowProbe::XWindow pluginWindow = 0;
            expect (waitFor ([&]
                    {
                        pluginWindow = editorShows (host) ? XWindowProbe::findViewableWindowOfSize (
                                                                probe, host.window, host.editorArea.getWidth(),
                                                                host.editorArea.getHeight())
                                                          : 0;
                        return pluginWindow != 0;
                    }),
                    name + ": the editor shows in the host's window");

            // The target field, below "adjust to" in the section at the
            // right (section x 773, field 5, 34, 80, 25 inside it).
            const auto origin = XWindowProbe::screenBoundsOf (probe, pluginWindow).getPosition();

            const auto focusIsInside = [&] (XWindowProbe::XWindow window)
            {
                return [this, window]
                {
                    Window focus = 0;
                    int revert = 0;
                    XGetInputFocus (probe, &focus, &revert);
                    return focus != 0 && XWindowProbe::isWithin (probe, focus, window);
                };
            };

            // A window shown is not yet a window that takes clicks: on a
            // loaded machine the plug-in may not have run its messages since
            // it mapped the window, and a click then is lost. Until the
            // keyboard moves, the click is made again, after a wait for the
            // keyboard each time.
            const auto clickTakesKeyboard = [&] (int& clicks)
            {
                const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) conditionSeconds * 1000;

                while (juce::Time::getMillisecondCounter() < deadline)
                {
                    input.click (origin + juce::Point<int> (773 + 45, 34 + 12));
                    ++clicks;

                    if (waitFor (focusIsInside (pluginWindow), retrySeconds))
                        return true;
                }

                return false;
            };

            int clicks = 0;
            const bool tookKeyboard = clickTakesKeyboard (clicks);

            if (! expect (tookKeyboard, name + ": a click into the target field takes the keyboard ("
                                            + juce::String (clicks) + " clicks)"))
                std::cout << XWindowProbe::describeWindows (probe, host.window);

            // Typing goes into the field's editor, which the click opened;
            // Ctrl+A first, as a click made again may have moved the caret.
            // Forced negative, "20" is -20 LUFS.
            input.press ('a', true);

            for (const auto keysym : { (unsigned long) '2', (unsigned long) '0', FakeInput::returnKey })
                input.press (keysym);

            const float expectedTarget = (-20.0f + 60.0f) / 60.0f;
            float target = 0.0f;
            const bool typed = waitFor ([&]
            {
                target = effect->getParameter (effect, targetIndex);
                return std::abs (target - expectedTarget) < 1.0e-4f;
            });
            expect (typed, name + ": typing 20 and Return sets the target to -20 LUFS (reads "
                               + juce::String (target * 60.0f - 60.0f, 1) + ")");

            expect (waitFor (focusIsInside (hostFocus)), name + ": Return gives the keyboard back to the host");

            // Keys the field used are the plug-in's alone.
            int digits = 0;
            windows.call ([&] { digits = windows.takeKeyPresses ('2'); });
            expect (digits == 0, name + ": the digits typed into the field do not reach the host");

            // Space, pressed with the pointer over the editor: with the
            // host's focus window, and with the host's top-level window
            // focused itself, where the X server gives the key to the
            // window under the pointer, the editor's.
            for (const bool topLevelFocused : { false, true })
            {
                const auto where = juce::String (topLevelFocused ? "the host's top-level window focused" : "the host's focus window");
                windows.call ([&]
                {
                    if (topLevelFocused)
                        windows.setFocus (host.window);

                    windows.takeKeyPresses (FakeInput::spaceKey);
                });

                input.press (FakeInput::spaceKey);
                int spaces = 0;
                expect (waitFor ([&]
                        {
                            windows.call ([&] { spaces += windows.takeKeyPresses (FakeInput::spaceKey); });
                            return spaces > 0;
                        }),
                        name + ", " + where + ": space reaches the host");
            }

            windows.call ([&] { windows.closeEditor (effect, host.window); });
            close (effect, "closing the instance (" + name.toStdString() + ")");
            return allPassed;
        }

        bool expect (bool condition, const juce::String& what)
        {
            std::cout << (condition ? "PASS  " : "FAIL  ") << what << std::endl;
            allPassed = allPassed && condition;
            return condition;
        }

    private:
        using EntryPoint = AEffect* (*) (audioMasterCallback);

        // As Ardour makes an instance on its GUI thread.
        AEffect* create (bool floatingSettings)
        {
            auto* effect = entry (&answerPlugin);

            if (effect == nullptr)
                return nullptr;

            dispatch (effect, effOpen);
            dispatch (effect, effSetSampleRate, 0, 0, nullptr, (float) hostSampleRate);
            dispatch (effect, effSetBlockSize, 0, hostBlockSize);

            if (floatingSettings)
                restoreWithFloatingSettings (effect);

            dispatch (effect, effMainsChanged, 0, 1);
            return effect;
        }

        // The instance's own state with the settings in their floating window,
        // as a saved session brings it back.
        static void restoreWithFloatingSettings (AEffect* effect)
        {
            void* data = nullptr;
            const auto size = dispatch (effect, effGetChunk, 0, 0, &data);
            auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);

            if (xml == nullptr)
                return;

            xml->setAttribute ("showFloatingSettingsWindow", 1);
            juce::MemoryBlock chunk;
            juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
            dispatch (effect, effSetChunk, 0, (t_fstPtrInt) chunk.getSize(), chunk.getData());
        }

        // The host's GUI thread deletes the instance, as Ardour's vstfx_close.
        static juce::int64 close (AEffect* effect, const std::string& what)
        {
            const Watchdog watchdog (closeSeconds, what.c_str());
            const auto start = juce::Time::currentTimeMillis();
            dispatch (effect, effMainsChanged, 0, 0);
            dispatch (effect, effClose);
            return juce::Time::currentTimeMillis() - start;
        }

        bool editorShows (const HostWindow& host)
        {
            return ! host.editorArea.isEmpty()
                && XWindowProbe::findViewableWindowOfSize (probe, host.window, host.editorArea.getWidth(),
                                                           host.editorArea.getHeight()) != 0;
        }

        void expectFloatingWindow (const juce::String& name)
        {
            if (! expect (waitFor ([&] { return floatingWindowShows(); }), name + ": the settings float in a window of their own"))
                std::cout << "windows on the screen:\n" << XWindowProbe::describeWindows (probe, XWindowProbe::rootOf (probe));
        }

        bool floatingWindowShows()
        {
            return XWindowProbe::findViewableWindowNamed (probe, floatingWindowTitle) != 0;
        }

        juce::Rectangle<int> floatingWindowBounds()
        {
            const auto window = XWindowProbe::findViewableWindowNamed (probe, floatingWindowTitle);
            return window != 0 ? XWindowProbe::screenBoundsOf (probe, window) : juce::Rectangle<int>();
        }

        EntryPoint entry;
        Display* probe;
        WindowThread& windows;
        bool allPassed = true;
    };
}

Vst2HostThreadChecks::Vst2HostThreadChecks (const juce::File& vst2Binary) : binary (vst2Binary) {}

bool Vst2HostThreadChecks::checkTeardown (const juce::String& namePart)
{
    return run (true, namePart);
}

bool Vst2HostThreadChecks::checkHiddenHostWindow()
{
    return run (false, {});
}

bool Vst2HostThreadChecks::checkHostWindowDestroyedFirst()
{
    return run (false, "destroyed");
}

bool Vst2HostThreadChecks::checkKeysInHostWindow()
{
    return run (false, "keys");
}

bool Vst2HostThreadChecks::run (bool teardown, const juce::String& namePart)
{
    // The host's two X connections and the plug-in's are used from several
    // threads; Xlib must know before the first connection opens.
    XInitThreads();

    // A window the probe looks at may go between two requests; a host lives
    // with that BadWindow, Xlib's default handler would end the process.
    // The check of the host's window destroyed first plays a GTK host's
    // handler, which lives with its own errors only.
    const bool hostWindowDestroyed = ! teardown && namePart == "destroyed";

    if (hostWindowDestroyed)
        XSetErrorHandler (endProcessLikeGtk);
    else
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    // Never closed: the plug-in's statics live until the process ends, as
    // in hosts that keep a module loaded.
    auto* module = ::dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (module == nullptr)
    {
        std::cout << "FAIL  cannot open " << binary.getFullPathName() << ": " << ::dlerror() << std::endl;
        return false;
    }

    std::unique_ptr<Display, int (*) (Display*)> probe (XOpenDisplay (nullptr), XCloseDisplay);
    WindowThread windowThread;
    HostThreads host (module, probe.get(), windowThread);

    if (! host.expect (probe != nullptr && windowThread.hasDisplay(), "a display for the plug-in windows")
        || ! host.expect (host.hasEntry(), "the binary exports VSTPluginMain"))
        return false;

    hostDisplays[0] = probe.get();
    hostDisplays[1] = windowThread.getDisplay();

    if (! teardown && namePart == "keys")
        return host.checkKeysInHostWindow();

    if (hostWindowDestroyed)
    {
        const bool docked = host.checkHostWindowDestroyed (false);
        return host.checkHostWindowDestroyed (true) && docked;
    }

    if (! teardown)
        return host.checkHiddenHostWindow();

    bool ok = true;

    for (const auto& order : orders)
        if (namePart.isEmpty() || juce::String (order.name).contains (namePart))
            ok = host.checkTeardown (order) && ok;

    return ok;
}
