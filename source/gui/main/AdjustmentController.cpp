/*
 * Connects the adjustment column's widgets to the processor's enable, gain and target parameters
 * and to the sync group synchroniser. The constructor seeds the widgets from the parameters,
 * shares Values with the container's mirrors and with the fader's and target field's request
 * Values, and registers its listeners last. A fader drag opens one host gesture from
 * sliderDragStarted to sliderDragEnded, tracked by faderDragActive. The target field's gesture
 * Value drives targetGestureOpen, and Alt drags and Alt double clicks go to the synchroniser.
 * refresh(), called on the container's tick, pulls parameter and undo-history changes back into
 * the widgets. The destructor closes any open gestures before it detaches.
 */
#include "AdjustmentController.h"

#include "../../processor/DorvikAudioProcessor.h"
#include "../../processor/host/ParameterGesture.h"
#include "../shared/TooltipWithComponents.h"
#include "../shared/ViewColours.h"

#include <cmath>

namespace
{
    const juce::Colour powerBlue { 0xff0000bc };
    const juce::Colour undoGrey { 127, 127, 127 };
}

AdjustmentController::AdjustmentController (DorvikAudioProcessor& p, juce::Value& buttonsInSection,
                                            juce::Value& showSyncBox, juce::Value& syncGroup, juce::Value& target)
    : processor (p), section (buttonsInSection, showSyncBox)
{
    auto& targetField = section.getTargetField();
    // This is the same -60 to 0 range that sendTarget clamps to.
    targetField.setRange (-60.0, 0.0);
    targetField.setTextForValue (0.0, "0.0 LUFS");
    targetField.setSuffix (" LUFS");
    // The field's value and the container's target mirror share one source, so a typed target
    // reaches the mirror without passing through this class.
    targetField.getValueObject().referTo (target);
    // targetDragActive shares the field's gesture Value, and each change of it runs
    // followTargetGesture.
    targetDragActive.referTo (targetField.getGestureValue());

    // The listeners are added only at the end of the constructor, so seeding the widgets here
    // never calls back into this object.
    enableState = processor.enableAdjustmentParameter->get();
    section.getPowerButton().setToggleState (enableState, juce::dontSendNotification);

    auto& fader = section.getFader();
    // Seeding lastFaderValue from the parameter keeps the first refresh() from moving the fader or
    // calling onGainShown.
    lastFaderValue = processor.adjustmentGainParameter->get();
    fader.setValue ((double) lastFaderValue, juce::dontSendNotification);
    fader.setEnabled (enableState);
    // The fader's Alt double-click request, Alt drag state and Alt drag offset become members
    // here, and changes to them arrive in valueChanged.
    groupZeroRequest.referTo (fader.getAltDoubleClickValue());
    groupDragActive.referTo (fader.getAltDragActiveValue());
    groupDragOffset.referTo (fader.getAltDragOffsetValue());

    for (auto* button : { &section.getUndoButton(), &section.getRedoButton() })
    {
        button->setColour (undoGrey);
        // Undo and redo stay disabled until refresh() asks the synchroniser.
        button->setEnabled (false);
    }

    // The box's selected ID is the sync group, and -1 means "Sync off". So the colours show synced
    // for any group from 1 to 32.
    section.getSyncBox().getSelectedIdAsValue().referTo (syncGroup);
    updateSyncColours ((int) syncGroup.getValue() != -1);

    fader.addListener (this);
    section.getAdjustToButton().addListener (this);
    section.getPowerButton().addListener (this);
    section.getUndoButton().addListener (this);
    section.getRedoButton().addListener (this);

    for (auto* request : { &recordUndoStep, &groupZeroRequest, &groupDragActive, &groupDragOffset, &targetDragActive })
        request->addListener (this);
}

AdjustmentController::~AdjustmentController()
{
    // The widgets outlive this object by a little; nothing of theirs may call
    // back into it, and the host must not be left inside a gesture.
    endOpenGestures();

    for (auto* request : { &recordUndoStep, &groupZeroRequest, &groupDragActive, &groupDragOffset, &targetDragActive })
        request->removeListener (this);

    section.getFader().removeListener (this);
    section.getAdjustToButton().removeListener (this);
    section.getPowerButton().removeListener (this);
    section.getUndoButton().removeListener (this);
    section.getRedoButton().removeListener (this);
    // Stopping the throttle timer ends its callbacks before the timer object goes away.
    adjustmentGainTimer.stopTimer();
}

void AdjustmentController::endOpenGestures()
{
    section.getFader().endDrag();

    // Each flag is cleared as its gesture ends, so a later call cannot end the same gesture twice.
    if (groupDragBegun)
    {
        processor.getSynchroniser().endGroupDrag();
        groupDragBegun = false;
    }

    if (targetGestureOpen)
    {
        processor.adjustmentTargetParameter->endChangeGesture();
        targetGestureOpen = false;
    }
}

void AdjustmentController::updateSyncColours (bool synced)
{
    section.getAdjustToButton().setColour (juce::TextButton::textColourOffId, synced ? ViewColours::synced : ViewColours::lightGrey);
    section.getPowerButton().setColour (synced ? ViewColours::synced : powerBlue);
}

//==============================================================================
void AdjustmentController::sendGain (float gainDb)
{
    auto* parameter = processor.adjustmentGainParameter;

    // A non-finite gain never reaches the parameter.
    if (! std::isfinite (gainDb))
        return;

    // During a drag the gesture is already open from sliderDragStarted, so the value is assigned
    // plainly, and only when it differs. A change outside a drag, such as a double click or a
    // typed value, goes through setParameterInGesture.
    if (faderDragActive)
    {
        if (parameter->get() != gainDb)
            *parameter = gainDb;
    }
    else
    {
        setParameterInGesture (parameter, gainDb);
    }
}

void AdjustmentController::sendTarget (double target)
{
    if (! std::isfinite (target))
        return;

    auto* parameter = processor.adjustmentTargetParameter;
    // The value is clamped to the field's range: -75 becomes -60 and +3 becomes 0.
    const auto value = (float) juce::jlimit (-60.0, 0.0, target);

    if (targetGestureOpen)
    {
        if (parameter->get() != value)
            *parameter = value;
    }
    else
    {
        setParameterInGesture (parameter, value);
    }
}

void AdjustmentController::showGainChange()
{
    if (onGainShown != nullptr)
        onGainShown();
}

//==============================================================================
void AdjustmentController::sliderDragStarted (juce::Slider*)
{
    // A second drag start would otherwise begin a second gesture and overwrite gainAtDragStart.
    if (faderDragActive)
        return;

    processor.adjustmentGainParameter->beginChangeGesture();
    // gainAtDragStart is kept to decide at the drag's end whether an undo step is worth recording.
    gainAtDragStart = (float) section.getFader().getValue();
    faderDragActive = true;
}

void AdjustmentController::sliderValueChanged (juce::Slider*)
{
    const auto value = (float) section.getFader().getValue();
    sendGain (value);

    // This is a throttle. With changes at 0, 20 and 60 ms, the first calls onGainShown and starts
    // the 50 ms one-shot timer, the one at 20 is not shown, and the one at 60 is shown again.
    if (! adjustmentGainTimer.isTimerRunning())
    {
        showGainChange();
        adjustmentGainTimer.startTimer (50);
    }

    // Remembering the value sent keeps refresh() from treating this change as the host's and
    // writing it back onto the fader.
    lastFaderValue = value;
}

void AdjustmentController::sliderDragEnded (juce::Slider*)
{
    // An end without a start does nothing, so endChangeGesture is never called unpaired.
    if (! faderDragActive)
        return;

    const auto value = (float) section.getFader().getValue();
    // The final value is sent while the gesture is still open, because the gesture is ended last.
    sendGain (value);
    lastFaderValue = value;
    // A drag is recorded as an undo step only if it ends more than 0.0001 dB from where it began.
    // A drag from -6 back to -6 records nothing.
    faderDragActive = false;

    // An Alt double click is recorded once, by the group's zero step.
    if (std::abs (value - gainAtDragStart) > 0.0001f && ! (bool) groupZeroRequest.getValue())
        recordUndoStep = true;

    processor.adjustmentGainParameter->endChangeGesture();
}

//==============================================================================
void AdjustmentController::buttonClicked (juce::Button* button)
{
    auto& synchroniser = processor.getSynchroniser();

    if (button == &section.getAdjustToButton())
    {
        // The group's other members may have measured something; this one
        // says that it has not.
        processor.bumpAdjustParameter();

        // The "no value" hint shows only when this instance itself cannot adjust.
        if (! processor.canAdjustToTarget())
            section.showNothingToAdjust();
    }
    else if (button == &section.getPowerButton())
    {
        // Updating enableState here keeps refresh() from taking the new parameter value for a
        // change made by the host.
        enableState = section.getPowerButton().getToggleState();
        setParameterInGesture (processor.enableAdjustmentParameter, enableState);
        section.getFader().setEnabled (enableState);
    }
    else if (button == &section.getUndoButton())
    {
        synchroniser.undo();
        // Refreshing at once brings the fader and the undo and redo buttons in line with the
        // history without waiting for the next tick.
        refresh();
    }
    else if (button == &section.getRedoButton())
    {
        synchroniser.redo();
        refresh();
    }
}

void AdjustmentController::valueChanged (juce::Value& value)
{
    auto& synchroniser = processor.getSynchroniser();

    // JUCE delivers Value changes asynchronously. Resetting recordUndoStep to false below causes
    // one more callback, which returns early.
    if (value.refersToSameSourceAs (recordUndoStep))
    {
        if (! (bool) recordUndoStep.getValue())
            return;

        // When a zero request is pending, the synchroniser's zero step records the change instead,
        // so it is not recorded twice.
        if (! (bool) groupZeroRequest.getValue())
            synchroniser.recordGainChange ((float) section.getFader().getValue(), clock());

        recordUndoStep = false;
    }
    else if (value.refersToSameSourceAs (groupZeroRequest))
    {
        if (! (bool) groupZeroRequest.getValue())
            return;

        // The request is reset after handling, so each Alt double click zeroes the group once.
        synchroniser.zeroGroupGain (clock());
        groupZeroRequest = false;
    }
    else if (value.refersToSameSourceAs (groupDragActive) || value.refersToSameSourceAs (groupDragOffset))
    {
        followGroupDrag();
    }
    else if (value.refersToSameSourceAs (targetDragActive))
    {
        followTargetGesture();
    }
}

void AdjustmentController::followGroupDrag()
{
    auto& synchroniser = processor.getSynchroniser();
    const bool active = groupDragActive.getValue();
    const double offset = groupDragOffset.getValue();

    // The group drag begins on the first active notification. Offsets are forwarded only while it
    // is running, and the last offset is passed on before the drag ends.
    if (active && ! groupDragBegun)
    {
        synchroniser.beginGroupDrag();
        groupDragBegun = true;
    }

    if (groupDragBegun && std::isfinite (offset))
        synchroniser.setGroupDragOffset (offset);

    if (! active && groupDragBegun)
    {
        synchroniser.endGroupDrag();
        groupDragBegun = false;
    }
}

void AdjustmentController::followTargetGesture()
{
    auto* parameter = processor.adjustmentTargetParameter;
    const bool active = targetDragActive.getValue();

    if (active && ! targetGestureOpen)
    {
        parameter->beginChangeGesture();
        targetGestureOpen = true;
    }

    // The field's value is sent on every change of the drag state: as a plain assignment inside
    // the gesture, and otherwise through setParameterInGesture.
    sendTarget ((double) section.getTargetField().getValue());

    if (! active && targetGestureOpen)
    {
        // The flag is cleared before ending, so a nested notification cannot end the gesture
        // twice.
        targetGestureOpen = false;
        parameter->endChangeGesture();
    }
}

//==============================================================================
void AdjustmentController::refresh()
{
    // This catches enable changes made elsewhere, for example by the host or a sync group, and
    // onGainShown is called because the fader changed state.
    if (const bool enabled = processor.enableAdjustmentParameter->get(); enabled != enableState)
    {
        enableState = enabled;
        section.getPowerButton().setToggleState (enabled, juce::dontSendNotification);
        section.getFader().setEnabled (enabled);
        showGainChange();
    }

    // The host's value moves the fader, but never during a drag, and never
    // back to the host. A value that is no number is replaced by the fader's.
    const float gain = processor.adjustmentGainParameter->get();

    // A non-finite gain from the host is replaced by the fader's last value, and the fader itself
    // is left unchanged.
    if (! std::isfinite (gain))
    {
        *processor.adjustmentGainParameter = lastFaderValue;
    }
    else if (gain != lastFaderValue && ! faderDragActive)
    {
        lastFaderValue = gain;
        section.getFader().setValue ((double) gain, juce::dontSendNotification);
        showGainChange();
    }

    auto& synchroniser = processor.getSynchroniser();
    // The undo and redo buttons are enabled from the synchroniser's history on every tick.
    section.getUndoButton().setEnabled (synchroniser.canUndo());
    section.getRedoButton().setEnabled (synchroniser.canRedo());
}

//==============================================================================
void AdjustmentController::registerHelpTexts (TooltipWithComponents& help,
                                              const std::function<juce::Label* (const juce::String&)>& createLabel)
{
    const auto add = [&] (juce::Component& component, const juce::String& text)
    {
        help.addHelpLabel (&component, createLabel (text));
    };

    add (section.getAdjustToButton(), "Adjust button\n\nThe adjustment gain will be set such that the measured\nintegrated loudness will exactly match the desired\ntarget loudness.\n\nExample: After measuring a 5 minute long piece, I = -20\nLUFS. But you want it to be -26 LUFS. So you set -26 LUFS\nas the target loudness and click 'adjust to'. This will\nset the adjustment fader to -6 LU. If you now reset and\nplay back the entire 5 minutes again (with the adjustment\nfader at -6 LU), I will be -26 LUFS.\n\nA golden 'adjust to' text indicates that this Dorvik\nis synchronised with other Dorviks. If you press\n'adjust to' when synced, all other Dorviks of the same\nsync group will also perform the gain adjustment. The sync\ngroup can be set at the bottom right or in the settings.");
    add (section.getTargetField(), "Adjustment target\n\nSets the target loudness for the automatic gain adjustment.\n\nIf in sync mode, it will be synchronised with all Dorvik\nin the same sync group.\n\nTo change the value, click and drag or use the mouse wheel.\nOr click and enter the desired target value with the keyboard.");
    add (section.getPowerButton(), "Adjustment power button\n\nTo enable or disable (bypass) the adjustment fader.\n\nA golden colour indicates that it operates in sync\nmode, where all power buttons of the Dorviks in\nthe same sync group work synchronously. This makes it\neasy to compare the impact of the loudness adjustments\nof the Dorvik on multiple tracks. The sync group\ncan be set in the settings.");

    juce::String faderText ("Adjustment fader\n\nUse this fader to adjust the loudness and the true peak of the audio\ncontent.\n\nThis gain stage is applied before the actual measurement.\n\n- Move away while dragging to increase the precision of the adjustment.\n- Click the number at the bottom to set the gain numerically.\n- Double click to set the adjustment fader to zero.");

    // The Alt gestures are described everywhere except in the standalone wrapper.
    if (processor.wrapperTypeName != "Standalone")
        faderText << "\n- Alt + double click to set the adjustment gain to zero in all instances\n   belonging to the same sync group.\n- Alt + click and drag to simultaneously change the adjustment gain\n   of all instances belonging to the same sync group. Their relative gain\n   differences will be preserved.";

    add (section.getFader(), faderText);
    add (section.getUndoButton(), "Undo button\n\nTo step back through the previous positions of the\nadjustment fader.\n\nWhen multiple Dorviks belong to the same sync\ngroup, the undo and redo operations are synchronised.\nSo if 'adjust to' is hit and as a result gain changes will\noccur in all instances of the Dorvik belonging to this\nsync group, a push of the undo button will reverse the\ngain changes in all Dorviks of this sync group\nsimultaneously.\n");
    add (section.getRedoButton(), "Redo button\n\nTo redo changes of the adjustment fader that were\nundone by the undo button.");
    add (section.getSyncBox(), "Assigns a sync group to this instance of the Dorvik.\n\nIf multiple instances of the Dorvik are in the same\nsync group, clicking the reset button on one of them will\nalso reset the others.\nThe same goes for the 'pause', the 'adjust to', the\n'adjustment power', the 'undo' and the 'redo' button.\n\nIn order to work, all synced Dorviks need to be of\nthe same kind. E.g. a VST and an AU Dorvik are not\nable to synchronise. That's because they don't share\nthe same memory.");
}
