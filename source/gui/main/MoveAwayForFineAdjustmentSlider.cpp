#include "MoveAwayForFineAdjustmentSlider.h"

#include <cmath>

MoveAwayForFineAdjustmentSlider::MoveAwayForFineAdjustmentSlider()
    : juce::Slider (juce::Slider::LinearVertical, juce::Slider::TextBoxBelow)
{
    // The framework's own double click would set the value outside our
    // gesture handling; ours does it.
    setDoubleClickReturnValue (false, 0.0);
}

MoveAwayForFineAdjustmentSlider::~MoveAwayForFineAdjustmentSlider()
{
    endDrag();
}

void MoveAwayForFineAdjustmentSlider::endDrag()
{
    stopTimer();
    wheelGestureRunning = false;
    dragGuard.reset();
}

void MoveAwayForFineAdjustmentSlider::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    endDrag();
    mouseDownPosition = e.position;

    if (getMaximum() <= getMinimum())
        return;

    valueAtDragStart = runningValue = getValue();
    lastMouseY = e.position.y;

    // Every Alt drag starts from no offset, so a drag ending where the last
    // one ended still reaches the group.
    altDragOffsetValue = 0.0;
    dragGuard = std::make_unique<juce::Slider::ScopedDragNotification> (*this);
    mouseDrag (e);

    if (e.mods.isAltDown())
        altDragActiveValue = true;
}

void MoveAwayForFineAdjustmentSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || dragGuard == nullptr)
        return;

    const double dy = (double) (lastMouseY - e.position.y);
    const double minimum = getMinimum(), maximum = getMaximum();

    if (e.mods.isCtrlDown())
    {
        runningValue += dy * 0.005;
    }
    else
    {
        const double away = std::abs ((double) (e.position.x - mouseDownPosition.x));
        const double factor = away < 20.0 ? 1.0 : 1.0 / ((away - 20.0) * 0.1 + 1.0);
        runningValue += (maximum - minimum) * dy / (double) trackLength * factor;
    }

    // Beyond the ends nothing accumulates: moving back moves at once.
    runningValue = juce::jlimit (minimum, maximum, runningValue);
    lastMouseY = e.position.y;
    setValue (runningValue, juce::sendNotificationSync);

    if ((bool) altDragActiveValue.getValue())
        altDragOffsetValue = runningValue - valueAtDragStart;
}

void MoveAwayForFineAdjustmentSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    dragGuard.reset();

    if ((bool) altDragActiveValue.getValue())
        altDragActiveValue = false;
}

void MoveAwayForFineAdjustmentSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    endDrag();

    // The zero goes to the listeners inside the drag, so that the host sees
    // it within the gesture.
    const juce::Slider::ScopedDragNotification drag (*this);

    if (e.mods.isAltDown())
        altDoubleClickValue = true;

    setValue (0.0, juce::sendNotificationSync);
}

void MoveAwayForFineAdjustmentSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A drag with the mouse owns the change it began.
    if (! isEnabled() || wheel.isInertial || getMaximum() <= getMinimum() || (dragGuard != nullptr && ! wheelGestureRunning))
        return;

    const double delta = (double) (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY);
    const double notches = delta * (wheel.isReversed ? -1.0 : 1.0) / wheelNotch;

    if (notches == 0.0 || ! std::isfinite (notches))
        return;

    // The notches of one turn make one change, so one undo step undoes the
    // whole turn.
    if (dragGuard == nullptr)
    {
        dragGuard = std::make_unique<juce::Slider::ScopedDragNotification> (*this);
        wheelGestureRunning = true;
    }

    startTimer (wheelGesturePauseMs);
    const double step = e.mods.isCtrlDown() ? 0.1 : 0.5;
    runningValue = juce::jlimit (getMinimum(), getMaximum(), getValue() + notches * step);
    setValue (runningValue, juce::sendNotificationSync);
}

void MoveAwayForFineAdjustmentSlider::timerCallback()
{
    if (wheelGestureRunning)
        endDrag();
    else
        stopTimer();
}

void MoveAwayForFineAdjustmentSlider::resized()
{
    juce::Slider::resized();

    const int textBoxHeight = getTextBoxHeight();
    regionHeight = getHeight() - juce::jmax (0, juce::jmin (getHeight(), textBoxHeight));
    const int radius = getLookAndFeel().getSliderThumbRadius (*this);
    trackStart = radius;
    trackLength = juce::jmax (1, regionHeight - 2 * radius);
}

double MoveAwayForFineAdjustmentSlider::getValueFromText (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (! trimmed.containsAnyOf ("0123456789"))
        return getValue();

    const double number = trimmed.upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
    return std::isfinite (number) ? juce::jlimit (getMinimum(), getMaximum(), number) : getValue();
}
