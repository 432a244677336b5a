/*
 * Draws a vertical linear slider as a dark groove with a wide, gradient-filled thumb crossed by a
 * line at the exact position, and passes every other style to LookAndFeel_V3. For the vertical
 * style, drawLinearSlider fills the background, then draws the groove, then the thumb, so the
 * thumb lies over the groove. thumbSize and getSliderThumbRadius both start from 0.92 × the
 * slider's width, so the track ends leave room for the thumb as drawn.
 */
#include "MoveAwayForFineAdjustmentLookAndFeel.h"

MoveAwayForFineAdjustmentLookAndFeel::MoveAwayForFineAdjustmentLookAndFeel()
{
    // Text boxes drawn with this look get a mid-grey outline while focused.
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff555555));
}

void MoveAwayForFineAdjustmentLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                             float sliderPos, float minSliderPos, float maxSliderPos,
                                                             juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The early return keeps the framework's drawing from being followed by our own.
    if (style != juce::Slider::LinearVertical)
    {
        juce::LookAndFeel_V3::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    // The fill must come first: the groove and thumb are drawn over it.
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));
    drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void MoveAwayForFineAdjustmentLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width,
                                                                       int height, float, float, float,
                                                                       juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float halfWidth = (float) width / 2.0f, halfHeight = (float) height / 2.0f;
    // The groove is 7 px wide once both half sizes exceed 6, else the smaller half; width 10 and
    // height 200 give halves 5 and 100, so the groove is 5.
    const float groove = halfWidth > 6.0f && halfHeight > 6.0f ? 7.0f : juce::jmin (halfWidth, halfHeight);
    // Centred across the width and reaching groove/2 past both track ends, so the rounded ends
    // stick out; x 0, y 10, width 40, height 200 give (16.5, 6.5, 7, 207).
    const juce::Rectangle<float> area ((float) x + halfWidth - groove / 2.0f, (float) y - groove / 2.0f, groove,
                                       (float) height + groove);

    const auto track = slider.findColour (juce::Slider::trackColourId);
    // The left edge is darkened by half-alpha black when enabled and by a quarter when disabled;
    // the right edge is only faintly shaded, and the gradient runs across the groove.
    const auto dark = track.overlaidWith (juce::Colours::black.withAlpha (slider.isEnabled() ? 0.5f : 0.25f));
    const auto light = track.overlaidWith (juce::Colour (0x14000000));

    juce::Path path;
    path.addRoundedRectangle (area, 5.0f);
    g.setGradientFill (juce::ColourGradient (dark, area.getX(), 0.0f, light, area.getRight(), 0.0f, false));
    g.fillPath (path);
    g.setColour (juce::Colour (0x4c000000));
    g.strokePath (path, juce::PathStrokeType (0.5f));
}

juce::Rectangle<float> MoveAwayForFineAdjustmentLookAndFeel::thumbSize (int sliderWidth)
{
    const float v = (float) sliderWidth * 0.92f;
    // 92% of the width, 45% of that high, capped at 80 × 36 once the width passes about 87 px;
    // width 50 gives 46 × 20.7.
    return v > 80.0f ? juce::Rectangle<float> (80.0f, 36.0f) : juce::Rectangle<float> (v, 0.45f * v);
}

int MoveAwayForFineAdjustmentLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    const float v = (float) slider.getWidth() * 0.92f;
    // Half the thumb's height plus 4 px: width 50 gives 46 × 0.45 × 0.5 + 4 = 14.35, so 14. The
    // capped 22 is 36 / 2 + 4, so this must change along with thumbSize.
    return v > 80.0f ? 22 : (int) (v * 0.45f * 0.5f + 4.0f);
}

void MoveAwayForFineAdjustmentLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int, int width, int,
                                                                  float sliderPos, float, float,
                                                                  juce::Slider::SliderStyle, juce::Slider& slider)
{
    // Sized from the slider's width, as getSliderThumbRadius is, rather than from the width
    // argument.
    const auto size = thumbSize (slider.getWidth());
    const auto thumb = size.withCentre ({ (float) x + (float) width / 2.0f, sliderPos + 0.5f });
    const bool enabled = slider.isEnabled();

    juce::Path outline;
    outline.addRoundedRectangle (thumb, 5.0f);
    // A black fill goes under the gradient, more opaque when enabled, and darkens the translucent
    // colour of a disabled thumb.
    juce::DropShadow (juce::Colours::black, 4, {}).drawForPath (g, outline);
    g.setColour (juce::Colours::black.withAlpha (enabled ? 0.8f : 0.3f));
    g.fillPath (outline);

    const bool active = slider.isMouseOverOrDragging();
    // More saturated while hovered or dragged, duller otherwise.
    auto colour = slider.findColour (juce::Slider::thumbColourId).withMultipliedSaturation (active ? 1.3f : 0.9f);

    if (! enabled)
        colour = colour.withMultipliedAlpha (0.7f);

    // Dark at the top and bottom edges and brightest at the middle.
    juce::ColourGradient gradient (colour.darker (0.4f), 0.0f, thumb.getY(), colour.darker (0.4f), 0.0f,
                                   thumb.getBottom(), false);
    gradient.addColour (0.5, colour.brighter (0.4f));
    g.setGradientFill (gradient);
    g.fillPath (outline);

    g.setColour (juce::Colours::black);
    // The marker line, inset 2 px from each side, sits at sliderPos + 0.5.
    g.drawLine (thumb.getX() + 2.0f, thumb.getCentreY(), thumb.getRight() - 2.0f, thumb.getCentreY(), 1.0f);
}
