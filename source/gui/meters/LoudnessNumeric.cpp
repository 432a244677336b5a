/*
 * Shows one loudness reading as a button made of a number and a caption stacked in two halves. The
 * inner number listens to its loudness, offset and colour values. It turns the loudness into text
 * through formatLoudness, relative to the offset and with an optional plus sign, or into a fixed
 * text above a maximum. It repaints only when the text or the colour changes. The outer button
 * links both children's colours to its own colour value, passes the outline flag to both and lays
 * them out in either order.
 */
#include "LoudnessNumeric.h"

#include <cmath>

//==============================================================================
LoudnessNumeric::LoudnessNumber::LoudnessNumber()
{
    setPaintingIsUnclipped (true);

    // Loudness and offset rebuild the text, while the colour only repaints; the destructor removes
    // the same three listeners.
    for (auto* value : { &loudnessValue, &offsetValue, &colourValue })
        value->addListener (this);

    updateText();
}

LoudnessNumeric::LoudnessNumber::~LoudnessNumber()
{
    for (auto* value : { &loudnessValue, &offsetValue, &colourValue })
        value->removeListener (this);
}

void LoudnessNumeric::LoudnessNumber::setShowPlusSign (bool shouldShow)
{
    showPlusSign = shouldShow;
    updateText();
}

void LoudnessNumeric::LoudnessNumber::valueChanged (juce::Value& value)
{
    if (value.refersToSameSourceAs (colourValue))
        repaint();
    else
        updateText();
}

void LoudnessNumeric::LoudnessNumber::updateText()
{
    const auto value = (float) (double) loudnessValue.getValue();
    // Anything above maximumShownValue shows the fixed aboveMaximumText instead of a number.
    text = value > maximumShownValue ? aboveMaximumText
                                     : formatLoudness (value, (int) offsetValue.getValue(), showPlusSign);

    // Repaints only on a visible change, so repeated equal readings draw nothing new.
    if (text != lastText)
    {
        lastText = text;
        repaint();
    }
}

void LoudnessNumeric::LoudnessNumber::setOutlined (bool shouldBeOutlined)
{
    outlined = shouldBeOutlined;
    repaint();
}

void LoudnessNumeric::LoudnessNumber::paint (juce::Graphics& g)
{
    const auto fontHeight = (float) getHeight();
    juce::GlyphArrangement glyphs;
    // The font height is the component height, and the text is fitted into the bounds on a single
    // line.
    glyphs.addFittedText (juce::Font (fontHeight, juce::Font::plain), text, 0.0f, 0.0f, (float) getWidth(), fontHeight,
                          juce::Justification::centred, 1);
    LoudnessCaption::drawGlyphs (g, glyphs, juce::Colour::fromString (colourValue.toString()), fontHeight, outlined);
}

//==============================================================================
LoudnessNumeric::LoudnessNumeric() : juce::Button ("LoudnessNumericButton")
{
    setPaintingIsUnclipped (true);

    // The children ignore the mouse, so every click reaches this button.
    for (juce::Component* child : { (juce::Component*) &number, (juce::Component*) &caption })
    {
        child->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (child);
    }

    colourValue.addListener (this);
    // Called once directly to link the children's colours before any change arrives.
    valueChanged (colourValue);
}

LoudnessNumeric::~LoudnessNumeric()
{
    colourValue.removeListener (this);
}

juce::String LoudnessNumeric::formatLoudness (float value, int offset, bool showPlusSign)
{
    // NaN lands here too: a value that is not a number shows "no value".
    if (! (value >= -300.0f))
        return juce::String ("-") + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));

    // With value -18.0 and offset -23, the shown value is 5.0, or +5.0 with the plus sign. A shown
    // value of exactly 0 gets no sign, and the number has one decimal place.
    const float shown = offset != 0 ? value - (float) offset : value;
    const auto number = juce::String (shown, 1);
    return showPlusSign && shown > 0.0f ? "+" + number : number;
}

void LoudnessNumeric::valueChanged (juce::Value&)
{
    // Number and caption always share the numeric's colour.
    number.getColourValue().referTo (colourValue);
    caption.getColourValue().referTo (colourValue);
}

void LoudnessNumeric::setOutlined (bool shouldBeOutlined)
{
    // Both children take the same outline flag.
    number.setOutlined (shouldBeOutlined);
    caption.setOutlined (shouldBeOutlined);
}

void LoudnessNumeric::setCaption (const juce::String& captionText, bool above)
{
    caption.setText (captionText);
    numberAboveCaption = above;
    // Lays the children out again so the new order takes effect at once.
    resized();
}

void LoudnessNumeric::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // With height 41, c is 20, so the top child gets 21 pixels and the bottom one 20; for an odd
    // height the top part is the larger.
    const int c = h / 2;

    if (numberAboveCaption)
    {
        number.setBounds (0, 0, w, h - c);
        caption.setBounds (0, h - c, w, c);
    }
    else
    {
        caption.setBounds (0, 0, w, h - c);
        number.setBounds (0, h - c, w, c);
    }
}
