/*
 * Overrides the tab and linear slider drawing of LookAndFeel_V3 for the settings frame. Tab shapes
 * take each button's own background colour, flat for the front tab and shaded for the others. Tab
 * text is rotated to run along vertical bars, and the area behind the front tab is left undrawn.
 * Slider tracks are a 2-pixel rounded bar and thumbs are glass spheres or pointers; the base class
 * draws any style not handled.
 */
#include "SettingsLookAndFeel.h"

void SettingsLookAndFeel::fillTabButtonShape (juce::TabBarButton& button, juce::Graphics& g, const juce::Path& path,
                                              bool, bool)
{
    // The tab's own colour rather than a bar-wide one, so a tab recoloured elsewhere shows it
    // here.
    const auto colour = button.getTabBackgroundColour();
    auto& bar = button.getTabbedButtonBar();

    if (button.isFrontTab())
    {
        g.setColour (colour);
    }
    else
    {
        // Darker towards the outer edge, so the tabs behind look set back.
        const auto area = path.getBounds();
        // darker(1.2) at the edge away from the content and darker(0.2) next to it; each
        // orientation below picks the axis and which end is outer.
        const auto outer = colour.darker (1.2f);
        const auto inner = colour.darker (0.2f);
        juce::ColourGradient gradient;

        switch (bar.getOrientation())
        {
            case juce::TabbedButtonBar::TabsAtTop:
                gradient = { outer, area.getX(), area.getY(), inner, area.getX(), area.getBottom(), false };
                break;
            case juce::TabbedButtonBar::TabsAtBottom:
                gradient = { outer, area.getX(), area.getBottom(), inner, area.getX(), area.getY(), false };
                break;
            case juce::TabbedButtonBar::TabsAtLeft:
                gradient = { outer, area.getX(), area.getY(), inner, area.getRight(), area.getY(), false };
                break;
            case juce::TabbedButtonBar::TabsAtRight:
            default:
                gradient = { outer, area.getRight(), area.getY(), inner, area.getX(), area.getY(), false };
                break;
        }

        g.setGradientFill (gradient);
    }

    // Front and back tabs alike get the bar's outline colour, one pixel wide.
    g.fillPath (path);
    g.setColour (bar.findColour (juce::TabbedButtonBar::tabOutlineColourId));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

void SettingsLookAndFeel::drawTabButtonText (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver,
                                             bool isMouseDown)
{
    const auto area = button.getTextArea().toFloat();
    auto& bar = button.getTabbedButtonBar();
    auto length = area.getWidth();
    auto depth = area.getHeight();

    // length runs along the text and depth across it; on a vertical bar the text area's height is
    // the text length.
    if (bar.isVertical())
        std::swap (length, depth);

    juce::AffineTransform transform;

    switch (bar.getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtLeft:
            // Left tabs read bottom to top: turned a quarter back and moved to the area's
            // bottom-left corner, so a box of length by depth at the origin lands on the text
            // area.
            transform = transform.rotated (juce::MathConstants<float>::pi * -0.5f).translated (area.getX(), area.getBottom());
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            // Right tabs read top to bottom, turned a quarter forward from the top-right corner.
            transform = transform.rotated (juce::MathConstants<float>::pi * 0.5f).translated (area.getRight(), area.getY());
            break;
        case juce::TabbedButtonBar::TabsAtTop:
        case juce::TabbedButtonBar::TabsAtBottom:
        default:
            transform = transform.translated (area.getX(), area.getY());
            break;
    }

    const auto colour = bar.findColour (button.isFrontTab() ? juce::TabbedButtonBar::frontTextColourId
                                                            : juce::TabbedButtonBar::tabTextColourId);
    // Disabled tabs at 0.3; the front, hovered or pressed tab at full; the rest at 0.8.
    const float alpha = ! button.isEnabled()                                  ? 0.3f
                        : button.isFrontTab() || isMouseOver || isMouseDown ? 1.0f
                                                                              : 0.8f;

    g.setColour (colour.withMultipliedAlpha (alpha));
    g.setFont (getTabButtonFont (button, depth));
    g.addTransform (transform);
    // Drawn at the origin because the transform places it; up to depth/12 lines, at least one: a
    // depth of 30 allows 2, a depth of 10 one.
    g.drawFittedText (button.getButtonText().trim(), 0, 0, (int) length, (int) depth, juce::Justification::centred,
                      juce::jmax (1, (int) depth / 12));
}

void SettingsLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float,
                                                      float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float thickness = 2.0f;
    const auto track = slider.findColour (juce::Slider::trackColourId);
    // Darkening is stronger on an enabled slider; the gradient runs from that darker edge to a
    // fainter 0x06 black across the 2-pixel thickness.
    const auto darkening = juce::Colours::black.withAlpha ((juce::uint8) (slider.isEnabled() ? 0x13 : 0x09));
    juce::Path path;
    juce::ColourGradient gradient;

    if (slider.isHorizontal())
    {
        // Centred in the slider's height: with y 0 and height 20 the track runs from 9 to 11.
        const float top = (float) y + ((float) height - thickness) * 0.5f;
        path.addRoundedRectangle ((float) x, top, (float) width, thickness, 1.0f);
        gradient = { track.overlaidWith (darkening), 0.0f, top, track.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0x06)),
                     0.0f, top + thickness, false };
    }
    else
    {
        const float left = (float) x + ((float) width - thickness) * 0.5f;
        path.addRoundedRectangle (left, (float) y, thickness, (float) height, 1.0f);
        gradient = { track.overlaidWith (darkening), left, 0.0f, track.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0x06)),
                     left + thickness, 0.0f, false };
    }

    g.setGradientFill (gradient);
    g.fillPath (path);
    // A 0.5-pixel outline in a colour contrasting with the track.
    g.setColour (track.contrasting (0.5f));
    g.strokePath (path, juce::PathStrokeType (0.5f));
}

void SettingsLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPos, float minSliderPos, float maxSliderPos,
                                                 juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const float radius = (float) getSliderThumbRadius (slider);
    const bool enabled = slider.isEnabled();
    // Brighter while hovered or dragged, dimmer otherwise, and partly transparent when disabled;
    // the outline below thins from 0.8 to 0.3 when disabled.
    const auto colour = slider.findColour (juce::Slider::thumbColourId)
                            .withMultipliedBrightness (slider.isMouseOverOrDragging() ? 1.3f : 0.9f)
                            .withMultipliedAlpha (enabled ? 1.0f : 0.7f);
    const float outline = enabled ? 0.8f : 0.3f;

    if (style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal)
    {
        // A bar joins the two pointers, which aim at the track.
        const float centreY = (float) y + (float) height * 0.5f;
        g.setColour (colour);
        g.fillRect (juce::Rectangle<float> (minSliderPos, centreY - 1.0f, maxSliderPos - minSliderPos, 2.0f));

        const auto drawPointer = [&] (float pointerX, float pointerY, float direction)
        {
            drawGlassPointer (g, pointerX, pointerY, radius * 2.0f, colour, outline, direction > 0 ? 1 : 3);
        };
        // The min pointer ends at minSliderPos and the max pointer starts at maxSliderPos, so both
        // stay outside the bar and face it from opposite sides.
        drawPointer (minSliderPos - radius * 2.0f, centreY - radius, 1.0f);
        drawPointer (maxSliderPos, centreY - radius, -1.0f);

        if (style == juce::Slider::ThreeValueHorizontal)
            drawGlassSphere (g, sliderPos - radius, centreY - radius, radius * 2.0f, colour, outline);

        return;
    }

    if (style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearVertical
        || style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
    {
        // The sphere centres on sliderPos along the track and on the slider's middle across it.
        const float centreX = slider.isHorizontal() ? sliderPos : (float) x + (float) width * 0.5f;
        const float centreY = slider.isHorizontal() ? (float) y + (float) height * 0.5f : sliderPos;
        drawGlassSphere (g, centreX - radius, centreY - radius, radius * 2.0f, colour, outline);
        return;
    }

    // Vertical two- and three-value styles fall through to the base class.
    juce::LookAndFeel_V3::drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}
