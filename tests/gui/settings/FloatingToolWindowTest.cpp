// The floating settings on a desktop with a window manager, inside a host
// that hides its plug-in window to close it and shows it again to open it
// (Ardour). The test's display is its own, so the window manager it starts
// there frames the windows of this test alone.

// The test framework first: Xlib's macros (None) would rename its names.
#include <gtest/gtest.h>

// The framework's X11 declarations come with its GUI header only when asked
// for before it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "SettingsViewFixture.h"
#include "support/HostXWindow.h"

namespace
{
    using HostX::display;

    // openbox on the test's display, for as long as the object lives.
    class WindowManager
    {
    public:
        // Whether openbox runs and manages new windows.
        bool start()
        {
            if (! process.start ("openbox --sm-disable", 0))
                return false;

            // openbox announces itself on the root window before it is done
            // starting, and a window mapped meanwhile is never shown: it is
            // ready once a new window appears in a frame of its own.
            for (int attempt = 0; attempt < 40; ++attempt)
            {
                HostX::HostWindow probe;

                if (Snapshot::waitUntil ([&] { return HostX::isViewable (probe.window) && isFramed (probe.window); }, 250))
                    return true;
            }

            return false;
        }

        ~WindowManager() { process.kill(); }

    private:
        static bool isFramed (::Window window)
        {
            auto* x = juce::X11Symbols::getInstance();
            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;

            if (x->xQueryTree (display(), window, &root, &parent, &children, &count) == 0)
                return false;

            if (children != nullptr)
                x->xFree (children);

            return parent != root;
        }

        juce::ChildProcess process;
    };

    // Where the X server shows the window once it has stopped moving for
    // half a second.
    juce::Rectangle<int> settledPlace (::Window window)
    {
        juce::Rectangle<int> last;
        int timesThere = 0;
        Snapshot::waitUntil ([&]
        {
            const auto now = HostX::shownPlace (window);
            timesThere = now == last ? timesThere + 1 : 0;
            last = now;
            juce::Thread::sleep (20);
            return timesThere >= 25 && ! now.isEmpty();
        }, 10000);
        return last;
    }
}

// The editor in a small host window (which leaves the window manager room
// elsewhere) on a display that openbox manages, with the settings floating
// from the place the state gives.
class FloatingWindowOnADesktop : public SettingsView
{
protected:
    void SetUp() override
    {
        SettingsView::SetUp();

        if (display() == nullptr)
            GTEST_SKIP() << "no X display";

        if (! windowManager.start())
            GTEST_SKIP() << "openbox does not run here";

        host = std::make_unique<HostX::HostWindow> (400, 300);
        ASSERT_TRUE (Snapshot::waitUntil ([&] { return HostX::isViewable (host->window); }));

        processor->showFloatingSettingsWindow = true;
        // As the framework writes it on this platform: the inside's place and
        // the frame the window had when the state was stored.
        processor->floatingSettingsWindowState = "200 150 380 700 frame 20 1 1 1";
        editor = std::make_unique<DorvikAudioProcessorEditor> (*processor);
        editor->setScreenArea (juce::Rectangle<int> (0, 0, 1 << 16, 1 << 16));
        editor->setVisible (true);
        editor->addToDesktop (0, (void*) host->window);
        container().refresh();
        ASSERT_NE (floatingWindow(), nullptr);
        window = HostX::windowOf (*floatingWindow());
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();

        SettingsView::TearDown();
        host.reset();
    }

    // The user drags the window; the window manager moves it.
    void moveAsTheUser (juce::Point<int> place) const
    {
        juce::X11Symbols::getInstance()->xMoveResizeWindow (display(), window, place.x, place.y, 380, 700);
        HostX::sync();
    }

    WindowManager windowManager;
    std::unique_ptr<HostX::HostWindow> host;
    ::Window window = 0;
};

// Seen in Ardour: the floating settings, moved by the user, came back
// elsewhere when the host showed its plug-in window again (in the middle of
// the screen, or in its largest free area), and a new floating window stood
// a title bar lower than its stored place.
TEST_F (FloatingWindowOnADesktop, ComesBackWhereTheUserMovedItWhenTheHostShowsItsWindowAgain)
{
    // Where it was asked to be from the moment it appears, not a frame lower
    // until it puts itself back (a user who moves it at once would race
    // that), and still there once it has settled: the framework has to see
    // the window manager's frame for that, although nothing in the quiet
    // windows draws or moves meanwhile. Its full width too: size limits
    // handed over for another frame than the framework knew narrowed it by
    // the frame's sides for a moment.
    juce::Rectangle<int> appeared;
    ASSERT_TRUE (Snapshot::waitUntil ([&] { return ! (appeared = HostX::shownPlace (window)).isEmpty(); }));
    EXPECT_EQ (appeared, juce::Rectangle<int> (200, 150, 380, 700));
    const auto first = settledPlace (window);
    EXPECT_EQ (first, juce::Rectangle<int> (200, 150, 380, 700));

    // The user drags it away; the window manager moves it. (A window that
    // has just appeared may not be the window manager's yet.)
    ASSERT_TRUE (Snapshot::waitUntil ([&]
    {
        moveAsTheUser ({ 700, 260 });
        return Snapshot::waitUntil ([&] { return HostX::shownPlace (window).getPosition() != first.getPosition(); }, 500);
    }));
    const auto moved = settledPlace (window);
    ASSERT_TRUE (Snapshot::waitUntil ([&] { return processor->floatingSettingsWindowState.startsWith (
                                                       juce::String (moved.getX()) + " " + juce::String (moved.getY()) + " "); }))
        << processor->floatingSettingsWindowState;

    // The host closes its plug-in window by hiding it, and opens it again.
    // openbox leaves the hidden window where its frame was, and putting it
    // back moves it; a window manager that keeps a window's inside in place
    // (or a move the framework has not seen yet) leaves it where it was, and
    // then putting it back moves nothing.
    for (const bool leftWhereItWas : { false, true, false, true })
    {
        SCOPED_TRACE (leftWhereItWas ? "hidden where it was" : "hidden where its frame was");
        host->setMapped (false);
        ASSERT_TRUE (Snapshot::waitUntil ([&] { return ! floatingWindow()->isVisible(); }));

        if (leftWhereItWas)
        {
            moveAsTheUser (moved.getPosition());
            ASSERT_TRUE (Snapshot::waitUntil ([&] { return floatingWindow()->getPosition() == moved.getPosition(); }));
        }

        // Where the user put it from the moment it appears, not a frame off
        // until it puts itself back (a user who moves it at once would race
        // that).
        host->setMapped (true);
        juce::Rectangle<int> cameBack;
        ASSERT_TRUE (Snapshot::waitUntil ([&] { return ! (cameBack = HostX::shownPlace (window)).isEmpty(); }));
        EXPECT_EQ (cameBack.getPosition(), moved.getPosition());
        EXPECT_EQ (settledPlace (window), moved);
    }
}
