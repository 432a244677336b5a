// The adjustment section driven like a user would, through the main view and
// the processor: "adjust to", undo and redo, the host gestures the host sees,
// host automation, and the group gestures of two instances in a sync group.

#include "gui/main/AdjustmentController.h"

#include "MainViewFixture.h"
#include "UserEvents.h"

#include <cmath>

namespace
{
   #if (JUCE_DEBUG && ! JUCE_DISABLE_ASSERTIONS) || JUCE_LOG_ASSERTIONS
    constexpr bool frameworkReportsBadHostValues = true;
   #else
    constexpr bool frameworkReportsBadHostValues = false;
   #endif

    const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);
}

class AdjustmentFlow : public MainView
{
protected:
    void SetUp() override
    {
        MainView::SetUp();
        editorOnScreen = true;
        processor->addListener (&host);

        // Past the synchroniser's first ticks, as in a running host.
        for (int i = 0; i < 5; ++i)
            processor->getSynchroniser().tick();
    }

    void TearDown() override
    {
        editor.reset();
        if (processor != nullptr)
            processor->removeListener (&host);
        MainView::TearDown();
    }

    GuiContainer& open()
    {
        auto& view = openEditor();
        view.getAdjustment().clock = [this] { return stamp(); };
        return view;
    }

    AdjustmentController& controller() { return container().getAdjustment(); }
    AdjustmentComponent& section() { return controller().getComponent(); }
    MoveAwayForFineAdjustmentSlider& fader() { return section().getFader(); }
    float gain() const { return processor->adjustmentGainParameter->get(); }
    int gainIndex() const { return processor->adjustmentGainParameter->getParameterIndex(); }
    int targetIndex() const { return processor->adjustmentTargetParameter->getParameterIndex(); }

    // A plain drag of the fader by pixels upwards, with messages delivered
    // between the events as the event loop would.
    void dragFader (float pixelsUp, juce::ModifierKeys mods = {})
    {
        const juce::Point<float> from (30.0f, 100.0f), to (30.0f, 100.0f - pixelsUp);
        fader().mouseDown (UserEvents::mouse (fader(), from, from, mods.withFlags (juce::ModifierKeys::leftButtonModifier)));
        Snapshot::deliverMessages();
        fader().mouseDrag (UserEvents::mouse (fader(), to, from, mods.withFlags (juce::ModifierKeys::leftButtonModifier)));
        Snapshot::deliverMessages();
        fader().mouseUp (UserEvents::mouse (fader(), to, from, mods));
        Snapshot::deliverMessages();
        container().refresh();
    }

    void click (juce::Button& button)
    {
        button.triggerClick();
        Snapshot::deliverMessages();
        container().refresh();
    }

    void expectGesturesClosed (int index, int pairs)
    {
        EXPECT_EQ (host.begins[index], pairs);
        EXPECT_EQ (host.ends[index], pairs);
        EXPECT_FALSE (host.inside[index]);
    }

    // Each step at least one millisecond after the last and after every entry
    // the synchronisers stamped with the time so far.
    juce::int64 stamp() { return now = juce::jmax (now + 1, juce::Time::currentTimeMillis() + 1); }

    UserEvents::HostRecord host;
    juce::int64 now = 0;
};

TEST_F (AdjustmentFlow, AdjustToBringsTheMeasurementToTheTarget)
{
    *processor->adjustmentTargetParameter = -26.0f;
    processor->timerCallback();
    measure (-20.0, 6.0);
    const auto input = processor->getIntegratedLoudness (false);
    ASSERT_NEAR (input, -20.0f, 0.5f);

    open();
    click (section().getAdjustToButton());
    processor->timerCallback();
    processor->handleUpdateNowIfNeeded();
    container().refresh();

    EXPECT_NEAR (gain(), -26.0f - input, 0.001f);
    // The fader moves in steps of 0.01 dB: it shows the gain to its nearest step.
    EXPECT_NEAR (fader().getValue(), gain(), 0.005);
    EXPECT_TRUE (section().getUndoButton().isEnabled());
    expectGesturesClosed (gainIndex(), 1);

    // The next measurement of the same material reads the target.
    processor->resetMeasurement();
    measure (-20.0, 6.0);
    EXPECT_NEAR (processor->getIntegratedLoudness (true), -26.0f, 0.05f);

    // Undo returns to 0 LU; redo to the adjustment.
    click (section().getUndoButton());
    EXPECT_EQ (gain(), 0.0f);
    EXPECT_TRUE (section().getRedoButton().isEnabled());
    click (section().getRedoButton());
    EXPECT_NEAR (gain(), -26.0f - input, 0.001f);
}

TEST_F (AdjustmentFlow, AdjustToWithNothingMeasuredSaysSo)
{
    open();
    auto& button = section().getAdjustToButton();
    click (button);
    processor->timerCallback();
    container().refresh();

    EXPECT_EQ (gain(), 0.0f);
    EXPECT_EQ (button.getButtonText(), AdjustmentComponent::nothingToAdjustText);
    Snapshot::save (Snapshot::render (section()), "adjustment-nothing-to-adjust");

    // It goes back by itself, and a measured programme is adjusted quietly.
    EXPECT_TRUE (Snapshot::waitUntil ([&] { return button.getButtonText() == AdjustmentComponent::adjustToText; }));
    measure (-20.0, 6.0);
    click (button);
    processor->timerCallback();
    EXPECT_EQ (button.getButtonText(), AdjustmentComponent::adjustToText);
    EXPECT_NE (gain(), 0.0f);
}

TEST_F (AdjustmentFlow, UndoAndRedoStepThroughThreeChanges)
{
    open();
    EXPECT_FALSE (section().getUndoButton().isEnabled());
    EXPECT_FALSE (section().getRedoButton().isEnabled());

    std::vector<float> steps { 0.0f };

    for (float up : { 20.0f, 30.0f, -40.0f })
    {
        dragFader (up);
        steps.push_back (gain());
    }

    EXPECT_EQ (host.begins[gainIndex()], 3);
    expectGesturesClosed (gainIndex(), 3);

    click (section().getUndoButton());
    EXPECT_EQ (gain(), steps[2]);
    click (section().getUndoButton());
    EXPECT_EQ (gain(), steps[1]);
    EXPECT_FLOAT_EQ ((float) fader().getValue(), steps[1]);
    EXPECT_TRUE (section().getRedoButton().isEnabled());

    // A new change discards the redo steps.
    dragFader (10.0f);
    EXPECT_FALSE (section().getRedoButton().isEnabled());
    const auto newest = gain();
    click (section().getUndoButton());
    EXPECT_EQ (gain(), steps[1]);
    click (section().getRedoButton());
    EXPECT_EQ (gain(), newest);

    // Undo and redo are gestures too, each closed.
    EXPECT_EQ (host.begins[gainIndex()], host.ends[gainIndex()]);
}

TEST_F (AdjustmentFlow, EveryUserChangeOfTheGainIsOneGestureAndOneUndoStep)
{
    struct Case
    {
        const char* name;
        std::function<void()> act;
    };

    const Case cases[] = {
        { "drag", [this] { dragFader (25.0f); } },
        { "double click", [this]
          {
              const juce::Point<float> at (30.0f, 100.0f);
              fader().mouseDoubleClick (UserEvents::mouse (fader(), at, at, {}, juce::Time::getCurrentTime(), 2));
          } },
        { "typed number", [this]
          {
              fader().showTextBox();
              auto* label = dynamic_cast<juce::Label*> (fader().getChildComponent (0));
              label->getCurrentTextEditor()->setText ("-7.5", false);
              fader().hideTextBox (false);
          } },
        { "a turn of the wheel", [this]
          {
              // Three notches, one undo step.
              const juce::Point<float> at (30.0f, 100.0f);

              for (int notch = 0; notch < 3; ++notch)
              {
                  fader().mouseWheelMove (UserEvents::mouse (fader(), at, at), UserEvents::wheel (50.0f / 256.0f));
                  Snapshot::deliverMessages();
              }

              EXPECT_TRUE (Snapshot::waitUntil ([this] { return ! fader().isBeingDragged(); }));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        *processor->adjustmentGainParameter = 4.0f;
        processor->getSynchroniser().recordGainChange (4.0f, stamp());
        open();
        host = {};

        c.act();
        Snapshot::deliverMessages();
        container().refresh();

        EXPECT_NE (gain(), 4.0f);
        EXPECT_FLOAT_EQ ((float) fader().getValue(), gain());
        expectGesturesClosed (gainIndex(), 1);
        EXPECT_GE (host.changes[gainIndex()], 1);

        // One step back is where it was.
        click (section().getUndoButton());
        EXPECT_EQ (gain(), 4.0f);
        TearDown();
    }
}

TEST_F (AdjustmentFlow, ADragThatEndsWhereItBeganRecordsNothing)
{
    open();
    dragFader (0.0f);
    EXPECT_FALSE (section().getUndoButton().isEnabled());
    expectGesturesClosed (gainIndex(), 1);
}

TEST_F (AdjustmentFlow, HostAutomationMovesTheFaderWithoutStepsOrGestures)
{
    open();
    auto& parameter = *processor->adjustmentGainParameter;
    const auto normalised = [&] (float db) { return parameter.convertTo0to1 (db); };

    struct Case
    {
        float sent; // normalised, as a host sends it
        float expected;
    };

    const Case cases[] = { { normalised (12.0f), 12.0f }, { 1.5f, 60.0f }, { -0.5f, -60.0f }, { normalised (-3.0f), -3.0f } };

    for (const auto& c : cases)
    {
        // The plug-in wrapper clamps what the host sends; a build with the
        // framework's assertions on would report the raw value as a fault.
        parameter.setValueNotifyingHost (frameworkReportsBadHostValues ? juce::jlimit (0.0f, 1.0f, c.sent) : c.sent);
        processor->handleUpdateNowIfNeeded();
        container().refresh();
        EXPECT_NEAR (fader().getValue(), c.expected, 0.001);
    }

    EXPECT_EQ (host.begins[gainIndex()], 0);
    EXPECT_FALSE (section().getUndoButton().isEnabled());

    // No number from the host: the fader stays and the parameter follows it.
    // The wrapper passes a NaN on, which the framework's assertions report
    // before the parameter takes it, so only a build without them gets here.
    if (frameworkReportsBadHostValues)
        return;

    parameter.setValueNotifyingHost (std::nanf (""));
    container().refresh();
    EXPECT_NEAR (fader().getValue(), -3.0, 0.001);
    EXPECT_NEAR (parameter.get(), (float) fader().getValue(), 1.0e-4f);
}

TEST_F (AdjustmentFlow, AutomationDuringADragLeavesFaderAndParameterAgreeing)
{
    open();
    auto& parameter = *processor->adjustmentGainParameter;
    const juce::Point<float> from (30.0f, 100.0f), to (30.0f, 80.0f);
    fader().mouseDown (UserEvents::mouse (fader(), from, from, leftButton));
    fader().mouseDrag (UserEvents::mouse (fader(), to, from, leftButton));

    parameter.setValueNotifyingHost (parameter.convertTo0to1 (30.0f));
    container().refresh();
    EXPECT_NE (fader().getValue(), 30.0); // the drag wins while it runs

    fader().mouseUp (UserEvents::mouse (fader(), to, from, {}));
    Snapshot::deliverMessages();
    container().refresh();
    EXPECT_NEAR (parameter.get(), (float) fader().getValue(), 1.0e-4f);
    expectGesturesClosed (gainIndex(), 1);
}

TEST_F (AdjustmentFlow, PowerSwitchesTheGainWithoutRestartingTheMeasurement)
{
    *processor->adjustmentGainParameter = 6.0f;
    processor->handleUpdateNowIfNeeded();
    measure (-20.0, 2.0);
    open();
    const auto duration = processor->getMeasurementDuration();

    click (section().getPowerButton());
    processor->timerCallback();
    EXPECT_FALSE (processor->enableAdjustmentParameter->get());
    EXPECT_FALSE (fader().isEnabled());
    EXPECT_FLOAT_EQ (processor->getOutputGainFactor(), 1.0f);
    EXPECT_EQ (gain(), 6.0f);
    expectGesturesClosed (processor->enableAdjustmentParameter->getParameterIndex(), 1);

    click (section().getPowerButton());
    processor->timerCallback();
    EXPECT_TRUE (fader().isEnabled());
    EXPECT_NEAR (processor->getOutputGainFactor(), juce::Decibels::decibelsToGain (6.0f), 1.0e-4f);
    EXPECT_EQ (processor->getMeasurementDuration(), duration);

    // From the host, the button and the fader follow on the next tick.
    *processor->enableAdjustmentParameter = false;
    container().refresh();
    EXPECT_FALSE (section().getPowerButton().getToggleState());
    EXPECT_FALSE (fader().isEnabled());
}

TEST_F (AdjustmentFlow, TheTargetFieldKeepsOneGesturePerEdit)
{
    open();
    auto& field = section().getTargetField();
    auto& label = field.getLabel();

    // A drag: one gesture around all its steps.
    const juce::Point<float> at (30.0f, 10.0f);
    field.mouseDown (UserEvents::mouse (label, at, at, leftButton));
    Snapshot::deliverMessages();
    for (int dy = 4; dy <= 40; dy += 4)
    {
        field.mouseDrag (UserEvents::mouse (label, at.translated (0, (float) -dy), at, leftButton));
        Snapshot::deliverMessages();
    }
    field.mouseUp (UserEvents::mouse (label, at.translated (0, -40), at, {}));
    Snapshot::deliverMessages();
    EXPECT_NEAR (processor->adjustmentTargetParameter->get(), -15.0f, 1.0e-4f);
    expectGesturesClosed (targetIndex(), 1);

    // The editor opened, then left with Escape or with the text unchanged:
    // the gesture it began ends.
    for (const bool escape : { true, false })
    {
        label.showEditor();
        MessageLoop::runFor (200);
        EXPECT_TRUE (controller().isTargetGestureOpen());
        label.hideEditor (escape);
        Snapshot::deliverMessages();
        EXPECT_FALSE (controller().isTargetGestureOpen());
    }

    expectGesturesClosed (targetIndex(), 3);

    // A typed target inside its gesture.
    label.showEditor();
    label.getCurrentTextEditor()->setText ("23", false);
    label.hideEditor (false);
    Snapshot::deliverMessages();
    EXPECT_EQ (processor->adjustmentTargetParameter->get(), -23.0f);
    EXPECT_EQ (host.begins[targetIndex()], host.ends[targetIndex()]);
    EXPECT_FALSE (host.inside[targetIndex()]);

    // A fast click whose messages arrive only after the release ends nothing
    // that never began.
    field.mouseDown (UserEvents::mouse (label, at, at, leftButton));
    field.mouseUp (UserEvents::mouse (label, at, at, {}));
    label.hideEditor (true);
    Snapshot::deliverMessages();
    EXPECT_EQ (host.begins[targetIndex()], host.ends[targetIndex()]);
}

TEST_F (AdjustmentFlow, ClosingTheWindowDuringADragEndsTheGesture)
{
    open();
    const juce::Point<float> from (30.0f, 100.0f), to (30.0f, 60.0f);
    fader().mouseDown (UserEvents::mouse (fader(), from, from, leftButton));
    fader().mouseDrag (UserEvents::mouse (fader(), to, from, leftButton));
    EXPECT_TRUE (host.inside[gainIndex()]);

    editor.reset();
    expectGesturesClosed (gainIndex(), 1);
}

//==============================================================================
// This window's instance and a second one in the same sync group.
class AdjustmentGroup : public AdjustmentFlow
{
protected:
    void SetUp() override
    {
        AdjustmentFlow::SetUp();
        other = std::make_unique<DorvikAudioProcessor>();
        other->prepareToPlay (48000.0, 512);

        for (auto* p : { processor.get(), other.get() })
            *p->syncGroupParameter = 9;

        tickBoth (6);
    }

    void TearDown() override
    {
        other.reset();
        AdjustmentFlow::TearDown();
    }

    void tickBoth (int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
            for (auto* p : { processor.get(), other.get() })
            {
                p->handleUpdateNowIfNeeded();
                p->timerCallback();
                p->getSynchroniser().tick();
                p->handleUpdateNowIfNeeded();
            }
    }

    // An Alt drag of this window's fader, the other instance ticking along.
    void altDrag (float pixelsUp)
    {
        const juce::Point<float> from (30.0f, 100.0f), to (30.0f, 100.0f - pixelsUp);
        fader().mouseDown (UserEvents::mouse (fader(), from, from, alt.withFlags (juce::ModifierKeys::leftButtonModifier)));
        Snapshot::deliverMessages();
        tickBoth();
        fader().mouseDrag (UserEvents::mouse (fader(), to, from, alt.withFlags (juce::ModifierKeys::leftButtonModifier)));
        Snapshot::deliverMessages();
        tickBoth();
        fader().mouseUp (UserEvents::mouse (fader(), to, from, alt));
        Snapshot::deliverMessages();
        tickBoth();
        container().refresh();
    }

    float otherGain() const { return other->adjustmentGainParameter->get(); }

    std::unique_ptr<DorvikAudioProcessor> other;
};

TEST_F (AdjustmentGroup, EveryAltDragMovesTheOtherMemberByItsOffset)
{
    open();
    *other->adjustmentGainParameter = -10.0f;
    tickBoth();

    altDrag (20.0f);
    const auto offset = gain();
    ASSERT_GT (offset, 1.0f);
    EXPECT_NEAR (otherGain(), -10.0f + offset, 0.01f);

    // The same offset again moves it again.
    altDrag (20.0f);
    EXPECT_NEAR (gain(), 2 * offset, 0.02f);
    EXPECT_NEAR (otherGain(), -10.0f + 2 * offset, 0.02f);

    // Each drag is one closed gesture in both instances.
    expectGesturesClosed (gainIndex(), 2);

    // One undo in the group returns both to their gains before the last drag.
    click (section().getUndoButton());
    tickBoth (2);
    EXPECT_NEAR (gain(), offset, 0.01f);
    EXPECT_NEAR (otherGain(), -10.0f + offset, 0.01f);
}

TEST_F (AdjustmentGroup, AltDoubleClickZeroesTheGroupAsOneStep)
{
    open();
    dragFader (30.0f);
    const auto before = gain();
    *other->adjustmentGainParameter = 7.0f;
    tickBoth();

    const juce::Point<float> at (30.0f, 100.0f);
    fader().mouseDown (UserEvents::mouse (fader(), at, at, alt.withFlags (juce::ModifierKeys::leftButtonModifier)));
    fader().mouseUp (UserEvents::mouse (fader(), at, at, alt));
    fader().mouseDoubleClick (UserEvents::mouse (fader(), at, at, alt, juce::Time::getCurrentTime(), 2));
    Snapshot::deliverMessages();
    tickBoth (2);
    container().refresh();

    EXPECT_EQ (gain(), 0.0f);
    EXPECT_EQ (otherGain(), 0.0f);

    // The first undo already returns to the gain before the double click.
    click (section().getUndoButton());
    tickBoth (2);
    EXPECT_EQ (gain(), before);
    EXPECT_EQ (host.begins[gainIndex()], host.ends[gainIndex()]);
}

TEST_F (AdjustmentFlow, TheSyncBoxSetsTheGroupAndGildsTheSection)
{
    open();
    const auto textColour = [this] { return section().getAdjustToButton().findColour (juce::TextButton::textColourOffId); };
    EXPECT_EQ (section().getSyncBox().getSelectedId(), -1);
    EXPECT_EQ (textColour(), juce::Colour (0xffd3d3d3));

    section().getSyncBox().setSelectedId (4);
    Snapshot::deliverMessages();
    EXPECT_EQ (processor->syncGroupParameter->getIndex(), 4);
    EXPECT_EQ (textColour(), juce::Colour (0xffffd700));
    EXPECT_EQ (section().getPowerButton().getColour(), juce::Colour (0xffffd700));
    expectGesturesClosed (processor->syncGroupParameter->getParameterIndex(), 1);

    section().getSyncBox().setSelectedId (-1);
    Snapshot::deliverMessages();
    EXPECT_EQ (processor->syncGroupParameter->getIndex(), 0);
    EXPECT_EQ (section().getPowerButton().getColour(), juce::Colour (0xff0000bc));
}
