// The history group driven like a user: the view after a reset, zoom and pan
// by drag and wheel, auto-scrolling, and time ranges from a damaged state.

#include "HistoryFixture.h"
#include "support/Watchdog.h"
#include "gui/meters/LoudnessHistoryGroup.h"
#include "support/OnScreen.h"

#include <sys/stat.h>

class LoudnessHistoryGroupTest : public HistoryFixture
{
protected:
    // A 600-pixel graph, 300 high, with the caption strip below.
    LoudnessHistoryGroup& makeGroup (double seconds, int range = 30)
    {
        append ((int) (seconds * 10.0), -20.0f);
        group = std::make_unique<LoudnessHistoryGroup> (history, autoScroll, timeOffset);
        group->getTimeRangeValue() = range;
        group->getLinesColourValue() = "ff00ff00";
        Snapshot::deliverMessages();
        group->setLayout (300, 600, 310, 10, { 0, 0, 600, 340 });
        group->refresh();
        return *group;
    }

    juce::MouseEvent at (juce::Point<float> where, juce::Point<float> downPosition)
    {
        return Snapshot::mouseEvent (*group, where, downPosition);
    }

    void wheel (float deltaX, float deltaY, bool inertial = false)
    {
        const juce::MouseWheelDetails details { deltaX, deltaY, false, false, inertial };
        group->mouseWheelMove (at ({ 300, 100 }, { 300, 100 }), details);
    }

    // One notch of a wheel on X11, at x, optionally with Shift held.
    void notch (int direction, float x = 300.0f, bool shift = false)
    {
        const juce::MouseWheelDetails details { 0.0f, (float) direction * 50.0f / 256.0f, false, false, false };
        const juce::Point<float> where { x, 100.0f };
        const auto modifiers = shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        const auto event = Snapshot::mouseEvent (*group, where, where, modifiers);
        group->mouseWheelMove (event, details);
    }

    double range() { return (double) group->getTimeRangeValue().getValue(); }

    // Counts a component's repaint requests.
    struct RepaintRecorder : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++requests; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++requests; return true; }
        void releaseResources() override {}
        int requests = 0;
    };

    bool autoScroll = true;
    double timeOffset = -30.0;
    std::unique_ptr<LoudnessHistoryGroup> group;
};

TEST_F (LoudnessHistoryGroupTest, AfterAResetTimeZeroMovesInFromTheRightEdge)
{
    auto& view = makeGroup (0.0);
    view.startOver();
    EXPECT_EQ (view.getTimeOffset(), -30.0);

    // An empty history draws nothing, not even the grid.
    const auto empty = Snapshot::render (view);

    for (int x = 0; x < 600; x += 7)
        for (int y = 0; y < 340; y += 7)
            ASSERT_TRUE (isEmpty (empty.getPixelAt (x, y))) << x << ", " << y;

    // Two seconds later the view spans -28 … 2 s with lines every 10 s at
    // -20, -10 and 0 s.
    append (20, -20.0f);
    view.tick();
    EXPECT_DOUBLE_EQ (view.getTimeOffset(), -28.0);
    const auto image = Snapshot::render (view);
    Snapshot::save (image, "history-group-two-seconds-after-reset");

    for (const int x : { 159, 359, 559 })
        EXPECT_TRUE (isNear (image.getPixelAt (x, 100), juce::Colour (0xff00ff00))) << x;

    for (const int x : { 59, 259, 459 })
        EXPECT_FALSE (isNear (image.getPixelAt (x, 100), juce::Colour (0xff00ff00))) << x;

    EXPECT_EQ (BackgroundVerticalLinesAndCaption::lineSpacing (30.0, 600), 10);
    EXPECT_EQ (BackgroundVerticalLinesAndCaption::captionAt (history, -20.0, 1), "-20s");
    EXPECT_EQ (BackgroundVerticalLinesAndCaption::captionAt (history, 0.0, 1), "0s");
}

TEST_F (LoudnessHistoryGroupTest, VerticalDragZoomsFortyPixelsPerStep)
{
    struct Case
    {
        int dy;
        double range;
    };

    // From 30 s (index 6): down zooms in, up zooms out, clamped at the ends.
    for (const auto& c : { Case { 39, 30 }, Case { 40, 20 }, Case { 80, 10 }, Case { 400, 4 }, Case { -40, 40 },
                           Case { -2000, 14400 } })
    {
        SCOPED_TRACE (c.dy);
        autoScroll = true;
        auto& view = makeGroup (600.0);
        const double offsetBefore = view.getTimeOffset();
        const juce::Point<float> press { 300, 150 };
        view.mouseDown (at (press, press));
        EXPECT_FALSE (view.isAutoScrolling());

        view.mouseDrag (at (press + juce::Point<float> (0, (float) c.dy), press));
        EXPECT_EQ (range(), c.range);

        // The time under the press stays under it, unless the view would
        // run past the latest data.
        const double anchor = 300.0 * 30.0 / 600.0 + offsetBefore;
        const double timeUnderPress = 300.0 * c.range / 600.0 + view.getTimeOffset();

        if (view.getTimeOffset() + c.range < 600.0)
        {
            EXPECT_NEAR (timeUnderPress, anchor, 1.0e-6);
        }

        view.mouseUp (at (press, press));
        history.clear();
    }
}

TEST_F (LoudnessHistoryGroupTest, TheWheelZoomsOnceItsAccumulatorPassesOneStep)
{
    auto& view = makeGroup (600.0);
    wheel (0.0f, 0.1f);
    EXPECT_EQ (range(), 30.0);
    EXPECT_TRUE (view.isAutoScrolling());

    wheel (0.0f, 0.1f, true); // inertial: ignored
    EXPECT_EQ (range(), 30.0);

    wheel (0.0f, 0.1f);
    EXPECT_EQ (range(), 20.0);
    EXPECT_FALSE (view.isAutoScrolling());

    // Zooming out past the latest data scrolls again.
    for (int i = 0; i < 30; ++i)
        wheel (0.0f, -0.5f);

    EXPECT_EQ (range(), 14400.0);
    EXPECT_TRUE (view.isAutoScrolling());
    EXPECT_DOUBLE_EQ (view.getTimeOffset(), 600.0 - 14400.0);
}

TEST_F (LoudnessHistoryGroupTest, PanningWhileAutoScrollingFirstOnlyDetaches)
{
    auto& view = makeGroup (600.0);
    const double latest = 600.0 - 30.0;
    EXPECT_DOUBLE_EQ (view.getTimeOffset(), latest);

    wheel (-0.5f, 0.0f); // toward later times: already there
    EXPECT_TRUE (view.isAutoScrolling());
    EXPECT_DOUBLE_EQ (view.getTimeOffset(), latest);

    wheel (0.5f, 0.0f);
    EXPECT_FALSE (view.isAutoScrolling());
    EXPECT_TRUE (view.getArrowButton().isVisible());
    EXPECT_DOUBLE_EQ (view.getTimeOffset(), latest);

    wheel (0.5f, 0.0f); // 0.5 × 0.05 s per pixel × 200
    EXPECT_DOUBLE_EQ (view.getTimeOffset(), latest - 5.0);

    // Back past the latest data: scrolling again.
    wheel (-1.0f, 0.0f);
    EXPECT_TRUE (view.isAutoScrolling());
    EXPECT_DOUBLE_EQ (view.getTimeOffset(), latest);
}

TEST_F (LoudnessHistoryGroupTest, APressKeepsScrollingWithLessThanEightPixelsOfData)
{
    // 8 pixels are 0.4 s at 30 s on 600 pixels.
    for (const auto& [seconds, keepsScrolling] : { std::pair { 0.3, true }, std::pair { 0.5, false } })
    {
        SCOPED_TRACE (seconds);
        autoScroll = true;
        auto& view = makeGroup (seconds);
        view.mouseDown (at ({ 100, 100 }, { 100, 100 }));
        EXPECT_EQ (view.isAutoScrolling(), keepsScrolling);
        view.mouseUp (at ({ 100, 100 }, { 100, 100 }));
        history.clear();
    }
}

TEST_F (LoudnessHistoryGroupTest, TheTimerMovesAboutOnePixelPerTick)
{
    struct Case
    {
        int range, interval;
    };

    for (const auto& c : { Case { 20, 33 }, Case { 60, 100 }, Case { 14400, 24000 } })
    {
        SCOPED_TRACE (c.range);
        auto& view = makeGroup (1.0, c.range);
        EXPECT_EQ (view.getTimerIntervalMs(), c.interval);
        history.clear();
    }
}

TEST_F (LoudnessHistoryGroupTest, ATimeRangeNotInTheTableIsSnappedToIt)
{
    auto& view = makeGroup (60.0);

    struct Case
    {
        juce::var value;
        double snapped;
    };

    const Case cases[] = { { -30, 4 }, { -10, 4 }, { 0, 4 }, { "abc", 4 }, { 25.0, 20 }, { 1.0e12, 14400 },
                           { std::nan (""), 4 }, { juce::var(), 4 }, { 7200, 7200 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value.toString());
        const Watchdog watchdog (10, "a paint with a damaged time range");
        view.getTimeRangeValue() = c.value;

        // Whatever the Value holds at this moment, the views use a table value.
        EXPECT_EQ (view.getRange(), c.snapped);
        Snapshot::render (view);
        EXPECT_EQ ((double) view.getTimeRangeValue().getValue(), c.snapped);
        EXPECT_GT (view.getTimerIntervalMs(), 0);
        view.tick();
        Snapshot::render (view);
    }
}

TEST_F (LoudnessHistoryGroupTest, TheReadOutRepaintsWhenTheMouseEntersAndLeaves)
{
    auto& view = makeGroup (60.0);
    auto& info = view.getMousePositionInfo();
    info.setVisible (true);
    auto* recorder = new RepaintRecorder();
    info.setCachedComponentImage (recorder);

    // Nothing else repaints the group while the measurement is paused (or
    // for 24 s at 4 h): entering and leaving must draw and erase the line
    // and the box by themselves.
    history.setPaused (true);

    for (const bool entering : { true, false })
    {
        SCOPED_TRACE (entering ? "enter" : "exit");
        recorder->requests = 0;
        const juce::Point<float> where { entering ? 200.0f : -50.0f, 100.0f };

        if (entering)
            view.mouseEnter (at (where, where));
        else
            view.mouseExit (at (where, where));

        EXPECT_GT (recorder->requests, 0);
    }

    info.setCachedComponentImage (nullptr);
}

TEST_F (LoudnessHistoryGroupTest, AStoppedHostCausesNoRepaints)
{
    auto& view = makeGroup (60.0);
    auto* recorder = new RepaintRecorder();
    view.getTimeGrid().setCachedComponentImage (recorder);
    recorder->requests = 0;

    // No new records (the host stopped): the view stands, nothing repaints.
    for (int i = 0; i < 5; ++i)
        view.tick();

    EXPECT_EQ (recorder->requests, 0);

    // New records move the view by their time.
    append (1, -20.0f);
    view.tick();
    EXPECT_GT (recorder->requests, 0);
    EXPECT_NEAR (view.getTimeOffset(), 60.1 - 30.0, 1.0e-5);
    view.getTimeGrid().setCachedComponentImage (nullptr);
}

TEST_F (LoudnessHistoryGroupTest, OneWheelNotchIsOneStepInBothDirections)
{
    makeGroup (600.0);

    // Notches in (+1) and out (-1), and the range after each.
    const std::pair<int, double> steps[] = { { 1, 20 }, { 1, 10 },  { 1, 8 },  { 1, 6 },   { -1, 8 },
                                             { 1, 6 },  { -1, 8 }, { -1, 10 }, { -1, 20 }, { -1, 30 } };

    for (const auto& [direction, expected] : steps)
    {
        notch (direction);
        EXPECT_EQ (range(), expected) << "after a notch " << (direction > 0 ? "in" : "out");
    }
}

TEST_F (LoudnessHistoryGroupTest, ShiftAndTheWheelPan)
{
    auto& view = makeGroup (600.0);
    EXPECT_DOUBLE_EQ (view.getTimeOffset(), 570.0);

    // Up turns toward earlier times: the first notch detaches, the next pans
    // by 200 pixels a unit of wheel.
    notch (1, 300.0f, true);
    EXPECT_FALSE (view.isAutoScrolling());
    notch (1, 300.0f, true);
    EXPECT_EQ (range(), 30.0);
    EXPECT_NEAR (view.getTimeOffset(), 570.0 - 50.0 / 256.0 * 200.0 * 0.05, 1.0e-9);

    // Down turns toward later times, and back to scrolling at the end.
    notch (-1, 300.0f, true);
    notch (-1, 300.0f, true);
    EXPECT_TRUE (view.isAutoScrolling());
    EXPECT_DOUBLE_EQ (view.getTimeOffset(), 570.0);
}

TEST_F (LoudnessHistoryGroupTest, ZoomingInFromALongSpanLandsOnTheMeasuredData)
{
    // Two minutes measured, seen in spans of 30 minutes and 4 hours; the
    // wheel turns in over the empty left half down to 30 s.
    for (const int longSpan : { 1800, 14400 })
    {
        SCOPED_TRACE (longSpan);
        autoScroll = true;
        auto& view = makeGroup (120.0, longSpan);

        for (const float x : { 100.0f, 290.0f })
        {
            view.getTimeRangeValue() = longSpan;
            Snapshot::deliverMessages();

            while (range() > 30.0)
                notch (1, x);

            // The whole view lies on the measured data.
            EXPECT_GE (view.getTimeOffset(), 0.0) << x;
            EXPECT_LE (view.getTimeOffset() + 30.0, 120.0 + 1.0e-9) << x;
        }

        history.clear();
    }
}

namespace
{
    // An exporter over the fixture's store, as the window's is over the
    // processor's; it counts the exports it starts.
    LoudnessHistoryGroup::Exporter exporterOf (const LoudnessHistoryData& history, int& started)
    {
        return [&history, &started] (const juce::File& logFile, MeasurementExport::Done done)
        {
            ++started;
            MeasurementExport::Source source;
            source.history = &history;
            source.summary.source = "test";
            return std::make_unique<MeasurementExport> (source, logFile, std::move (done));
        };
    }

    juce::File exportFolder()
    {
        auto folder = juce::File (DORVIK_SNAPSHOT_DIR).getSiblingFile ("export-gui-scratch");
        folder.deleteRecursively();
        folder.createDirectory();
        return folder;
    }
}

TEST_F (LoudnessHistoryGroupTest, ContextMenuOffersTheExportWhichOpensTheSaveDialog)
{
    makeGroup (40.0);
    int started = 0;
    EXPECT_FALSE (group->createContextMenu().containsAnyActiveItems());
    group->setExporter (exporterOf (history, started));

    bool found = false;

    const auto menu = group->createContextMenu();

    for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
    {
        if (item.getItem().itemID == LoudnessHistoryGroup::exportItemId)
        {
            found = true;
            EXPECT_EQ (item.getItem().text, juce::String (juce::CharPointer_UTF8 ("Export measurement\xe2\x80\xa6")));
            EXPECT_TRUE (item.getItem().isEnabled);
        }
    }

    EXPECT_TRUE (found);

    // A right click opens the menu (and starts no drag); the item the dialog.
    OnScreen::show (*group);
    const bool scrolling = group->isAutoScrolling();
    group->mouseDown (Snapshot::mouseEvent (*group, { 300, 100 }, { 300, 100 },
                                            juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    // The menu is a window of its own on the screen.
    const auto otherWindow = [this]() -> juce::Component*
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* window = juce::Desktop::getInstance().getComponent (i); window != group.get() && window->isShowing())
                return window;

        return nullptr;
    };

    ASSERT_TRUE (Snapshot::waitUntil ([&] { return otherWindow() != nullptr; }));
    Snapshot::save (Snapshot::render (*otherWindow()), "history-context-menu");
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (group->isAutoScrolling(), scrolling);

    EXPECT_EQ (group->getExportChooser(), nullptr);
    group->contextMenuItemChosen (LoudnessHistoryGroup::exportItemId);
    EXPECT_NE (group->getExportChooser(), nullptr);

    // Without a desktop's own dialog, the framework's: a save dialog with
    // the default name, opened without blocking.
    juce::FileChooserDialogBox* dialog = nullptr;
    ASSERT_TRUE (Snapshot::waitUntil ([&]
    {
        dialog = dynamic_cast<juce::FileChooserDialogBox*> (otherWindow());
        return dialog != nullptr;
    }));
    dialog->setSize (600, 400);
    Snapshot::save (Snapshot::render (*dialog), "history-export-dialog");
    auto* content = dialog->getContentComponent();
    ASSERT_NE (content, nullptr);
    const juce::FileBrowserComponent* browser = nullptr;

    for (int i = 0; i < content->getNumChildComponents(); ++i)
        if (auto* inside = dynamic_cast<juce::FileBrowserComponent*> (content->getChildComponent (i)))
            browser = inside;

    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (browser->isSaveMode());
    EXPECT_EQ (browser->getSelectedFile (0).getFileName(), LoudnessHistoryGroup::defaultExportName);

    // Nothing is written before the dialog hands over a file.
    EXPECT_EQ (started, 0);
    group.reset();
    EXPECT_TRUE (Snapshot::waitUntil ([&] { return otherWindow() == nullptr; }));
}

TEST_F (LoudnessHistoryGroupTest, TheChosenFileGetsTheLogAndTheSummaryBesideIt)
{
    makeGroup (40.0);
    int started = 0;
    group->setExporter (exporterOf (history, started));
    juce::StringArray errors;
    group->showExportError = [&errors] (const juce::String& error) { errors.add (error); };

    const auto log = exportFolder().getChildFile (LoudnessHistoryGroup::defaultExportName);
    group->exportTo (log);
    ASSERT_NE (group->getCurrentExport(), nullptr);
    EXPECT_TRUE (Snapshot::waitUntil ([this] { return group->getCurrentExport()->isFinished(); }));
    EXPECT_EQ (errors.joinIntoString ("; "), "");

    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    lines.removeEmptyStrings();
    EXPECT_EQ (lines.size(), 401);
    EXPECT_EQ (lines[0], MeasurementLog::traceHeader().trimEnd());
    EXPECT_TRUE (log.getSiblingFile ("Dorvik measurement.json").loadFileAsString().startsWith ("{\"file\": \"test\""));

    // A cancelled dialog writes nothing.
    group->exportTo (juce::File());
    EXPECT_EQ (started, 1);
}

TEST_F (LoudnessHistoryGroupTest, AnExportThatCannotBeWrittenIsToldAndLeavesTheFileAlone)
{
    makeGroup (40.0);
    int started = 0;
    group->setExporter (exporterOf (history, started));
    juce::StringArray errors;
    group->showExportError = [&errors] (const juce::String& error) { errors.add (error); };

    const auto folder = exportFolder();
    const auto fifo = folder.getChildFile ("pipe.csv");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto missing = folder.getChildFile ("no such folder").getChildFile ("log.csv");

    for (const auto& file : { fifo, missing })
    {
        errors.clear();
        group->exportTo (file);
        EXPECT_TRUE (Snapshot::waitUntil ([&errors] { return ! errors.isEmpty(); })) << file.getFullPathName();
        EXPECT_TRUE (errors[0].contains (file.getFullPathName())) << errors[0];
    }

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
