/*
 * Groups the time grid, the clipped graphs, the mouse read-out and a jump-to-latest arrow over one
 * time window. The window's left edge lives in an external offset store, and its span is the
 * time-range Value snapped to the HistoryTimeRanges table. updateViews hands offset and range to
 * every child. While auto-scrolling, a timer keeps the window's right edge at the data's duration;
 * drag, wheel and the arrow switch between that and a detached view, in which the timer repaints
 * only new data. Exports go through the exporter callback, and each async callback is guarded by a
 * SafePointer.
 */
#include "LoudnessHistoryGroup.h"

#include "../../processor/state/HistoryTimeRanges.h"
#include "../shared/TooltipWithComponents.h"
#include "History.h"

#include <cmath>

//==============================================================================
LoudnessHistoryGroup::ArrowButton::ArrowButton() : juce::Button ("arrowButton")
{
    colourValue.addListener (this);
}

LoudnessHistoryGroup::ArrowButton::~ArrowButton()
{
    colourValue.removeListener (this);
}

bool LoudnessHistoryGroup::ArrowButton::hitTest (int x, int y)
{
    // The triangle (0, 0), (w, h/2), (0, h).
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    // A button with no size is never hit, which also keeps the divisions below away from zero.
    if (w <= 0.0f || h <= 0.0f)
        return false;

    const float px = (float) x / w;
    const float py = (float) y / h;
    // The point is normalised to 0..1. In the upper half it must lie left of the edge from (0, 0)
    // to the tip, in the lower half left of the edge from the tip to (0, h). Example: on a 17 × 34
    // button, (4, 10) is inside and (12, 8) is not.
    return py < 0.5f ? px < 2.0f * py : px < 2.0f - 2.0f * py;
}

void LoudnessHistoryGroup::ArrowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    juce::Path triangle;
    triangle.addTriangle (0.0f, 0.0f, w, h / 2.0f, 0.0f, h);

    const auto colour = juce::Colour::fromString (colourValue.toString());
    // Hovering or pressing only brightens the fill.
    g.setColour (highlighted || down ? colour.brighter (0.4f) : colour);
    g.fillPath (triangle);
}

void LoudnessHistoryGroup::ArrowButton::mouseMove (const juce::MouseEvent& event)
{
    juce::Button::mouseMove (event);

    // Forwarding moves keeps the mouse read-out following while the pointer is over the button.
    if (auto* group = getParentComponent())
        group->mouseMove (event.getEventRelativeTo (group));
}

//==============================================================================
LoudnessHistoryGroup::LoudnessHistoryGroup (const LoudnessHistoryData& data, bool& autoScrollFlag,
                                            double& timeOffset, TooltipWithComponents* help,
                                            HelpLabelFactory createHelpLabel)
    : historyData (data), autoScroll (&autoScrollFlag), timeOffsetStore (&timeOffset), timeGrid (&data),
      mousePositionInfo (&data)
{
    // The read-out and the arrow are added hidden; the arrow is shown only while auto-scroll is
    // off.
    addAndMakeVisible (timeGrid);
    addAndMakeVisible (clipper);
    addChildComponent (mousePositionInfo);
    addChildComponent (arrowButton);

    // Children are bound before the group starts listening, and bound again on each change in
    // valueChanged.
    passValuesToChildren();
    arrowButton.addListener (this);

    for (auto* value : { &timeRangeValue, &timeCaptionModeValue, &linesColour, &captionsColour, &mousePositionInfoColour })
        value->addListener (this);

    if (help != nullptr && createHelpLabel)
    {
        help->addHelpLabel (&mousePositionInfo, createHelpLabel ("Mouse position info\n\nDisplays the measurement values\ncorresponding to the mouse cursor\nover the history graphs."));
        help->addHelpLabel (&arrowButton, createHelpLabel ("Jumps forward to the latest measurement\ndata and re-enables auto-scrolling."));
    }

    // The auto-scroll flag and the offset are held by reference, so the view is read from that
    // storage and written back to it.
    arrowButton.setVisible (! *autoScroll);

    // A non-finite stored offset is replaced by a window that ends at the current duration.
    if (! std::isfinite (*timeOffsetStore))
        *timeOffsetStore = duration() - getRange();

    // Baselines for timerCallback, so the first tick repaints only what arrives after
    // construction.
    recordsAtLastTick = historyData.getNumberOfRecords();
    durationAtLastTick = duration();
    refresh();
}

LoudnessHistoryGroup::~LoudnessHistoryGroup()
{
    // Both timers stop before the listeners are removed, so no callback reaches a group being
    // destroyed.
    stopTimer();
    mouseWheelXTimer.stopTimer();
    arrowButton.removeListener (this);

    for (auto* value : { &timeRangeValue, &timeCaptionModeValue, &linesColour, &captionsColour, &mousePositionInfoColour })
        value->removeListener (this);
}

//==============================================================================
int LoudnessHistoryGroup::snapToTable (const juce::var& value)
{
    // Strings are parsed as numbers first, so a range stored as text still maps onto a table
    // entry.
    return HistoryTimeRanges::nearest (value.isString() ? value.toString().getDoubleValue() : (double) value);
}

double LoudnessHistoryGroup::getRange() const
{
    return (double) snapToTable (timeRangeValue.getValue());
}

//==============================================================================
void LoudnessHistoryGroup::setLayout (int height, int width, int bottom, int top, juce::Rectangle<int> bounds)
{
    graphHeight = height;
    graphWidth = width;
    barsBottom = bottom;
    graphTop = top;
    mousePositionInfo.setLineBottom (barsBottom - graphTop);

    // setBounds with unchanged bounds would not call resized, so the new layout numbers are
    // applied directly.
    if (bounds == getBounds())
        resized();
    else
        setBounds (bounds);
}

void LoudnessHistoryGroup::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The grid reaches 32 pixels below the bars' bottom, measured from the graph top; the clipper
    // covers only graphHeight; the read-out spans the whole group.
    timeGrid.setBounds (0, 0, juce::jmax (0, graphWidth), juce::jmax (0, barsBottom + 32 - graphTop));
    clipper.setBounds (0, 0, w, juce::jmax (0, graphHeight));
    mousePositionInfo.setBounds (0, 0, juce::jmax (0, graphWidth), h);
    // The 17 × 34 arrow sits 3 pixels in from the right edge with its top at (h - 69) / 2, for
    // example 65 in a group 200 pixels high.
    arrowButton.setBounds (w - 20, (h - 69) / 2, 17, 34);

    // Restarting recomputes the timer interval, which depends on the new width.
    if (*autoScroll)
        startAutoScroll();

    updateViews();
}

void LoudnessHistoryGroup::paint (juce::Graphics&)
{
    // Hides the arrow at paint time whenever the flag is on.
    if (*autoScroll && arrowButton.isVisible())
        arrowButton.setVisible (false);
}

//==============================================================================
void LoudnessHistoryGroup::updateViews()
{
    const double offset = *timeOffsetStore;
    const double range = getRange();
    timeGrid.setTimeOffsetAndRange (offset, range);

    // Children that are not History objects cannot take the window and are only repainted.
    for (auto* child : clipper.getChildren())
    {
        if (auto* history = dynamic_cast<History*> (child))
            history->setTimeOffsetAndRange (offset, range);
        else
            child->repaint();
    }

    mousePositionInfo.setTimeOffsetAndRange (offset, range);
}

void LoudnessHistoryGroup::startAutoScroll()
{
    *autoScroll = true;
    arrowButton.setVisible (false);

    // With no size the timer stops until resized restarts it. Otherwise it ticks once per pixel of
    // time, never faster than minimumTimerInterval allows: 20 s over 400 pixels gives 50 ms.
    if (getWidth() <= 0 || getHeight() <= 0)
        stopTimer();
    else
        startTimer ((int) juce::jmax ((double) minimumTimerInterval, getRange() * 1000.0 / getWidth()));
}

void LoudnessHistoryGroup::stopAutoScroll()
{
    *autoScroll = false;
    // The timer keeps running while detached, and timerCallback then only repaints new data.
    arrowButton.setVisible (true);
}

void LoudnessHistoryGroup::refresh()
{
    if (*autoScroll)
        *timeOffsetStore = duration() - getRange();

    updateViews();
    repaint();
}

void LoudnessHistoryGroup::startOver()
{
    // The window is set to end at time 0 and the counters are zeroed, so the next tick repaints
    // everything.
    startAutoScroll();
    *timeOffsetStore = -getRange();
    recordsAtLastTick = 0;
    durationAtLastTick = 0.0;
    updateViews();
    repaint();
}

void LoudnessHistoryGroup::timerCallback()
{
    // While paused, neither the window nor the counters move.
    if (historyData.isPaused())
        return;

    const int count = historyData.getNumberOfRecords();
    const double now = duration();

    if (*autoScroll)
    {
        // Views repaint only when the window really moved: a stopped host
        // adds no records and costs nothing here.
        *timeOffsetStore = now - getRange();
        updateViews();
    }
    else if (count != recordsAtLastTick || now != durationAtLastTick)
    {
        // Detached, the window stays put and only the newly arrived data is repainted.
        repaintNewData (recordsAtLastTick, count);
    }

    recordsAtLastTick = count;
    durationAtLastTick = now;
}

void LoudnessHistoryGroup::repaintNewData (int previousCount, int count)
{
    // A first batch of records, or a count that fell, repaints everything.
    if (previousCount == 0 || count < previousCount)
    {
        repaint();
        return;
    }

    // New records change the graphs from the last one drawn to the right
    // edge (the latest value runs on flat); a caption can appear for a line
    // the data has reached, up to half a caption left of it.
    const double range = getRange();
    const double width = getWidth();
    const double pixelsPerSecond = width / range;
    // x is where the data drawn at the last tick ended. The margin is 60 pixels plus twice the
    // width of one 0.1 s record, at least 1 pixel each. Example: 20 s over 400 pixels gives 20
    // px/s and a margin of 64, so data that ended 15 s after the left edge repaints from x 236.
    const double x = (durationAtLastTick - *timeOffsetStore) * pixelsPerSecond;
    const double margin = 60.0 + 2.0 * juce::jmax (1.0, 0.1 * pixelsPerSecond);
    const int left = (int) juce::jlimit (0.0, width, std::floor (x - margin));

    if (left < getWidth())
        repaint (left, 0, getWidth() - left, getHeight());
}

//==============================================================================
void LoudnessHistoryGroup::mouseMove (const juce::MouseEvent&)
{
    mousePositionInfo.followMouse();
}

void LoudnessHistoryGroup::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu() && exporter)
    {
        // A menu press does not count as a drag press, which valueChanged checks through
        // mouseIsDown.
        mouseIsDown = false;
        juce::Component::SafePointer<LoudnessHistoryGroup> safe (this);
        // The menu is asynchronous; the SafePointer drops the choice if the group is gone by then.
        createContextMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                           [safe] (int itemId)
                                           {
                                               if (safe != nullptr)
                                                   safe->contextMenuItemChosen (itemId);
                                           });
        return;
    }

    mouseIsDown = true;
    const double range = getRange();
    const double width = juce::jmax (1, getWidth());
    const double secondsPerPixel = range / width;

    // A press detaches auto-scroll only when the data is wider than 8 pixels, and pins the window
    // to the latest data first, so the drag starts from what was on screen.
    if (duration() > 8.0 * secondsPerPixel && *autoScroll)
    {
        stopAutoScroll();
        *timeOffsetStore = duration() - range;
    }

    // The drag anchors on the time under the pointer and keeps the window and table index of the
    // press, so zoom and pan are computed from the press rather than added up step by step.
    anchorTime = (double) event.position.x * range / width + *timeOffsetStore;
    offsetAtMouseDown = *timeOffsetStore;
    rangeAtMouseDown = range;
    rangeIndexAtMouseDown = HistoryTimeRanges::indexOfSeconds (range);
}

void LoudnessHistoryGroup::mouseDrag (const juce::MouseEvent& event)
{
    // The press opened the context menu.
    if (event.mods.isPopupMenu() && exporter)
        return;

    const int dy = event.getDistanceFromDragStartY();
    const int dx = event.getDistanceFromDragStartX();
    const double width = juce::jmax (1, getWidth());
    auto& offset = *timeOffsetStore;

    // 40 pixels per table step: down zooms in, up zooms out.
    const double newRange = HistoryTimeRanges::clampedSecondsOfIndex (rangeIndexAtMouseDown - dy / 40);

    if (newRange != getRange())
    {
        // The zoom keeps the anchor at the same fraction of the window: anchor 50 s and window
        // 40–60 s, zoomed to 10 s, give 45–55 s.
        offset = anchorTime - (anchorTime - offsetAtMouseDown) * newRange / rangeAtMouseDown;
        // Writing the range notifies valueChanged, which leaves the offset alone while mouseIsDown
        // is set.
        timeRangeValue = (int) newRange;
    }

    const double range = newRange;
    const double secondsPerPixel = range / width;
    const double now = duration();

    // Panning keeps the anchor time under the pointer once the data is wider than 8 pixels.
    if (now > 8.0 * secondsPerPixel && dx != 0)
        offset = anchorTime - (double) event.position.x * secondsPerPixel;

    // Dragging more than one pixel past the latest data pins the window to it and resumes
    // auto-scroll; dropping 10% of a window behind the data detaches it again.
    if (offset + range > now + secondsPerPixel)
    {
        offset = now - range;
        startAutoScroll();
    }

    if (*autoScroll && now > offset + 1.1 * range)
        stopAutoScroll();

    // The window's end never goes below 8 pixels' worth of time. With that much data the window
    // stops there; with less, it is pinned to the latest data and auto-scrolls.
    if (8.0 * secondsPerPixel > offset + range)
    {
        if (now > 8.0 * secondsPerPixel)
        {
            offset = 8.0 * secondsPerPixel - range;
        }
        else
        {
            offset = now - range;
            startAutoScroll();
        }
    }

    updateViews();
}

void LoudnessHistoryGroup::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& details)
{
    const double width = juce::jmax (1, getWidth());
    const double range = getRange();
    const double now = duration();
    auto& offset = *timeOffsetStore;

    // X11 has no horizontal wheel for the framework: Shift turns the wheel
    // into one, as in other audio programs.
    auto wheel = details;

    if (event.mods.isShiftDown() && wheel.deltaX == 0.0f)
        std::swap (wheel.deltaX, wheel.deltaY);

    // At either end of the table a zoom step would change nothing, so the delta is ignored.
    const bool zoomOutAtEnd = wheel.deltaY < 0.0f && range >= (double) HistoryTimeRanges::longest();
    const bool zoomInAtEnd = wheel.deltaY > 0.0f && range <= (double) HistoryTimeRanges::shortest();

    if (wheel.deltaY != 0.0f && ! wheel.isInertial && ! zoomOutAtEnd && ! zoomInAtEnd
        && std::abs (wheel.deltaY) > std::abs (wheel.deltaX))
    {
        // The anchor stays on measured data, so zooming in from a long span
        // lands on the programme and not on the empty time before it.
        if (! mouseWheelXTimer.isTimerRunning())
            wheelAnchorTime = juce::jlimit (0.0, juce::jmax (0.0, now), (double) event.position.x * range / width + offset);

        // Restarting the 250 ms timer on every zoom event keeps the anchor fixed through a quick
        // burst of events.
        mouseWheelXTimer.startTimer (250);

        // A notch is one step, whichever way the wheel turned before.
        if (wheelAccumulator != 0.0 && (wheelAccumulator > 0.0) != (wheel.deltaY > 0.0f))
            wheelAccumulator = 0.0;

        wheelAccumulator += (double) wheel.deltaY / wheelNotch;
        // Deltas add up in units of wheelNotch. Whole steps are taken, truncated toward zero with
        // a 1e-6 allowance for rounding, and the remainder carries over: exactly one notch gives
        // one step, while 0.4 notch waits for more.
        const int steps = (int) (wheelAccumulator + (wheelAccumulator > 0.0 ? 1.0e-6 : -1.0e-6));
        wheelAccumulator -= steps;
        // Positive wheel deltas lower the table index.
        const double newRange = steps == 0 ? range : (double) HistoryTimeRanges::clampedSecondsOfIndex (
                                                                     HistoryTimeRanges::indexOfSeconds (range) - steps);

        if (newRange != range)
        {
            if (*autoScroll)
            {
                // Leaving auto-scroll pins the window to the latest data before it is rescaled
                // around the anchor.
                stopAutoScroll();
                offset = now - range;
            }

            offset = wheelAnchorTime - (wheelAnchorTime - offset) * newRange / range;

            // Zooming in shows data rather than the time before the start
            // while there is more of it to the right.
            if (newRange < range && offset < 0.0 && offset + newRange < now)
                offset = juce::jmin (0.0, now - newRange);

            timeRangeValue = (int) newRange;
            const double secondsPerPixel = newRange / width;

            // The same 8-pixel floor as in dragging, pinned to the latest data when there is less
            // than that.
            if (8.0 * secondsPerPixel > newRange + offset)
                offset = now >= 8.0 * secondsPerPixel ? 8.0 * secondsPerPixel - newRange : now - newRange;

            refresh();

            // A zoomed window that reaches the latest data is pinned there, and auto-scroll
            // resumes.
            if (offset + newRange >= now)
            {
                offset = now - newRange;
                startAutoScroll();
                refresh();
            }
        }
    }

    if (wheel.deltaX != 0.0f)
    {
        // Auto-scrolling already shows the latest data.
        if (*autoScroll && wheel.deltaX < 0.0f)
            return;

        const double currentRange = getRange();
        const double secondsPerPixel = currentRange / width;
        // A horizontal delta of 1 pans 200 pixels' worth of time, and positive deltas move toward
        // earlier times: 0.1 at 0.05 s per pixel moves 1 s.
        offset -= (double) wheel.deltaX * secondsPerPixel * 200.0;

        if (wheel.deltaX > 0.0f)
        {
            if (8.0 * secondsPerPixel > currentRange + offset && now > 8.0 * secondsPerPixel)
                offset = 8.0 * secondsPerPixel - currentRange;

            // The first pan toward earlier times only detaches the view.
            if (*autoScroll && now > 8.0 * secondsPerPixel)
            {
                offset = now - currentRange;
                stopAutoScroll();
            }
        }
        else if (offset + currentRange > now)
        {
            // Panning past the latest data pins the window there and resumes auto-scroll.
            offset = now - currentRange;
            startAutoScroll();
        }

        updateViews();
    }
}

void LoudnessHistoryGroup::buttonClicked (juce::Button*)
{
    // The arrow jumps to the latest data and auto-scrolls.
    startAutoScroll();
    *timeOffsetStore = duration() - getRange();
    updateViews();
}

//==============================================================================
void LoudnessHistoryGroup::passValuesToChildren()
{
    // Binding the group's Values to others (the container does) leaves the
    // children on the old sources: they follow on every change.
    timeGrid.getTimeCaptionModeValue().referTo (timeCaptionModeValue);
    timeGrid.getLinesColourValue().referTo (linesColour);
    timeGrid.getCaptionsColourValue().referTo (captionsColour);
    mousePositionInfo.getTimeCaptionModeValue().referTo (timeCaptionModeValue);
    mousePositionInfo.getColourValue().referTo (mousePositionInfoColour);
    arrowButton.getColourValue().referTo (captionsColour);
}

void LoudnessHistoryGroup::valueChanged (juce::Value& value)
{
    // Rebinding on every change keeps the children on the group's current Value sources.
    passValuesToChildren();

    if (value.refersToSameSourceAs (timeRangeValue))
    {
        // A hostile state or preset can hold any number, or none: the view
        // only ever uses a table value, and the Value is put right.
        const int snapped = snapToTable (timeRangeValue.getValue());

        // A non-numeric Value, or one off the table, is overwritten with the snapped entry, which
        // notifies once more with a table value.
        if (! (timeRangeValue.getValue().isInt() || timeRangeValue.getValue().isDouble())
            || (double) timeRangeValue.getValue() != (double) snapped)
            timeRangeValue = snapped;

        if (! mouseIsDown)
        {
            const double range = getRange();
            const double offset = *timeOffsetStore;

            // Outside a drag, a range change re-pins the window to the latest data when
            // auto-scrolling, or when the new window would end past the data or before 0; this
            // also restarts the timer for the new range.
            if (*autoScroll || offset + range > duration() || offset + range < 0.0)
            {
                *timeOffsetStore = duration() - range;
                startAutoScroll();
            }
        }
    }

    updateViews();
}

//==============================================================================
juce::PopupMenu LoudnessHistoryGroup::createContextMenu() const
{
    juce::PopupMenu menu;
    // The item is enabled only while an exporter is set.
    menu.addItem (exportItemId, juce::String (juce::CharPointer_UTF8 ("Export measurement\xe2\x80\xa6")), exporter != nullptr);
    return menu;
}

void LoudnessHistoryGroup::contextMenuItemChosen (int itemId)
{
    if (itemId == exportItemId)
        launchExportChooser();
}

void LoudnessHistoryGroup::launchExportChooser()
{
    // The start folder is the last one used, then the documents folder, then home.
    if (! lastExportFolder.isDirectory())
        lastExportFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    // Not every desktop makes a documents folder.
    if (! lastExportFolder.isDirectory())
        lastExportFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // The chooser is kept as a member so it outlives this call while the dialog is open; the
    // SafePointer drops the result if the group is gone.
    exportChooser = std::make_unique<juce::FileChooser> ("Export measurement", lastExportFolder.getChildFile (defaultExportName),
                                                         "*.csv");
    juce::Component::SafePointer<LoudnessHistoryGroup> safe (this);
    exportChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting,
                                [safe] (const juce::FileChooser& chooser)
                                {
                                    if (safe != nullptr)
                                        safe->exportTo (chooser.getResult());
                                });
}

void LoudnessHistoryGroup::exportTo (const juce::File& logFile)
{
    // A cancelled chooser yields an empty File, and nothing happens.
    if (logFile == juce::File() || ! exporter)
        return;

    // The chosen folder becomes the start folder of the next export.
    lastExportFolder = logFile.getParentDirectory();
    juce::Component::SafePointer<LoudnessHistoryGroup> safe (this);
    const auto name = logFile.getFileName();

    // A new export replaces one still running, which then writes nothing.
    currentExport = exporter (logFile, [safe, name] (const juce::String& error)
                              {
                                  // Nothing is shown for an empty error or a group that is gone.
                                  // Otherwise the error goes to showExportError when it is set,
                                  // else to an asynchronous warning box that names the file.
                                  if (error.isEmpty() || safe == nullptr)
                                      return;

                                  if (safe->showExportError)
                                      safe->showExportError (error);
                                  else
                                      juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                                              "Export measurement",
                                                                              "Cannot export the measurement to \"" + name + "\":\n" + error);
                              });
}
