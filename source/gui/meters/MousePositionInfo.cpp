#include "MousePositionInfo.h"

#include "BackgroundVerticalLinesAndCaption.h"

#include <cmath>

namespace
{
    const char* const templateText = "....t = 10d 23h 44m 55.8s.....";
    const juce::Colour boxColour = juce::Colour::greyLevel (0.13f);

    juce::String loudnessText (float value, int decimals)
    {
        return value < -299.0f || ! std::isfinite (value) ? juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e"))
                                                            : juce::String (value, decimals);
    }
}

MousePositionInfo::MousePositionInfo (const LoudnessHistoryData* data) : historyData (data)
{
    setInterceptsMouseClicks (true, false);

    // The box is never narrower than the template, from the first paint on.
    contentWidth = juce::Font ((float) fontHeight).getStringWidth (templateText);

    for (auto* value : { &showValue, &colourValue, &timeCaptionModeValue })
        value->addListener (this);
}

MousePositionInfo::~MousePositionInfo()
{
    stopTimer();

    for (auto* value : { &showValue, &colourValue, &timeCaptionModeValue })
        value->removeListener (this);
}

void MousePositionInfo::setFontHeight (int height)
{
    if (height == fontHeight)
        return;

    fontHeight = height;
    maxTimeTextWidth = 0;
    contentWidth = juce::Font ((float) height).getStringWidth (templateText);
    repaint();
}

float MousePositionInfo::easeOvershoot (float p)
{
    const auto smootherstep = [] (float a) { return a * a * a * (a * (6.0f * a - 15.0f) + 10.0f); };

    if (p < 0.4f)
    {
        const float a = p / 0.4f;
        return a < 0.0f ? 1.0f : a > 1.0f ? 1.2f : 1.0f + 0.2f * smootherstep (a);
    }

    const float a = (p - 0.4f) / 0.6f;
    return a < 0.0f ? 1.2f : a > 1.0f ? 0.0f : 1.2f * (1.0f - smootherstep (a));
}

float MousePositionInfo::maximumInChunks (double start, double end,
                                          const std::function<float (double, double)>& maximumBetween)
{
    // A pixel of a long view on a narrow graph covers thousands of records:
    // scanned in chunks, so the audio thread never waits for more than one.
    // Neighbouring chunks share their boundary record, so none is missed.
    constexpr double chunkSeconds = chunkRecords / 10.0;
    float peak = -400.0f;

    if (! (end >= start) || ! std::isfinite (start) || ! std::isfinite (end))
        return maximumBetween (end, end);

    for (double chunkStart = start;; chunkStart += chunkSeconds)
    {
        const double chunkEnd = juce::jmin (chunkStart + chunkSeconds, end);
        peak = juce::jmax (peak, maximumBetween (chunkStart, chunkEnd));

        if (chunkEnd >= end)
            break;
    }

    return peak;
}

MousePositionInfo::Texts MousePositionInfo::textsAt (double t, int width) const
{
    Texts texts;

    if (historyData == nullptr)
        return texts;

    texts.integrated = loudnessText (historyData->getIntegratedLoudnessAtTime (t), 1);
    texts.shortTerm = loudnessText (historyData->getShortTermLoudnessAtTime (t), 1);
    texts.momentary = loudnessText (historyData->getMomentaryLoudnessAtTime (t), 1);

    const int mode = (int) timeCaptionModeValue.getValue();

    if (! (t >= 0.0))
        texts.time = "-";
    else if (mode == 1)
        texts.time = BackgroundVerticalLinesAndCaption::formatDuration (t, true);
    else if (mode == 2 || mode == 3)
    {
        // The same record as the time grid's caption at this time.
        texts.time = BackgroundVerticalLinesAndCaption::hostTimeText (historyData->getRecordAtTime (t), mode, true);

        if (texts.time.isEmpty())
            texts.time = "-";
    }

    const double secondsPerPixel = width > 0 ? timeRange / width : 0.0;
    const float peak = secondsPerPixel > 0.1 && std::isfinite (secondsPerPixel)
                           ? maximumInChunks (t - secondsPerPixel + 0.1, t, [this] (double a, double b)
                                              { return historyData->getMaximumTruePeakBetween (a, b); })
                           : historyData->getMaximumTruePeakBetween (t, t);
    texts.truePeak = loudnessText (peak, 2);

    const float range = historyData->getLoudnessRangeAtTime (t);
    const auto record = historyData->getRecordAtTime (t);
    const bool noRange = range < -299.0f || ! std::isfinite (range) || record.loudnessRangeStart <= -300.0f
                         || record.loudnessRangeEnd <= -300.0f;
    texts.loudnessRange = noRange ? juce::String ("-") : juce::String (range, 1);
    return texts;
}

juce::Point<int> MousePositionInfo::currentMousePosition() const
{
    return mousePositionOverride.has_value() ? *mousePositionOverride : getMouseXYRelative();
}

bool MousePositionInfo::hitTest (int x, int y)
{
    const auto point = juce::Point<int> (x, y).toFloat();

    if ((bool) showValue.getValue())
        return boxBounds.contains (x, y) || closeButtonBounds.contains (point);

    return openButtonBounds.contains (point);
}

void MousePositionInfo::mouseDown (const juce::MouseEvent& event)
{
    const auto point = event.position;
    const bool open = (bool) showValue.getValue();

    if ((open && closeButtonBounds.contains (point)) || (! open && openButtonBounds.contains (point)))
    {
        animating = true;
        animationStart = juce::Time::currentTimeMillis();
        animationPosition = 0.0f;
        startTimerHz (60);
    }
}

void MousePositionInfo::timerCallback()
{
    animationPosition = (float) (juce::Time::currentTimeMillis() - animationStart) / 1000.0f;

    // The area of the box at its largest (120 %).
    const int pad = padding();
    const int w = (int) ((contentWidth + 2 * pad) * 1.2);
    const int top = getHeight() - (int) ((2 * pad + 4 * fontHeight) * 1.2) - 18;
    repaint (getWidth() - w - 10, top, w + 10, getHeight() - top);

    if ((double) animationPosition > animationSeconds)
    {
        stopTimer();
        animating = false;
        showValue = ! (bool) showValue.getValue();
        repaint();
    }
}

void MousePositionInfo::followMouse()
{
    if (animating)
        return;

    if (! (bool) showValue.getValue())
    {
        repaint (getWidth() - 40, getHeight() - 40, 40, 40);
        return;
    }

    if (boxBounds.isEmpty())
    {
        repaint();
        return;
    }

    const int lineX = currentMousePosition().x - 1;
    repaint (lastLineX - 2, 0, 5, lineBottom + 2);
    repaint (lineX - 2, 0, 5, lineBottom + 2);
    repaint (boxBounds.expanded (12));
    lastLineX = lineX;
}

void MousePositionInfo::paint (juce::Graphics& g)
{
    if (animating)
    {
        paintAnimation (g);
        return;
    }

    const auto mouse = currentMousePosition();
    const bool inside = getLocalBounds().contains (mouse);

    if (! inside)
    {
        if (drawnLastTime && getParentComponent() != nullptr)
            getParentComponent()->repaint();

        drawnLastTime = false;
        return;
    }

    if ((bool) showValue.getValue())
        paintBox (g, mouse);
    else
        paintOpenButton (g, mouse);
}

void MousePositionInfo::paintAnimation (juce::Graphics& g)
{
    const int pad = padding();
    const float fullWidth = (float) (contentWidth + 2 * pad);
    const float fullHeight = (float) (2 * pad + 4 * fontHeight);
    const float progress = animationPosition / (float) animationSeconds;
    const float t = (bool) showValue.getValue() ? easeOvershoot (progress) : easeOvershoot (1.0f - progress);
    const int w = (int) ((1.0f - t) * 18.0f + t * fullWidth);
    const int h = (int) ((1.0f - t) * 18.0f + t * fullHeight);
    const juce::Rectangle<float> box ((float) (getWidth() - w - 10), (float) (getHeight() - h - 10), (float) w, (float) h);

    g.setColour (boxColour.withAlpha (0.9f));
    g.fillRoundedRectangle (box, 9.0f);
    g.setColour (juce::Colour::fromString (colourValue.toString()));
    g.drawRoundedRectangle (box, 9.0f, 2.0f);
}

void MousePositionInfo::paintBox (juce::Graphics& g, juce::Point<int> mouse)
{
    const int width = getWidth();
    const int height = getHeight();
    const auto colour = juce::Colour::fromString (colourValue.toString());

    g.setColour (colour);
    g.drawVerticalLine (mouse.x - 1, 0.0f, (float) lineBottom);
    lastLineX = mouse.x - 1;

    const double t = (mouse.x - 1) / (double) width * timeRange + timeOffset;
    const auto texts = textsAt (t, width);
    const juce::Font font ((float) fontHeight);
    g.setFont (font);

    maxTimeTextWidth = juce::jmax (maxTimeTextWidth, font.getStringWidth (texts.time));
    contentWidth = juce::jmax (contentWidth, font.getStringWidth ("t = ") + maxTimeTextWidth);
    const int pad = padding();
    boxBounds = { width - (contentWidth + 2 * pad) - 10, height - (2 * pad + 4 * fontHeight) - 10,
                  contentWidth + 2 * pad, 2 * pad + 4 * fontHeight };

    g.setColour (boxColour.withAlpha (0.9f));
    g.fillRoundedRectangle (boxBounds.toFloat(), 9.0f);
    g.setColour (colour);
    g.drawRoundedRectangle (boxBounds.toFloat(), 9.0f, 2.0f);

    g.setColour (juce::Colours::white);
    const int labelWidth = font.getStringWidth ("LRA = ");
    const int bx = boxBounds.getX() + pad;
    const auto rowY = [&] (int row) { return boxBounds.getY() + pad + row * fontHeight; };
    const int valueWidth = contentWidth / 2 - labelWidth - pad / 2;
    const auto left = juce::Justification::centredLeft;
    const auto right = juce::Justification::centredRight;
    const char* const labels[] = { "I = ", "S = ", "M = ", "t = " };
    const juce::String* values[] = { &texts.integrated, &texts.shortTerm, &texts.momentary };

    for (int row = 0; row < 4; ++row)
        g.drawText (labels[row], bx, rowY (row), labelWidth, fontHeight, right, true);

    for (int row = 0; row < 3; ++row)
        g.drawText (*values[row], bx + labelWidth, rowY (row), valueWidth, fontHeight, left, true);

    g.drawText (texts.time, bx + labelWidth, rowY (3), contentWidth, fontHeight, left, true);

    const int xr = contentWidth / 2 + bx + pad / 2;
    g.drawText ("TP = ", xr, rowY (0), labelWidth, fontHeight, right, true);
    g.drawText ("LRA = ", xr, rowY (1), labelWidth, fontHeight, right, true);
    g.drawText (texts.truePeak, xr + labelWidth, rowY (0), valueWidth, fontHeight, left, true);
    g.drawText (texts.loudnessRange, xr + labelWidth, rowY (1), valueWidth, fontHeight, left, true);

    closeButtonBounds = { (float) (width - 10 - 9), (float) (boxBounds.getY() - 9), 18.0f, 18.0f };

    if (hitTest (mouse.x, mouse.y))
    {
        const auto button = closeButtonBounds;
        g.setColour (boxColour);
        g.fillEllipse (button);
        g.setColour (colour);
        g.drawEllipse (button, 2.0f);
        g.setColour (button.contains (mouse.toFloat()) ? juce::Colours::white : juce::Colours::white.darker (0.4f));
        g.drawLine (button.getX() + 5, button.getY() + 5, button.getX() + 13, button.getY() + 13, 2.0f);
        g.drawLine (button.getX() + 5, button.getY() + 13, button.getX() + 13, button.getY() + 5, 2.0f);
    }

    drawnLastTime = true;
}

void MousePositionInfo::paintOpenButton (juce::Graphics& g, juce::Point<int> mouse)
{
    openButtonBounds = { (float) (getWidth() - 10 - 18), (float) (getHeight() - 10 - 18), 18.0f, 18.0f };
    const auto button = openButtonBounds;

    g.setColour (boxColour);
    g.fillEllipse (button);
    g.setColour (juce::Colour::fromString (colourValue.toString()));
    g.drawEllipse (button, 2.0f);
    g.setColour (button.contains (mouse.toFloat()) ? juce::Colours::white : juce::Colours::white.darker (0.4f));
    g.setFont (juce::Font (15.0f));
    g.drawFittedText ("i", (int) button.getX(), (int) button.getY() - 2, 18, 22, juce::Justification::centred, 1);
    drawnLastTime = true;
}
