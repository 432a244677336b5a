/*
 * Paints a caption in the colour Value and repaints when that Value, the text or the outline flag
 * changes. Text without an underscore is fitted on one centred line. Text with an underscore is
 * split into a main part and a smaller, lowered subscript, which are centred together as a pair.
 * Both ways end in drawGlyphs, which strokes the optional dark outline under the coloured glyphs.
 */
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

void LoudnessCaption::setOutlined (bool shouldBeOutlined)
{
    outlined = shouldBeOutlined;
    repaint();
}

void LoudnessCaption::drawGlyphs (juce::Graphics& g, const juce::GlyphArrangement& glyphs, juce::Colour colour,
                                  float fontHeight, bool outlined)
{
    if (outlined)
    {
        juce::Path outline;
        glyphs.createPath (outline);
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        // The stroke is 0.15 of the font height, held between 2 and 4 pixels: 20 px text gives 3,
        // 10 px text gives 2. It is drawn before the fill, so the glyphs cover its inner half.
        g.strokePath (outline, juce::PathStrokeType (juce::jlimit (2.0f, 4.0f, fontHeight * 0.15f), juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
    }

    g.setColour (colour);
    glyphs.draw (g);
}

void LoudnessCaption::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const auto colour = juce::Colour::fromString (colourValue.toString());

    // With relativeTextHeight at 1 the font takes the full height and top is 0.
    const int fontHeight = (int) ((float) height * relativeTextHeight);
    const int top = juce::jmax (0, (int) ((float) height * (1.0f - relativeTextHeight)));
    const juce::Font mainFont ((float) fontHeight, juce::Font::plain);
    juce::GlyphArrangement glyphs;

    if (! text.containsChar ('_'))
    {
        glyphs.addFittedText (mainFont, text, 0.0f, (float) top, (float) width, (float) fontHeight,
                              juce::Justification::centred, 1);
        drawGlyphs (g, glyphs, colour, (float) fontHeight, outlined);
        return;
    }

    const auto main = text.upToFirstOccurrenceOf ("_", false, false);
    const auto sub = text.fromFirstOccurrenceOf ("_", false, false);
    const juce::Font subFont ((float) fontHeight * 0.65f, juce::Font::plain);
    const int mainWidth = mainFont.getStringWidth (main);
    const int subWidth = subFont.getStringWidth (sub);
    // The combined width of main and subscript is centred; the small gap before the subscript is
    // not part of this sum.
    const int left = (width - mainWidth - subWidth) / 2;

    // One line of text centred in its box, never shortened.
    const auto addLine = [&glyphs] (const juce::Font& font, const juce::String& line, int x, int y, int w, int h)
    {
        juce::GlyphArrangement lineGlyphs;
        lineGlyphs.addCurtailedLineOfText (font, line, 0.0f, 0.0f, (float) w, false);
        lineGlyphs.justifyGlyphs (0, lineGlyphs.getNumGlyphs(), (float) x, (float) y, (float) w, (float) h,
                                  juce::Justification::centred);
        glyphs.addGlyphArrangement (lineGlyphs);
    };

    addLine (mainFont, main, left, top, mainWidth, fontHeight);
    // The subscript is 0.65 of the font height, starts 0.1 font height after the main part and
    // drops by 0.3 of it: at height 20 that is a 13 px subscript, 2 px to the right and 6 px
    // lower.
    addLine (subFont, sub, left + mainWidth + (int) ((float) fontHeight * 0.1f), top + (int) ((float) fontHeight * 0.3f),
             subWidth, fontHeight);
    drawGlyphs (g, glyphs, colour, (float) fontHeight, outlined);
}
