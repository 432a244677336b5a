/*
 * A labelled number field that the user changes by dragging, by the mouse wheel or by typing.
 * Every path ends in setValue or in a direct write of the Value, and valueChanged then clamps what
 * arrived and redraws the label. Typed text goes through valueOfText, which strips the prefix and
 * suffix, parses it leniently and clamps it. gestureValue is set by mouseDown and, for a long-open
 * editor, by the timer, and is cleared by mouseUp, editorHidden and labelTextChanged. The wheel
 * acts only while the field is armed, from a click on it until the global ClickElsewhere listener
 * hears a click outside it.
 */
#include "TextSlider.h"

#include <cmath>

TextSlider::TextSlider()
{
    // Edits begin on a single click, and losing focus keeps the typed text rather than discarding
    // it.
    label.setEditable (true, false, false);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::lightgrey);
    label.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::white);
    label.setColour (juce::TextEditor::highlightColourId, juce::Colours::lightgrey);
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    label.setColour (juce::Label::textWhenEditingColourId, juce::Colours::black);
    label.addListener (this);
    // Mouse events on the label, which covers the whole field, reach this component too, so drags
    // and clicks on the text work.
    label.addMouseListener (this, false);
    label.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    addAndMakeVisible (label);

    value.addListener (this);
    updateText();
}

TextSlider::~TextSlider()
{
    // Removes the global mouse listener if it is still armed; the desktop would otherwise keep a
    // pointer to a member of a destroyed field.
    disarmWheel();
    stopTimer();
    value.removeListener (this);
    label.removeMouseListener (this);
    label.removeListener (this);
}

//==============================================================================
double TextSlider::clamp (double v) const
{
    // A NaN has no place in the range: the last valid value stays.
    return juce::jlimit (minimum, maximum, std::isnan (v) ? lastValidValue : v);
}

void TextSlider::setRange (double newMinimum, double newMaximum)
{
    // The bounds are ordered, so setRange (0, -60) gives the range -60 to 0.
    minimum = juce::jmin (newMinimum, newMaximum);
    maximum = juce::jmax (newMinimum, newMaximum);
    // Re-clamps the current value into the new range.
    setValue (getValue());
}

void TextSlider::setValue (double newValue)
{
    const auto clamped = clamp (newValue);

    // Writing an equal value would notify nobody, so the text is refreshed directly instead; this
    // covers a changed range whose value stayed the same.
    if (clamped != getValue())
        value = clamped;
    else
        updateText();
}

void TextSlider::setTextForValue (double valueToShow, const juce::String& text)
{
    // Keys are hundredths: -60.0 is stored as -6000, so any two values that round to the same
    // hundredth share one text.
    specialTexts[juce::roundToInt (valueToShow * 100.0)] = text;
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

void TextSlider::setNumberOfDecimals (int decimals)
{
    numberOfDecimals = juce::jmax (0, decimals);
    updateText();
}

void TextSlider::setInterval (double newInterval)
{
    // Zero, negative, infinite and NaN intervals are ignored, which keeps the divisions in
    // mouseDrag and mouseWheelMove defined.
    if (newInterval > 0.0 && std::isfinite (newInterval))
        interval = newInterval;
}

//==============================================================================
juce::String TextSlider::textOf (double valueToShow) const
{
    const double scaled = valueToShow * 100.0;

    // The bound keeps the rounded value inside the int range that roundToInt needs; larger or
    // non-finite values fall through to the number.
    if (std::isfinite (scaled) && std::abs (scaled) < 2.0e9)
        if (const auto found = specialTexts.find (juce::roundToInt (scaled)); found != specialTexts.end())
            return found->second;

    return prefix + juce::String (valueToShow, numberOfDecimals) + suffix;
}

void TextSlider::updateText()
{
    const auto text = textOf (getValue());

    // Setting the same text again is skipped.
    if (label.getText() != text)
        label.setText (text, juce::dontSendNotification);
}

double TextSlider::parseNumber (const juce::String& typed) const
{
    // Example: with suffix " dB", "  -3.5 dB" trims to "-3.5 dB", loses the suffix and leaves
    // "-3.5".
    auto text = typed.trimStart();

    if (prefix.isNotEmpty() && text.startsWith (prefix))
        text = text.substring (prefix.length());

    if (suffix.isNotEmpty() && text.endsWith (suffix))
        text = text.dropLastCharacters (suffix.length());

    // Drops any run of leading plus signs and the spaces between them, so "+ +4" becomes "4".
    for (text = text.trimStart(); text.startsWithChar ('+'); text = text.substring (1).trimStart())
    {
    }

    // Letters and other signs vanish here, so "abc" becomes empty and later reads 0, while "--5"
    // keeps both minus signs, stops at the second one and also reads 0.
    text = text.retainCharacters ("0123456789.,-");

    // A sign, digits and one point; anything else ends the number, so "1,5"
    // reads 1 and a text without digits reads 0.
    auto p = text.getCharPointer();
    bool negative = false;

    if (*p == '-')
    {
        negative = true;
        ++p;
    }

    juce::String number;
    bool seenPoint = false;

    for (; ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c >= '0' && c <= '9')
            number << juce::String::charToString (c);
        else if (c == '.' && ! seenPoint)
        {
            seenPoint = true;
            number << ".";
        }
        else
            break;
    }

    if (! number.containsAnyOf ("0123456789"))
        return 0.0;

    // Hundreds of digits overflow to infinity; the range clamps that.
    const double magnitude = number.getDoubleValue();
    return negative ? -magnitude : magnitude;
}

double TextSlider::valueOfText (const juce::String& text) const
{
    // An emptied field takes the configured value, clamped like any other.
    if (text.isEmpty())
        return clamp (emptyEntryValue);

    double number = parseNumber (text);

    // Typing "6" then means -6, and "-6" stays -6.
    if (forceNegative)
        number = -std::abs (number);

    return clamp (number);
}

//==============================================================================
void TextSlider::valueChanged (juce::Value&)
{
    // A value bound from outside may be anything: it is shown clamped, and
    // set back clamped.
    const auto current = getValue();
    // For a NaN, clamp gives back lastValidValue, and writing that makes the listener run again
    // with a value that then passes.
    const auto clamped = clamp (current);

    if (clamped != current || std::isnan (current))
    {
        value = clamped;
        return;
    }

    // Only an in-range, non-NaN value reaches this point, so clamp always has a valid fallback.
    lastValidValue = current;
    updateText();
}

void TextSlider::labelTextChanged (juce::Label*)
{
    const auto newValue = valueOfText (label.getText());

    // An unchanged value sends no notification, so the text is reset below regardless; typing
    // "abc" over "-12.0" shows the clamped 0.
    if (newValue != getValue())
        value = newValue;

    updateText();
    // The typed value is applied before the gesture ends, so the owner can still wrap it in the
    // gesture.
    gestureValue = false;
}

void TextSlider::editorShown (juce::Label*, juce::TextEditor&)
{
    // If the editor is still open 100 ms later, timerCallback sets the gesture flag; editorHidden
    // stops the timer first, so an editor closed sooner never sets it.
    startTimer (100);
}

void TextSlider::editorHidden (juce::Label*, juce::TextEditor&)
{
    // Escape or an unchanged text change nothing, but the gesture that the
    // open editor began must end all the same.
    stopTimer();
    gestureValue = false;
}

void TextSlider::timerCallback()
{
    stopTimer();

    if (label.isBeingEdited())
        gestureValue = true;
}

//==============================================================================
void TextSlider::resized()
{
    label.setBounds (getLocalBounds());
}

void TextSlider::enablementChanged()
{
    // A disabled field shows its parent's cursor instead of the drag cursor.
    label.setMouseCursor (isEnabled() ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::ParentCursor);
}

void TextSlider::ClickElsewhere::mouseDown (const juce::MouseEvent& e)
{
    // Clicks on the field or on its label (a child) keep it armed; any other click in the
    // application disarms it.
    if (e.eventComponent != &owner && ! owner.isParentOf (e.eventComponent))
        owner.disarmWheel();
}

void TextSlider::armWheel()
{
    // The guard keeps the desktop from getting the same listener twice.
    if (! wheelArmed)
        juce::Desktop::getInstance().addGlobalMouseListener (&clickElsewhere);

    wheelArmed = true;
}

void TextSlider::disarmWheel()
{
    if (wheelArmed)
        juce::Desktop::getInstance().removeGlobalMouseListener (&clickElsewhere);

    wheelArmed = false;
}

void TextSlider::mouseDown (const juce::MouseEvent&)
{
    armWheel();
    // Drags measure from this value, so every drag event recomputes the result from the start
    // rather than adding up.
    valueAtMouseDown = getValue();
    gestureValue = true;
}

void TextSlider::mouseUp (const juce::MouseEvent&)
{
    // While the editor is open, the gesture lasts until the editor hides.
    if (! label.isBeingEdited())
        gestureValue = false;
}

void TextSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // Whole steps from a whole start: a pixel of jitter while clicking into
    // the field changes nothing.
    const auto offset = e.getOffsetFromDragStart();
    // Four pixels per step, right or up: with an offset of (8, -4) there are 3 steps; from -12.34
    // with interval 0.1, start is -123, giving -12.0. With 0 steps the original value comes back
    // unsnapped.
    const double steps = std::trunc ((double) (offset.x - offset.y) * 0.25);
    const double start = std::round (valueAtMouseDown / interval);
    setValue (steps == 0.0 ? valueAtMouseDown : (start + steps) * interval);
}

void TextSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The label hands each wheel event on twice: to its parent and to its
    // listener.
    const auto time = e.eventTime.toMilliseconds();

    // The second of the two copies has the same timestamp and is dropped.
    if (time == lastWheelTime)
        return;

    lastWheelTime = time;

    // Not armed, the turn belongs to the page around the field.
    if (! wheelArmed || ! isEnabled())
    {
        // The default handler passes the wheel on to the parent, so the page keeps scrolling.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    // An empty range, or a wheel turned with a button held, changes nothing.
    if (maximum <= minimum || e.mods.isAnyMouseButtonDown())
        return;

    // A mostly horizontal wheel counts too; its delta is negated so that a move to the right
    // raises the value.
    const double delta = (double) (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY);
    // Example: deltaY 0.25 with interval 0.1 adds 0.25; that is 2 whole steps, so the value rises
    // by 0.2 and 0.05 stays for the next turn.
    wheelAccumulator += delta * (wheel.isReversed ? -1.0 : 1.0) * interval * 10.0;

    if (! std::isfinite (wheelAccumulator))
    {
        wheelAccumulator = 0.0;
        return;
    }

    // The comparison is strict, so an amount of exactly one interval waits for more.
    if (std::abs (wheelAccumulator) > interval)
    {
        const double steps = std::trunc (wheelAccumulator / interval);
        wheelAccumulator -= steps * interval;
        setValue (getValue() + steps * interval);
    }
}
