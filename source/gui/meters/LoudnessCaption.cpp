#include "LoudnessCaption.h"

LoudnessCaption::LoudnessCaption()
{
    setPaintingIsUnclipped (true);
    colourValue.addListener (this);
}

LoudnessCaption::~LoudnessCaption()
{
    colourValue.removeListener (this);
}

void LoudnessCaption::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void LoudnessCaption::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    g.setColour (juce::Colour::fromString (colourValue.toString()));

    const int fontHeight = (int) ((float) height * relativeTextHeight);
    const int top = juce::jmax (0, (int) ((float) height * (1.0f - relativeTextHeight)));
    const juce::Font mainFont ((float) fontHeight, juce::Font::plain);
    g.setFont (mainFont);

    if (! text.containsChar ('_'))
    {
        g.drawFittedText (text, 0, top, width, fontHeight, juce::Justification::centred, 1);
        return;
    }

    const auto main = text.upToFirstOccurrenceOf ("_", false, false);
    const auto sub = text.fromFirstOccurrenceOf ("_", false, false);
    const juce::Font subFont ((float) fontHeight * 0.65f, juce::Font::plain);
    const int mainWidth = mainFont.getStringWidth (main);
    const int subWidth = subFont.getStringWidth (sub);
    const int left = (width - mainWidth - subWidth) / 2;

    g.drawText (main, left, top, mainWidth, fontHeight, juce::Justification::centred, false);
    g.setFont (subFont);
    g.drawText (sub, left + mainWidth + (int) ((float) fontHeight * 0.1f), top + (int) ((float) fontHeight * 0.3f),
                subWidth, fontHeight, juce::Justification::centred, false);
}
