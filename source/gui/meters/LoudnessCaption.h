#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The caption of a number ("M", "LRA", "M_Max"). The part after an
// underscore is drawn as a subscript.
class LoudnessCaption : public juce::Component,
                        private juce::Value::Listener
{
public:
    LoudnessCaption();
    ~LoudnessCaption() override;

    void setText (const juce::String& newText);
    const juce::String& getText() const { return text; }
    juce::Value& getColourValue() { return colourValue; }

    // A thin dark outline keeps the text legible on a background of its own
    // colour (a number drawn over the top of its bar).
    void setOutlined (bool shouldBeOutlined);

    void paint (juce::Graphics& g) override;

    // Draws glyphs laid out for a font of the given height in colour, with
    // the outline when asked for.
    static void drawGlyphs (juce::Graphics& g, const juce::GlyphArrangement& glyphs, juce::Colour colour,
                            float fontHeight, bool outlined);

private:
    void valueChanged (juce::Value&) override { repaint(); }

    juce::String text;
    float relativeTextHeight = 1.0f;
    bool outlined = false;
    juce::Value colourValue { juce::var ("ffffffff") };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessCaption)
};
