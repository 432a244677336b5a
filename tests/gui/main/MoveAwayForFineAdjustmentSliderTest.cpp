// The adjustment fader: its speeds, its ends, the double click, typed numbers
// and the drag notifications its listeners get.

#include "gui/main/MoveAwayForFineAdjustmentLookAndFeel.h"
#include "gui/main/MoveAwayForFineAdjustmentSlider.h"

#include "UserEvents.h"
#include "support/OnScreen.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <cmath>

// A named namespace: the test classes derive from the fixture, and a fixture
// in an unnamed one would give them a base without linkage when this file is
// compiled in a batch with others.
namespace FaderTest
{
    // Counts each listener callback separately, so a test can check that one change opens and
    // closes exactly one drag. Tests reset it by assigning a default-made counter, which puts all
    // three counts back to zero.
    struct DragCounter : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override { ++changes; }
        void sliderDragStarted (juce::Slider*) override { ++starts; }
        void sliderDragEnded (juce::Slider*) override { ++ends; }
        int changes = 0, starts = 0, ends = 0;
    };

    struct Fader : ::testing::Test
    {
        Fader()
        {
            fader.setLookAndFeel (&lookAndFeel);
            // The range spans 120 LU, which fullSpeed divides by the track length. Because the
            // interval is 0.01, expected values are checked to 0.0051, just over half a step, to
            // allow for rounding to the nearest step.
            fader.setRange (-60.0, 60.0, 0.01);
            fader.setBounds (0, 0, 68, 300);
            fader.addListener (&counter);
            OnScreen::show (fader);
        }

        // Removes the listener and the look-and-feel pointer before the members are destroyed, so
        // the fader is never left referring to them.
        ~Fader() override
        {
            fader.removeListener (&counter);
            fader.setLookAndFeel (nullptr);
        }

        // LU per pixel at full speed.
        double fullSpeed() const { return 120.0 / fader.getTrackLength(); }

        MoveAwayForFineAdjustmentLookAndFeel lookAndFeel;
        MoveAwayForFineAdjustmentSlider fader;
        DragCounter counter;
        // The middle of the 68 × 300 bounds: x 34 is half the width and y 150 half the height.
        const juce::Point<float> start { 34.0f, 150.0f };
    };
}

using FaderTest::DragCounter;
using FaderTest::Fader;

// Each case presses at start, moves sideways by `away` pixels at the same height, then moves 20 px
// up. Only that vertical move should change the value, at a speed set by the sideways distance.
// For example, 30 px away gives 20 × fullSpeed × 0.5.
TEST_F (Fader, SpeedFallsWithTheDistanceFromTheDragStart)
{
    struct Case
    {
        const char* name;
        float away;
        bool ctrl;
        double factor; // of full speed; for Ctrl LU per pixel
    };

    const Case cases[] = {
        { "within 19 px", 19.0f, false, 1.0 },
        { "30 px away", 30.0f, false, 0.5 },
        { "110 px away", -110.0f, false, 0.1 },
        { "Ctrl near", 0.0f, true, -1.0 },
        { "Ctrl far", 110.0f, true, -1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Resets the value without notifying, so each case starts from 0 and the listener hears
        // only the drag.
        fader.setValue (0.0, juce::dontSendNotification);
        const auto mods = c.ctrl ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) : juce::ModifierKeys();
        const auto aside = start + juce::Point<float> (c.away, 0.0f);
        UserEvents::drag (fader, start, { aside, aside + juce::Point<float> (0.0f, -20.0f) }, mods);

        // With Ctrl the speed is a fixed 0.005 LU per pixel at any distance, so 20 px gives 0.1.
        // The -1 factor in the Ctrl cases is never read.
        const double expected = c.ctrl ? 20 * 0.005 : 20 * fullSpeed() * c.factor;
        EXPECT_NEAR (fader.getValue(), expected, 0.0051);
    }
}

// A drag far past the top end must stick at 60 LU without storing the overshoot. With a track
// shorter than 300 px, 2000 px at full speed is over 800 LU, far past the limit.
TEST_F (Fader, EndsClampWithoutAccumulating)
{
    const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    fader.mouseDown (UserEvents::mouse (fader, start, start, down));
    fader.mouseDrag (UserEvents::mouse (fader, start.translated (0.0f, -2000.0f), start, down));
    EXPECT_EQ (fader.getValue(), 60.0);

    // Back down by ten pixels moves at once.
    fader.mouseDrag (UserEvents::mouse (fader, start.translated (0.0f, -1990.0f), start, down));
    // Moving 10 px back down must move the value at once, by 10 × fullSpeed from 60. It must not
    // first wait to undo the 2000 px overshoot.
    EXPECT_NEAR (fader.getValue(), 60.0 - 10 * fullSpeed(), 0.0051);
    fader.mouseUp (UserEvents::mouse (fader, start.translated (0.0f, -1990.0f), start, {}));

    fader.mouseDown (UserEvents::mouse (fader, start, start, down));
    // 5000 px downward likewise clamps at the bottom end, -60.
    fader.mouseDrag (UserEvents::mouse (fader, start.translated (0.0f, 5000.0f), start, down));
    EXPECT_EQ (fader.getValue(), -60.0);
    fader.mouseUp (UserEvents::mouse (fader, start.translated (0.0f, 5000.0f), start, {}));
}

// Each way of changing the value must reach the listeners as exactly one drag start and one drag
// end, with at least one value change between them.
TEST_F (Fader, EveryKindOfChangeIsOneDragForTheListeners)
{
    struct Case
    {
        const char* name;
        std::function<void()> act;
        double expected;
    };

    // Because the lambda returns void, a failing ASSERT returns only from the lambda. The case
    // then fails at the value check instead. hideTextBox(false) keeps the typed text, so it is
    // applied as the new value.
    const auto type = [this] (const juce::String& text)
    {
        fader.showTextBox();
        auto* label = dynamic_cast<juce::Label*> (fader.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        ASSERT_NE (label->getCurrentTextEditor(), nullptr);
        label->getCurrentTextEditor()->setText (text, false);
        fader.hideTextBox (false);
    };

    const auto at = start;
    // The drag stays at the press's x, so it runs at full speed. Two hundred nines is about 1e200,
    // a finite number, so it clamps to 60. The wheel's 0.5 delta is converted to notches of
    // wheelNotch, at 0.5 LU each.
    const Case cases[] = {
        { "drag", [&] { UserEvents::drag (fader, at, { at.translated (0, -10), at.translated (0, -20) }); }, 5.0 + 20 * fullSpeed() },
        { "double click", [&] { fader.mouseDoubleClick (UserEvents::mouse (fader, at, at, {}, juce::Time::getCurrentTime(), 2)); }, 0.0 },
        { "typed number", [&] { type ("12.5 LU"); }, 12.5 },
        { "typed huge number", [&] { type (juce::String::repeatedString ("9", 200)); }, 60.0 },
        { "wheel", [&]
          {
              fader.mouseWheelMove (UserEvents::mouse (fader, at, at), UserEvents::wheel (0.5f));
              // A wheel turn stays open until the wheel rests, so the case waits for the drag to
              // end before counting.
              EXPECT_TRUE (Snapshot::waitUntil ([&] { return ! fader.isBeingDragged(); }));
          },
          5.0 + 0.5 / MoveAwayForFineAdjustmentSlider::wheelNotch * 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fader.setValue (5.0, juce::dontSendNotification);
        counter = {};
        c.act();
        EXPECT_NEAR (fader.getValue(), c.expected, 0.0051);
        EXPECT_EQ (counter.starts, 1);
        EXPECT_EQ (counter.ends, 1);
        EXPECT_GE (counter.changes, 1);
    }
}

// Every unreadable entry must give a finite value inside the range. "1e999" and 400 nines both
// exceed the largest double. Unlike 200 nines, they are refused, so the current value 7 is kept.
TEST_F (Fader, TypedGarbageLeavesTheValue)
{
    for (const auto& text : { juce::String ("abc"), juce::String ("1e999"), juce::String ("nan"), juce::String ("--5"),
                              juce::String(), juce::String ("-inf"), juce::String::repeatedString ("x", 200) })
    {
        SCOPED_TRACE (text);
        fader.setValue (7.0, juce::dontSendNotification);
        const auto v = fader.getValueFromText (text);
        EXPECT_TRUE (std::isfinite (v));
        EXPECT_GE (v, -60.0);
        EXPECT_LE (v, 60.0);
    }

    EXPECT_EQ (fader.getValueFromText ("abc"), 7.0);
    EXPECT_EQ (fader.getValueFromText ("1e999"), 7.0);
    EXPECT_EQ (fader.getValueFromText (juce::String::repeatedString ("9", 400)), 7.0);
}

// A double click sets 0 LU with or without Alt. Only with Alt does it also set the separate
// double-click flag.
TEST_F (Fader, DoubleClickSetsZeroAndAltRaisesTheGroupRequest)
{
    for (const bool alt : { false, true })
    {
        SCOPED_TRACE (alt ? "Alt" : "plain");
        fader.setValue (5.0, juce::dontSendNotification);
        // The flag is cleared before each round, so the plain round can show that it stays false.
        fader.getAltDoubleClickValue() = false;
        const auto mods = alt ? juce::ModifierKeys (juce::ModifierKeys::altModifier) : juce::ModifierKeys();
        fader.mouseDoubleClick (UserEvents::mouse (fader, start, start, mods, juce::Time::getCurrentTime(), 2));
        EXPECT_EQ (fader.getValue(), 0.0);
        EXPECT_EQ ((bool) fader.getAltDoubleClickValue().getValue(), alt);
    }
}

// Pressing with Alt must reset the offset to zero and mark the Alt drag active. Dragging 20 px up
// sets the offset to 20 × fullSpeed. The second round checks that this offset is not carried over.
TEST_F (Fader, EachAltDragStartsFromNoOffset)
{
    juce::Value offset;
    // referTo shares the fader's underlying value, so reads from offset follow the fader's
    // changes.
    offset.referTo (fader.getAltDragOffsetValue());
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        fader.setValue (0.0, juce::dontSendNotification);
        const auto down = alt.withFlags (juce::ModifierKeys::leftButtonModifier);
        fader.mouseDown (UserEvents::mouse (fader, start, start, down));
        EXPECT_EQ ((double) offset.getValue(), 0.0);
        EXPECT_TRUE ((bool) fader.getAltDragActiveValue().getValue());
        fader.mouseDrag (UserEvents::mouse (fader, start.translated (0, -20), start, down));
        EXPECT_NEAR ((double) offset.getValue(), 20 * fullSpeed(), 0.0051);
        fader.mouseUp (UserEvents::mouse (fader, start.translated (0, -20), start, alt));
        EXPECT_FALSE ((bool) fader.getAltDragActiveValue().getValue());
    }
}

// While disabled, neither the drag nor the double click may change the value or notify the
// listener.
TEST_F (Fader, DisabledItIgnoresTheMouse)
{
    fader.setValue (3.0, juce::dontSendNotification);
    fader.setEnabled (false);
    UserEvents::drag (fader, start, { start.translated (0, -50) });
    fader.mouseDoubleClick (UserEvents::mouse (fader, start, start, {}, juce::Time::getCurrentTime(), 2));
    EXPECT_EQ (fader.getValue(), 3.0);
    EXPECT_EQ (counter.starts, 0);
}

// The listener is declared outside the block, so it outlives the slider. The slider is destroyed
// mid-press and must still report the end of its drag.
TEST_F (Fader, DestroyedDuringADragItEndsTheDrag)
{
    DragCounter outside;
    {
        MoveAwayForFineAdjustmentSlider temporary;
        temporary.setBounds (0, 0, 68, 300);
        temporary.addListener (&outside);
        const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        temporary.mouseDown (UserEvents::mouse (temporary, start, start, down));
        EXPECT_TRUE (temporary.isBeingDragged());
    }
    EXPECT_EQ (outside.starts, 1);
    EXPECT_EQ (outside.ends, 1);
}

// A delta of one wheelNotch is one notch, worth 0.5 LU, or 0.1 LU with Ctrl. The tolerance of 1e-9
// shows these steps are not rounded to the 0.01 interval.
TEST_F (Fader, AWheelNotchIsHalfAUnitAndATurnIsOneChange)
{
    const auto at = start;
    const auto notch = [&] (int direction, juce::ModifierKeys mods = {})
    {
        const auto details = UserEvents::wheel ((float) (direction * MoveAwayForFineAdjustmentSlider::wheelNotch));
        fader.mouseWheelMove (UserEvents::mouse (fader, at, at, mods), details);
    };

    struct Case
    {
        const char* name;
        std::vector<int> notches;
        bool ctrl;
        double change;
    };

    const Case cases[] = {
        { "one notch up", { 1 }, false, 0.5 },
        { "three notches down", { -1, -1, -1 }, false, -1.5 },
        { "up and back", { 1, 1, -1 }, false, 0.5 },
        { "Ctrl", { 1, 1 }, true, 0.2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fader.setValue (5.0, juce::dontSendNotification);
        counter = {};

        for (const int direction : c.notches)
            notch (direction, c.ctrl ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) : juce::ModifierKeys());

        EXPECT_NEAR (fader.getValue(), 5.0 + c.change, 1.0e-9);

        // The turn is one change, still open until the wheel rests.
        EXPECT_EQ (counter.starts, 1);
        // No end is reported while the wheel is still turning. waitUntil then polls until the rest
        // closes the turn.
        EXPECT_EQ (counter.ends, 0);
        EXPECT_TRUE (Snapshot::waitUntil ([&] { return counter.ends == 1; }));
        EXPECT_EQ (counter.starts, 1);
    }

    // A press during a turn ends it before its own drag begins.
    counter = {};
    // The notch opens a turn (one start). The press must close that turn first (one end) and then
    // open its own drag (second start), which its release closes.
    notch (1);
    fader.mouseDown (UserEvents::mouse (fader, at, at, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (counter.starts, 2);
    EXPECT_EQ (counter.ends, 1);
    fader.mouseUp (UserEvents::mouse (fader, at, at));
    EXPECT_EQ (counter.ends, 2);
}
