/*
 * A numeric field on an editable label whose value changes by typing, by dragging or by the wheel.
 * Every change goes through setClamped, which drops non-finite numbers, limits the number to the
 * range and writes value only when it differs. textOf builds the shown text and parse reads typed
 * text back. gestureValue is true from a mouse press or the timer until the press or edit ends.
 */
#include "TextSlider.h"

#include <cmath>

namespace
{
    const juce::Colour lightGrey { 0xffd3d3d3 };
}

TextSlider::TextSlider()
{
    // Edits open on a single click, and losing focus keeps the typed text instead of discarding
    // it.
    label.setEditable (true, false, false);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::backgroundColourId, lightGrey);
    label.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::white);
    label.setColour (juce::TextEditor::highlightColourId, lightGrey);
    label.addListener (this);
    // The label covers this component, so its mouse events are routed here for dragging and the
    // wheel.
    label.addMouseListener (this, false);
    label.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    addAndMakeVisible (label);

    value.addListener (this);
    updateText();
}

TextSlider::~TextSlider()
{
    value.removeListener (this);
    label.removeMouseListener (this);
    label.removeListener (this);
}

void TextSlider::setRange (double newMinimum, double newMaximum)
{
    minimum = newMinimum;
    // The maximum is never below the minimum, and the current value is clamped into the new range.
    maximum = juce::jmax (newMinimum, newMaximum);
    setClamped (getValue());
}

void TextSlider::setValue (double newValue)
{
    setClamped (newValue);
}

void TextSlider::setSpecialText (double forValue, const juce::String& text)
{
    // Keys are value × 100 rounded, so values equal to two decimals share a text: 0.001 and 0 both
    // use key 0.
    specialTexts[juce::roundToInt (forValue * 100.0)] = text;
    updateText();
}

void TextSlider::setPrefix (const juce::String& newPrefix)
{
    prefix = newPrefix;
    updateText();
}

void TextSlider::setSuffix (const juce::String& newSuffix)
{
    suffix = newSuffix;
    updateText();
}

void TextSlider::setInterval (double newInterval)
{
    // Non-positive intervals are ignored, which keeps the divisions by interval in dragging and
    // the wheel finite.
    if (newInterval > 0.0)
        interval = newInterval;
}

void TextSlider::setNumberOfDecimals (int newNumberOfDecimals)
{
    numberOfDecimals = juce::jmax (0, newNumberOfDecimals);
    updateText();
}

void TextSlider::setClamped (double newValue)
{
    if (! std::isfinite (newValue))
        return;

    newValue = juce::jlimit (minimum, maximum, newValue);

    // An equal value is not written, so no change reaches value's listeners.
    if (newValue != getValue())
        value = newValue;
}

//==============================================================================
juce::String TextSlider::textOf (double number) const
{
    if (const auto special = specialTexts.find (juce::roundToInt (number * 100.0)); special != specialTexts.end())
        return special->second;

    // With no decimals the number is rounded: 2.4 shows as 2.
    const auto digits = numberOfDecimals == 0 ? juce::String (juce::roundToInt (number))
                                              : juce::String (number, numberOfDecimals);
    return prefix + digits + suffix;
}

void TextSlider::updateText()
{
    const auto text = textOf (getValue());

    if (label.getText() != text)
        label.setText (text, juce::dontSendNotification);
}

double TextSlider::parse (const juce::String& typed) const
{
    // The prefix and suffix are removed only when they match exactly; leading spaces and plus
    // signs go next. With suffix " dB", "  +-3.5 dB" becomes "-3.5".
    auto text = typed.trimStart();

    if (prefix.isNotEmpty() && text.startsWith (prefix))
        text = text.substring (prefix.length());

    if (suffix.isNotEmpty() && text.endsWith (suffix))
        text = text.dropLastCharacters (suffix.length());

    for (text = text.trimStart(); text.startsWithChar ('+'); text = text.substring (1).trimStart())
    {
    }

    text = text.retainCharacters ("0123456789.,-");

    // A comma ends the number rather than standing for a decimal point:
    // read up to the first character that cannot continue it.
    const auto characters = text.toStdString();
    size_t end = 0;

    // At most one leading minus sign is read.
    if (end < characters.size() && characters[end] == '-')
        ++end;

    bool point = false;

    // A second point stops the number: "1.2.3" reads 1.2 and "1,5" reads 1.
    while (end < characters.size()
           && (std::isdigit ((unsigned char) characters[end]) || (characters[end] == '.' && ! point)))
    {
        point = point || characters[end] == '.';
        ++end;
    }

    const auto number = juce::String (characters.substr (0, end));
    // A sign or point without digits reads as 0.
    return number.containsAnyOf ("0123456789") ? number.getDoubleValue() : 0.0;
}

void TextSlider::labelTextChanged (juce::Label*)
{
    const auto text = label.getText();
    // Empty text stands for emptyValue.
    double typed = emptyValue;

    if (text.isNotEmpty())
    {
        // A text without a number is refused: the field keeps its value.
        if (! text.containsAnyOf ("0123456789"))
        {
            updateText();
            gestureValue = false;
            return;
        }

        typed = parse (text);

        // With forceNegative, a typed 3 becomes -3.
        if (forceNegative)
            typed = -std::abs (typed);
    }

    setClamped (typed);
    // The text is rewritten from the clamped value, so a number above the maximum shows as the
    // maximum.
    updateText();
    gestureValue = false;
}

void TextSlider::editorHidden (juce::Label*, juce::TextEditor&)
{
    // Escape or an unchanged text sends no text change: the gesture that
    // the open editor began ends here all the same.
    stopTimer();
    gestureValue = false;
}

void TextSlider::timerCallback()
{
    // Stopping here makes the timer fire once.
    stopTimer();
    gestureValue = true;
}

//==============================================================================
void TextSlider::mouseDown (const juce::MouseEvent&)
{
    // Drags are measured from this value.
    valueAtMouseDown = getValue();
    gestureValue = true;
}

void TextSlider::mouseUp (const juce::MouseEvent&)
{
    gestureValue = false;
}

void TextSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (! isEnabled())
        return;

    const auto offset = event.getOffsetFromDragStart();

    // Whole steps from a rounded start: a pixel of jitter while clicking
    // into the field changes nothing.
    const auto steps = std::trunc ((offset.x - offset.y) * 0.25);
    setClamped ((std::round (valueAtMouseDown / interval) + steps) * interval);
}

void TextSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // The wheel is ignored while a button is held, which leaves the drag in charge.
    if (! isEnabled() || maximum <= minimum || event.mods.isAnyMouseButtonDown())
        return;

    const auto time = event.eventTime.toMilliseconds();

    // Repeated events in the same millisecond are dropped.
    if (time == lastWheelTime)
        return;

    lastWheelTime = time;
    const double delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    // A wheel delta of 0.1 adds one interval. Whole intervals are applied once the total passes
    // one interval and the remainder is kept, so with interval 0.5 a delta of 0.2 adds 1.0 and
    // moves the value two steps.
    wheelAccumulator += delta * (wheel.isReversed ? -1.0 : 1.0) * interval * 10.0;

    if (std::abs (wheelAccumulator) > interval)
    {
        const auto steps = std::trunc (wheelAccumulator / interval);
        wheelAccumulator -= steps * interval;
        setClamped (getValue() + steps * interval);
    }
}

void TextSlider::enablementChanged()
{
    // A disabled field shows its parent's cursor instead of the drag cursor.
    label.setMouseCursor (isEnabled() ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::ParentCursor);
}
