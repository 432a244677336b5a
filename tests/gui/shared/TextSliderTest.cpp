// The target field: typed texts, drags and wheel steps, and what it tells its
// owner about a change in progress.

#include "gui/shared/TextSlider.h"

#include "../main/UserEvents.h"
#include "support/OnScreen.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Configured like the target field of the main view.
    struct TargetField : TextSlider
    {
        // Range, start value and forced sign are what the cases below rely on: every expected
        // value lies in -60..0 and starts from -16. Showing the field on screen and delivering
        // pending messages lets everything done during setup be handled before a case acts.
        TargetField()
        {
            setRange (-60.0, 0.0);
            setValue (-16.0);
            setTextForValue (0.0, "0.0 LUFS");
            setSuffix (" LUFS");
            // With this on, the cases expect a positive typed number to come out negative: "6"
            // gives -6, "+23" gives -23.
            setForceNegative (true);
            setSize (72, 22);
            OnScreen::show (*this);
            Snapshot::deliverMessages();
        }

        // Goes through the label's own editor as a user would: it opens the editor, puts the text
        // in without sending a text-changed message, then closes it keeping the text (false means
        // the contents are not discarded). Delivering messages afterwards lets whatever the commit
        // posts be handled before the checks.
        void type (const juce::String& text)
        {
            getLabel().showEditor();
            getLabel().getCurrentTextEditor()->setText (text, false);
            getLabel().hideEditor (false);
            Snapshot::deliverMessages();
        }
    };
}

TEST (TextSlider, TypedTextsGiveAFiniteValueInRange)
{
    // One row per typed text: the value expected afterwards and the text the label must then show.
    struct Case
    {
        const char* typed;
        double expected;
        const char* shown;
    };

    // Worked cases: "-70" is clamped to the -60 floor; "1,5" gives -1, so the number ends at the
    // comma; "-12.34" keeps its value but shows one decimal; "1e999" ends at the -60 floor; texts
    // that are not a number ("abc", "nan", "--5") give 0.
    const Case cases[] = {
        { "6", -6.0, "-6.0 LUFS" },
        { "-70", -60.0, "-60.0 LUFS" },
        { "", -30.0, "-30.0 LUFS" },
        { "+23", -23.0, "-23.0 LUFS" },
        { "  + +23 LUFS", -23.0, "-23.0 LUFS" },
        { "1,5", -1.0, "-1.0 LUFS" },
        { "0", 0.0, "0.0 LUFS" },
        { "abc", 0.0, "0.0 LUFS" },
        { "1e999", -60.0, "-60.0 LUFS" },
        { "nan", 0.0, "0.0 LUFS" },
        { "--5", 0.0, "0.0 LUFS" },
        { "-12.34", -12.34, "-12.3 LUFS" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // A fresh field per case, so each starts at -16 and no case sees an earlier one's value.
        TargetField field;
        field.type (c.typed);
        EXPECT_NEAR (field.getValue(), c.expected, 1.0e-9);
        EXPECT_EQ (field.getLabel().getText(), c.shown);
        // After the editor has closed, no change may be left marked as in progress.
        EXPECT_FALSE ((bool) field.getGestureValue().getValue());
    }

    // 200 characters, and 400 digits that overflow to infinity.
    for (const auto& text : { juce::String::repeatedString ("9", 200), juce::String::repeatedString ("9", 400),
                              juce::String::repeatedString ("-.,x", 50) })
    {
        // Whatever such long texts become, the value must stay finite and within -60..0.
        TargetField field;
        field.type (text);
        EXPECT_TRUE (std::isfinite (field.getValue()));
        EXPECT_GE (field.getValue(), -60.0);
        EXPECT_LE (field.getValue(), 0.0);
    }
}

TEST (TextSlider, ABoundValueOutsideTheRangeOrNaNIsClamped)
{
    TargetField field;
    juce::Value outside (juce::var (-16.0));
    // The field now reads and writes the outside Value, so writing to that Value reaches the
    // field, and any clamping by the field is seen in it.
    field.getValueObject().referTo (outside);

    // 5 lies above the top, -1000 below the floor, and NaN fails every comparison; each must come
    // back as a finite number within -60..0.
    for (double bad : { 5.0, -1000.0, std::nan ("") })
    {
        outside = bad;
        // juce::Value notifies its listeners asynchronously, so the field only reacts once
        // messages are delivered.
        Snapshot::deliverMessages();
        EXPECT_TRUE (std::isfinite ((double) outside.getValue()));
        EXPECT_GE ((double) outside.getValue(), -60.0);
        EXPECT_LE ((double) outside.getValue(), 0.0);
    }
}

TEST (TextSlider, DragsMoveByWholeStepsAndJitterChangesNothing)
{
    struct Case
    {
        const char* name;
        // Pixels the mouse moves from the start point; positive dy is downwards.
        float dx, dy;
        double expected;
    };

    // Four pixels right or up make one step of 0.1.
    const Case cases[] = {
        { "one pixel down", 0.0f, 1.0f, -16.0 },
        { "one pixel left", -1.0f, 0.0f, -16.0 },
        { "three pixels down", 0.0f, 3.0f, -16.0 },
        { "four pixels right", 4.0f, 0.0f, -15.9 },
        { "four pixels up", 0.0f, -4.0f, -15.9 },
        { "eight pixels down", 0.0f, 8.0f, -16.2 },
        { "far up clamps", 0.0f, -2000.0f, 0.0 },
        { "far down clamps", 0.0f, 2000.0f, -60.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TargetField field;
        const juce::Point<float> start (30.0f, 10.0f);
        // Worked cases: 4 px right or up is one step, -16 to -15.9; 8 px down is two steps, -16.2;
        // 1 or 3 px moves nothing; 2000 px reaches a range end and stops there.
        UserEvents::drag (field, start, { start + juce::Point<float> (c.dx, c.dy) });
        EXPECT_NEAR (field.getValue(), c.expected, 1.0e-9);
    }
}

TEST (TextSlider, WheelStepsOncePerEventTime)
{
    TargetField field;
    // The event time is what makes a repeated delivery recognisable; both first turns carry this
    // same time.
    const auto time = juce::Time (1000000);
    const auto at = juce::Point<float> (30.0f, 10.0f);
    // A click first, since the last test shows the wheel only changes a field that was clicked.
    field.mouseDown (UserEvents::mouse (field, at, at, juce::ModifierKeys::leftButtonModifier));
    field.mouseUp (UserEvents::mouse (field, at, at));

    // A wheel delta of 0.25 moves two steps of 0.1 here: -16 becomes -15.8.
    field.mouseWheelMove (UserEvents::mouse (field, at, at, {}, time), UserEvents::wheel (0.25f));
    EXPECT_NEAR (field.getValue(), -15.8, 1.0e-9);

    // The same event delivered again (to the label and to its parent).
    field.mouseWheelMove (UserEvents::mouse (field, at, at, {}, time), UserEvents::wheel (0.25f));
    EXPECT_NEAR (field.getValue(), -15.8, 1.0e-9);

    // A new time 20 ms later and the opposite delta: two steps down, back to -16.
    field.mouseWheelMove (UserEvents::mouse (field, at, at, {}, juce::Time (1000020)), UserEvents::wheel (-0.25f));
    EXPECT_NEAR (field.getValue(), -16.0, 1.0e-9);

    // Not while a button is down, nor while disabled.
    field.mouseWheelMove (UserEvents::mouse (field, at, at, juce::ModifierKeys::leftButtonModifier, juce::Time (1000040)),
                          UserEvents::wheel (1.0f));
    field.setEnabled (false);
    field.mouseWheelMove (UserEvents::mouse (field, at, at, {}, juce::Time (1000060)), UserEvents::wheel (1.0f));
    // Neither the turn with the left button held nor the one on the disabled field moves the
    // value, which stays at -16.
    EXPECT_NEAR (field.getValue(), -16.0, 1.0e-9);
}

TEST (TextSlider, TheOpenEditorIsOneChangeInProgressUntilItCloses)
{
    for (const bool escape : { true, false })
    {
        SCOPED_TRACE (escape ? "escape" : "return with the text unchanged");
        TargetField field;
        field.getLabel().showEditor();
        // Runs the message loop for a while, so that messages the opened editor posts are handled
        // before the check.
        MessageLoop::runFor (200);
        EXPECT_TRUE ((bool) field.getGestureValue().getValue());

        // true closes the editor discarding its text, as Escape does; false commits the unchanged
        // text, as Return does.
        field.getLabel().hideEditor (escape);
        Snapshot::deliverMessages();
        EXPECT_FALSE ((bool) field.getGestureValue().getValue());
        EXPECT_NEAR (field.getValue(), -16.0, 1.0e-9);
    }
}

TEST (TextSlider, TheWheelChangesAFieldOnlyAfterItWasClicked)
{
    // A page taller than its view holds the field and a button; the input
    // goes through the window as the user's does.
    struct Page : juce::Component
    {
        Page()
        {
            // A different setup from the target field: steps of 10 in 50..400, shown without
            // decimals.
            field.setRange (50.0, 400.0);
            field.setInterval (10.0);
            field.setNumberOfDecimals (0);
            field.setValue (100.0);
            // The field sits 200 px down a page 1000 px tall inside a 300 px view, so the page can
            // scroll while the field stays under the mouse.
            field.setBounds (20, 200, 72, 22);
            other.setBounds (20, 260, 72, 22);
            addAndMakeVisible (field);
            addAndMakeVisible (other);
            setSize (280, 1000);
        }

        TextSlider field;
        juce::TextButton other { "other" };
    } page;

    juce::Viewport view;
    // false keeps the viewport from deleting the page, which is a local object destroyed on its
    // own.
    view.setViewedComponent (&page, false);
    view.setSize (300, 300);
    OnScreen::show (view);
    Snapshot::deliverMessages();
    auto* peer = view.getPeer();
    ASSERT_NE (peer, nullptr);

    // Every event moves the time on by 20, so no event is taken for a repeat of the one before.
    juce::int64 time = 1000000;
    // Points are given in the view's coordinates, which is where the peer takes its input.
    const auto centreOf = [&] (juce::Component& c) { return view.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat(); };
    const auto turn = [&] (float deltaY)
    {
        // The wheel always turns over the field's centre, so only the arming decides whether the
        // field or the page gets the turn.
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, centreOf (page.field), time += 20,
                                UserEvents::wheel (deltaY));
        Snapshot::deliverMessages();
    };
    const auto click = [&] (juce::Component& c)
    {
        const auto at = centreOf (c);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, 0.0f, time += 20);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {},
                                juce::MouseInputSource::defaultPressure, 0.0f, time += 20);
        Snapshot::deliverMessages();
    };

    // Scrolling the page over the field leaves the field alone.
    turn (-0.5f);
    // Unarmed, the turn scrolls the page (its view position grows) and leaves the value at 100.
    EXPECT_EQ (page.field.getValue(), 100.0);
    EXPECT_GT (view.getViewPositionY(), 0);

    // Clicked (the text editor it opens closed again), the wheel is its own.
    click (page.field);
    // The click opened the text editor; closing it with its text discarded leaves the value at 100
    // before the wheel test.
    page.field.getLabel().hideEditor (true);
    EXPECT_TRUE (page.field.isWheelArmed());
    const int scrolled = view.getViewPositionY();
    turn (0.5f);
    EXPECT_GT (page.field.getValue(), 100.0);
    // Armed, the field takes the turn and the page must not scroll at the same time.
    EXPECT_EQ (view.getViewPositionY(), scrolled);

    // A click anywhere else gives the wheel back to the page.
    const double changed = page.field.getValue();
    click (page.other);
    EXPECT_FALSE (page.field.isWheelArmed());
    turn (-0.5f);
    // After clicking the other button the same kind of turn scrolls the page again and the field
    // keeps its changed value.
    EXPECT_EQ (page.field.getValue(), changed);
    EXPECT_GT (view.getViewPositionY(), scrolled);
}
