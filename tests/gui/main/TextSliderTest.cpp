/*
 * Tests the text field's numeric entry: lenient parsing of typed text, drags that move in whole
 * steps after a small dead zone, an editor closed with Escape, and wheel steps taken once per
 * event. Every test builds its own field, applies the same target configuration through
 * configureAsTarget, and gives it a 100 × 24 size before sending events.
 */
#include "gui/main/TextSlider.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
    // The target field's configuration: range -60…0, suffix " LUFS", typed
    // numbers forced negative.
    void configureAsTarget (TextSlider& field)
    {
        field.setRange (-60.0, 0.0);
        field.setValue (-16.0);
        field.setEmptyValue (-30.0);
        field.setSuffix (" LUFS");
        // With force-negative set, positive entries such as "6" or "+23" are stored as their
        // negative.
        field.setForceNegative (true);
        field.setSpecialText (0.0, "0.0 LUFS");
    }

    // Commits the text with Return, then delivers pending messages so the label and value are
    // updated before the checks. A failing ASSERT returns only from this helper.
    void type (TextSlider& field, const juce::String& text)
    {
        field.getLabel().showEditor();
        auto* editor = field.getLabel().getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (text, true);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        Snapshot::deliverMessages();
    }
}

// The cases run in order on one field, so a refused entry keeps the previous case's value. "1,5"
// is read as 1 and forced to -1, and "no number" then leaves -1. "-70" clamps to -60 and the empty
// entry takes the empty value, -30.
TEST (TextSlider, TypedTextIsReadLeniently)
{
    TextSlider field;
    configureAsTarget (field);
    field.setSize (100, 24);

    const struct
    {
        const char* typed;
        double value;
        const char* shown;
    } cases[] = {
        { "6", -6.0, "-6.0 LUFS" },
        { "-70", -60.0, "-60.0 LUFS" },
        { "", -30.0, "-30.0 LUFS" },
        { "+23", -23.0, "-23.0 LUFS" },
        { "23 LUFS", -23.0, "-23.0 LUFS" },
        { "  + + 18.5", -18.5, "-18.5 LUFS" },
        { "1,5", -1.0, "-1.0 LUFS" },
        { "no number", -1.0, "-1.0 LUFS" }, // refused, the value stays
        { "0", 0.0, "0.0 LUFS" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        type (field, c.typed);
        EXPECT_DOUBLE_EQ (field.getValue(), c.value);
        EXPECT_EQ (field.getLabel().getText(), c.shown);
    }
}

// Up and right raise the value, and left and down lower it. A move of up to 3 px does nothing, and
// each 4 px is one 0.1 step. So 40 px right is 10 steps, from -16 to -15.
TEST (TextSlider, DraggingMovesWholeStepsAndIgnoresJitter)
{
    TextSlider field;
    configureAsTarget (field);
    field.setSize (100, 24);

    const struct
    {
        const char* drag;
        float dx, dy;
        double value;
    } cases[] = {
        { "one pixel left", -1.0f, 0.0f, -16.0 },
        { "one pixel down", 0.0f, 1.0f, -16.0 },
        { "three pixels left", -3.0f, 0.0f, -16.0 },
        { "four pixels up", 0.0f, -4.0f, -15.9 },
        { "four pixels left", -4.0f, 0.0f, -16.1 },
        { "forty to the right", 40.0f, 0.0f, -15.0 },
        { "far up: clamped", 0.0f, -10000.0f, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.drag);
        field.setValue (-16.0);
        const juce::Point<float> start (50.0f, 12.0f);
        field.mouseDown (Snapshot::mouseEvent (field, start, start));
        // The gesture flag must be set from the press until the release.
        EXPECT_TRUE ((bool) field.getGestureValue().getValue());
        field.mouseDrag (Snapshot::mouseEvent (field, start + juce::Point<float> (c.dx, c.dy), start));
        field.mouseUp (Snapshot::mouseEvent (field, start + juce::Point<float> (c.dx, c.dy), start));
        EXPECT_NEAR (field.getValue(), c.value, 1e-9);
        EXPECT_FALSE ((bool) field.getGestureValue().getValue());
    }
}

// Escape must close the editor, clear the gesture flag and leave the value at -16.
TEST (TextSlider, AnEditorClosedWithoutAChangeEndsItsGesture)
{
    TextSlider field;
    configureAsTarget (field);
    field.setSize (100, 24);
    auto& label = field.getLabel();

    label.showEditor();
    field.getGestureValue() = true; // the editor's timer began the gesture
    label.getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    Snapshot::deliverMessages();

    EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
    EXPECT_FALSE ((bool) field.getGestureValue().getValue());
    EXPECT_DOUBLE_EQ (field.getValue(), -16.0);
}

// deltaY 0.5 raises -16 to -15.5. A second event with the same time stamp is ignored.
TEST (TextSlider, TheWheelStepsByIntervalsOncePerEvent)
{
    TextSlider field;
    configureAsTarget (field);
    field.setSize (100, 24);
    const juce::Point<float> centre (50.0f, 12.0f);
    const auto event = Snapshot::mouseEvent (field, centre, centre);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f; // an accumulator of 0.5 holds five intervals
    field.mouseWheelMove (event, wheel);
    EXPECT_NEAR (field.getValue(), -15.5, 1e-9);

    field.mouseWheelMove (event, wheel); // the same time stamp: ignored
    EXPECT_NEAR (field.getValue(), -15.5, 1e-9);

    field.setEnabled (false);
    // The sleep gives the next event a new time stamp, so only the disabled state can stop it.
    juce::Thread::sleep (2);
    field.mouseWheelMove (Snapshot::mouseEvent (field, centre, centre), wheel);
    EXPECT_NEAR (field.getValue(), -15.5, 1e-9) << "disabled";
}
