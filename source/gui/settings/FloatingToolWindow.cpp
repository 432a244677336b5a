#include "FloatingToolWindow.h"

#include "../shared/QueuedXEvents.h"
#include "Settings.h"
#include "WindowManagerPlace.h"

namespace
{
    juce::BorderSize<int> frameOf (const juce::Component& window)
    {
        if (auto* peer = window.getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                return *frame;

        return {};
    }
}

FloatingToolWindow::FloatingToolWindow (std::unique_ptr<Settings> content, juce::Value& showFloatingValue,
                                        juce::String& stateText, const juce::CriticalSection& lock,
                                        juce::LookAndFeel& frameLookAndFeel,
                                        std::function<std::optional<bool>()> editorShown)
    : juce::DialogWindow ("Settings and Presets", juce::Colours::lightgrey, true, true),
      windowStateText (stateText),
      stateLock (lock),
      isEditorShown (std::move (editorShown))
{
    // Both make the window anew here: before it is shown, so that it is made
    // and shown once.
    setUsingNativeTitleBar (true);
    setAlwaysOnTop (true);
    setResizable (true, false);
    setContentOwned (content.release(), false);
    updateResizeLimits();
    restorePlace();
    setVisible (true);
    startTimer (100);

    setLookAndFeel (&frameLookAndFeel);
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (127, 127, 127));
    showValue.referTo (showFloatingValue);
}

FloatingToolWindow::~FloatingToolWindow()
{
    stopTimer();
    clearContentComponent();
    setLookAndFeel (nullptr);
}

void FloatingToolWindow::restorePlace()
{
    juce::String stored;
    {
        const juce::ScopedLock lock (stateLock);
        stored = windowStateText;
    }

    const bool restored = stored.isNotEmpty() && restoreWindowStateFromString (stored);
    const auto storedPlace = restored ? placeIn (stored) : std::nullopt;

    // The framework's restore may learn the window manager's frame on the
    // way, after it has applied the size limits of a window without one
    // (the window then stood a frame narrower and shorter than its place).
    updateResizeLimits();

    // The inside's place, as stored. The framework's restore leaves a window
    // whose frame it does not know yet where the stored frame went (for the
    // window manager to frame it there, which is done here when the window
    // is shown), and keeps a window on a screen in its own way.
    if (storedPlace.has_value())
        setBoundsConstrained (storedPlace->withWidth (contentWidth));

    // A place stored on a display that is gone, or above the top of the
    // screen, would leave a window that cannot be reached.
    if (! storedPlace.has_value() || ! isTitleBarOnScreen())
        centreWithSize (contentWidth, defaultHeight);

    placeToKeep = getBounds();
    ticksToKeepPlace = ticksToSettle;
    ticksAtPlace = 0;
}

std::optional<juce::Rectangle<int>> FloatingToolWindow::placeIn (const juce::String& windowState)
{
    // The framework's form: "[fs] x y width height [frame top left bottom
    // right]", the place being the window's inside, without the frame. Read
    // here because after the framework's restore the bounds may stand where
    // the frame is to go, not where the inside is.
    auto tokens = juce::StringArray::fromTokens (windowState, false);
    tokens.removeEmptyStrings();

    if (tokens[0] == "fs")
        tokens.remove (0);

    if (tokens.size() < 4)
        return std::nullopt;

    const juce::Rectangle<int> place (tokens[0].getIntValue(), tokens[1].getIntValue(), tokens[2].getIntValue(),
                                      tokens[3].getIntValue());
    return place.isEmpty() ? std::nullopt : std::optional<juce::Rectangle<int>> (place);
}

bool FloatingToolWindow::isOffByTheFrame (juce::Rectangle<int> place, juce::Rectangle<int> wanted,
                                          juce::BorderSize<int> frame)
{
    const auto oneOf = [] (int difference, int frameSize)
    {
        return difference == 0 || difference == frameSize || difference == -frameSize;
    };

    return oneOf (place.getX() - wanted.getX(), frame.getLeft()) && oneOf (place.getY() - wanted.getY(), frame.getTop())
        && oneOf (place.getWidth() - wanted.getWidth(), frame.getLeftAndRight())
        && oneOf (place.getHeight() - wanted.getHeight(), frame.getTopAndBottom());
}

void FloatingToolWindow::keepRestoredPlace (bool placeIsCurrent)
{
    // The framework allows for the window manager's frame only once it knows
    // it, which for a new or re-shown window can come before or after the
    // place is set: depending on that the window lands a title bar lower
    // and a frame shorter. Once the frame is known, a place off by just that
    // is set again until the window has stayed there for a few ticks. Any
    // other place is the user's, who moved the window at once.
    if (! placeToKeep.has_value() || ! isVisible())
        return;

    // With events the framework has not dispatched yet, its place for the
    // window may be one the user has just moved it from: setting the
    // restored place then would take the window back from the user. The
    // events are handed over now, so the next tick knows; under load events
    // wait at every tick, and waiting longer would leave the window off.
    if (! placeIsCurrent && ! waitedForEvents)
    {
        waitedForEvents = true;

        if (--ticksToKeepPlace <= 0)
            placeToKeep.reset();

        return;
    }

    waitedForEvents = false;
    auto* peer = getPeer();
    const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
    const bool framed = static_cast<bool> (frame);

    if (framed && getBounds() != *placeToKeep)
    {
        if (! isOffByTheFrame (getBounds(), *placeToKeep, *frame))
        {
            placeToKeep.reset();
            return;
        }

        // The user may have moved the window since the framework last heard
        // of it (the events are on their way): only a window that still
        // stands where the framework thinks is put back.
        const auto shown = WindowManagerPlace::shownPlace (*this);
        QueuedXEvents::handOver (*this);

        if (shown.has_value() && shown->getPosition() == getPosition())
            setBounds (*placeToKeep);

        ticksAtPlace = 0;
    }
    else if (framed && ++ticksAtPlace >= ticksAtPlaceToSettle)
    {
        placeToKeep.reset();
        return;
    }

    // Without a window manager there is no frame, and nothing moves the
    // window; nor is a window the user takes away within a second fought for
    // longer than that.
    if (--ticksToKeepPlace <= 0)
        placeToKeep.reset();
}

bool FloatingToolWindow::isTitleBarOnScreen() const
{
    const auto bounds = getScreenBounds();
    const int top = frameOf (*this).getTop();
    const juce::Rectangle<int> titleBar (bounds.getX(), bounds.getY() - top, bounds.getWidth(), juce::jmax (top, 20));

    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
    {
        const auto visible = display.userArea.getIntersection (titleBar);

        if (visible.getWidth() >= 40 && visible.getHeight() >= juce::jmin (10, titleBar.getHeight()))
            return true;
    }

    return false;
}

void FloatingToolWindow::updateResizeLimits()
{
    // The limits count the native frame; the content stays 380 wide. The
    // framework hands the window manager the limits less the frame it knows,
    // and it learns of a new window's frame from the window manager's events
    // at any moment, not at our tick: limits for one frame, handed over with
    // another, narrowed the window by the frame's sides, and putting it back
    // raced a user who moved it at once. So until the frame is known, where
    // a window manager is going to tell it, the limits allow the content's
    // width with any frame or none.
    auto* peer = getPeer();
    const auto known = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
    const auto frame = known ? std::optional<juce::BorderSize<int>> (*known) : std::nullopt;

    if (limitsApplied && frame == appliedFrame)
        return;

    limitsApplied = true;
    appliedFrame = frame;
    const auto sides = frame.value_or (juce::BorderSize<int>());
    const int width = contentWidth + sides.getLeftAndRight();
    const bool frameToCome = ! frame.has_value() && WindowManagerPlace::announcesFrames();
    setResizeLimits (width, minimumHeight + sides.getTopAndBottom(), frameToCome ? width + anyFrameSides : width,
                     maximumHeight + sides.getTopAndBottom());
}

void FloatingToolWindow::parentHierarchyChanged()
{
    juce::DialogWindow::parentHierarchyChanged();
    updateResizeLimits();
}

void FloatingToolWindow::storeSettledWindowState()
{
    // A place on the way to the restored one is not where the user left it.
    if (! placeToKeep.has_value())
        storeWindowState();
}

void FloatingToolWindow::storeWindowState()
{
    placeToKeep.reset();
    const auto state = getWindowStateAsString();
    const juce::ScopedLock lock (stateLock);

    if (state != windowStateText)
        windowStateText = state;
}

void FloatingToolWindow::timerCallback()
{
    followEditor();
    // After the editor's query above, which reads what came meanwhile.
    const bool placeIsCurrent = ! QueuedXEvents::handOver (*this);
    updateResizeLimits();
    keepRestoredPlace (placeIsCurrent);

    // A hidden window's place is not where the user left it.
    if (isVisible())
        storeSettledWindowState();
}

void FloatingToolWindow::followEditor()
{
    const auto editorShown = isEditorShown != nullptr ? isEditorShown() : std::nullopt;

    if (! editorShown.has_value())
        return;

    if (! *editorShown && isVisible())
    {
        storeSettledWindowState();
        setVisible (false);
        hiddenWithEditor = true;
    }
    else if (*editorShown && hiddenWithEditor)
    {
        // Only a window that went with the editor: one the user closed
        // stays closed.
        hiddenWithEditor = false;
        restorePlace();
        setVisible (true);
    }
}

void FloatingToolWindow::setVisible (bool shouldBeVisible)
{
    // Shown again where it stands: where it was put back (restorePlace),
    // not where the window manager would put a new window.
    if (shouldBeVisible && ! isVisible())
    {
        // The limits go with the place, for the frame known now.
        updateResizeLimits();
        WindowManagerPlace::askForCurrentPlace (*this);
    }

    juce::DialogWindow::setVisible (shouldBeVisible);
}

void FloatingToolWindow::focusOfChildComponentChanged (FocusChangeType)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused != nullptr && focused != this && isParentOf (focused))
        lastFocusedInside = focused;
}

void FloatingToolWindow::focusGained (FocusChangeType cause)
{
    // The window server's focus event for a window just shown can come after
    // a field inside took the keyboard (a dialog opened at once), and the
    // framework then gives the keyboard to the window itself: the field gets
    // it back. The same when the user comes back by the title bar. A click
    // into the window's own background keeps it.
    if (cause != focusChangedDirectly || lastFocusedInside == nullptr)
        return;

    juce::Component::SafePointer<juce::Component> field (lastFocusedInside);
    juce::MessageManager::callAsync ([field]
    {
        if (field != nullptr && field->isShowing() && ! field->hasKeyboardFocus (false))
            field->grabKeyboardFocus();
    });
}

void FloatingToolWindow::giveKeyboardFocus (juce::Component& inside)
{
    inside.grabKeyboardFocus();

    if (auto* window = dynamic_cast<FloatingToolWindow*> (inside.getTopLevelComponent()))
        window->lastFocusedInside = &inside;
}

void FloatingToolWindow::closeButtonPressed()
{
    // Gone from the screen at once; the panel deletes the window when it
    // sees the Value, exactly once, whoever turned it off.
    setVisible (false);
    showValue = false;
}

bool FloatingToolWindow::escapeKeyPressed()
{
    // The framework's Escape only hides the window, which would leave the
    // settings unreachable until the editor opens again.
    closeButtonPressed();
    return true;
}
