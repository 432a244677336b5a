/*
 * Shows a read-out of the history: paint draws one of the animation, the line and box at the
 * mouse, or the "i" button, and stores the box and button bounds that hitTest, mouseDown and
 * followMouse later use. A click on a button starts a 60 Hz timer. After animationSeconds the
 * timer flips showValue, which ends the animation. textsAt turns one moment into the box's strings
 * by asking the history data, and the true peak over a wide pixel is gathered by maximumInChunks.
 * Between font changes the box layout only widens, because contentWidth only grows.
 */
#include "MousePositionInfo.h"

#include "BackgroundVerticalLinesAndCaption.h"

#include <cmath>

namespace
{
    // Its width is the starting contentWidth, so the box keeps one size while the time text
    // changes length.
    const char* const templateText = "....t = 10d 23h 44m 55.8s.....";
    const juce::Colour boxColour = juce::Colour::greyLevel (0.13f);

    juce::String loudnessText (float value, int decimals)
    {
        // Example: loudnessText (-23.456f, 1) gives "-23.5". Any value below -299, and any
        // non-finite value, reads as minus infinity.
        return value < -299.0f || ! std::isfinite (value) ? juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e"))
                                                            : juce::String (value, decimals);
    }
}

MousePositionInfo::MousePositionInfo (const LoudnessHistoryData* data) : historyData (data)
{
    // Children take no clicks; hitTest below narrows the area this component answers to the box
    // and its buttons.
    setInterceptsMouseClicks (true, false);

    // The box is never narrower than the template, from the first paint on.
    contentWidth = juce::Font ((float) fontHeight).getStringWidth (templateText);

    // A change of any of these three repaints the whole component through valueChanged.
    for (auto* value : { &showValue, &colourValue, &timeCaptionModeValue })
        value->addListener (this);
}

MousePositionInfo::~MousePositionInfo()
{
    // The timer is stopped first, so no animation tick runs while the object is being destroyed.
    stopTimer();

    for (auto* value : { &showValue, &colourValue, &timeCaptionModeValue })
        value->removeListener (this);
}

void MousePositionInfo::setFontHeight (int height)
{
    // An unchanged height keeps the measured widths. A new height drops the widest time text seen
    // so far and resets contentWidth to the template measured in the new font, because both were
    // measured in the old one.
    if (height == fontHeight)
        return;

    fontHeight = height;
    maxTimeTextWidth = 0;
    contentWidth = juce::Font ((float) height).getStringWidth (templateText);
    repaint();
}

float MousePositionInfo::easeOvershoot (float p)
{
    // smootherstep runs from 0 to 1 with zero slope and zero curvature at both ends.
    const auto smootherstep = [] (float a) { return a * a * a * (a * (6.0f * a - 15.0f) + 10.0f); };

    // Example: p = 0.2 gives a = 0.5 and a result of 1.1. p = 0.7 also gives a = 0.5, and the
    // result is 1.2 · 0.5 = 0.6. Positions before 0 hold 1, and positions past 1 give 0.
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
    // -400 lies below the -299 threshold of loudnessText, so a scan that finds nothing higher
    // reads as minus infinity.
    float peak = -400.0f;

    // Reversed or non-finite bounds fall back to a single look-up at end instead of looping. The
    // negated comparison also catches NaN.
    if (! (end >= start) || ! std::isfinite (start) || ! std::isfinite (end))
        return maximumBetween (end, end);

    // Example: with start 0 and end 60, the chunk length of 25.6 asks for 0–25.6, 25.6–51.2 and
    // 51.2–60. The last chunk is cut at end, and the loop stops at the first chunk that reaches
    // it.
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

    // Without history data, every text stays empty.
    if (historyData == nullptr)
        return texts;

    texts.integrated = loudnessText (historyData->getIntegratedLoudnessAtTime (t), 1);
    texts.shortTerm = loudnessText (historyData->getShortTermLoudnessAtTime (t), 1);
    texts.momentary = loudnessText (historyData->getMomentaryLoudnessAtTime (t), 1);

    // For a valid t, mode 1 shows a duration and modes 2 and 3 show the host time of the record;
    // any other mode leaves the time text empty.
    const int mode = (int) timeCaptionModeValue.getValue();

    // Negative and NaN times read "-" whatever the mode.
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

    // A pixel covers timeRange / width seconds. Above 0.1 s the peak is searched over the pixel's
    // span ending at t; otherwise it is taken at t alone. Example: 600 s over 300 pixels gives 2 s
    // per pixel, so the search runs from t - 1.9 to t. A width of 0 gives 0, which means a single
    // look-up.
    const double secondsPerPixel = width > 0 ? timeRange / width : 0.0;
    const float peak = secondsPerPixel > 0.1 && std::isfinite (secondsPerPixel)
                           ? maximumInChunks (t - secondsPerPixel + 0.1, t, [this] (double a, double b)
                                              { return historyData->getMaximumTruePeakBetween (a, b); })
                           : historyData->getMaximumTruePeakBetween (t, t);
    texts.truePeak = loudnessText (peak, 2);

    const float range = historyData->getLoudnessRangeAtTime (t);
    const auto record = historyData->getRecordAtTime (t);
    // The range shows only if its value is finite and not below -299, and the record at t has both
    // range ends above -300; otherwise it reads "-".
    const bool noRange = range < -299.0f || ! std::isfinite (range) || record.loudnessRangeStart <= -300.0f
                         || record.loudnessRangeEnd <= -300.0f;
    texts.loudnessRange = noRange ? juce::String ("-") : juce::String (range, 1);
    return texts;
}

juce::Point<int> MousePositionInfo::currentMousePosition() const
{
    // A set override wins over the real pointer, so paint and followMouse work from the same fixed
    // position.
    return mousePositionOverride.has_value() ? *mousePositionOverride : getMouseXYRelative();
}

bool MousePositionInfo::hitTest (int x, int y)
{
    const auto point = juce::Point<int> (x, y).toFloat();

    // While the box is open, the box and its close button take the mouse; while it is closed, only
    // the open button does. These bounds come from the last paint. Before the first paint they are
    // empty, so nothing is hit.
    if ((bool) showValue.getValue())
        return boxBounds.contains (x, y) || closeButtonBounds.contains (point);

    return openButtonBounds.contains (point);
}

void MousePositionInfo::mouseDown (const juce::MouseEvent& event)
{
    const auto point = event.position;
    const bool open = (bool) showValue.getValue();

    // The click only starts the animation. showValue flips when the animation ends, so
    // paintAnimation reads the direction from the old value.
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
    // The position is measured from the clock rather than from counted ticks, so late timer
    // callbacks do not slow the animation.
    animationPosition = (float) (juce::Time::currentTimeMillis() - animationStart) / 1000.0f;

    // The box at its largest (120 %) may reach any corner of a small graph.
    repaint();

    // Once the animation is over, flipping showValue also repaints through valueChanged. The
    // explicit repaint here draws the final state.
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
    // During the animation the timer repaints everything, so mouse moves add nothing.
    if (animating)
        return;

    // When closed, only the 40-pixel corner holding the "i" button can change, for its highlight.
    if (! (bool) showValue.getValue())
    {
        repaint (getWidth() - 40, getHeight() - 40, 40, 40);
        return;
    }

    // No box has been laid out yet, so its place is unknown and everything is repainted.
    if (boxBounds.isEmpty())
    {
        repaint();
        return;
    }

    const auto mouse = currentMousePosition();

    // The box changes sides: both places change.
    if (boxBelongsLeft (mouse, boxBounds.getWidth()) != boxOnLeft)
    {
        repaint();
        return;
    }

    // The line sits one pixel left of the pointer. A 5-pixel strip around the old and the new x
    // covers it. The box is grown by 12 to include the close button, which overhangs its corner by
    // 9.
    const int lineX = mouse.x - 1;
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

    // Outside the component nothing is drawn. If the last paint did draw, the parent is asked to
    // repaint once.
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
    // It grows from the "i" button to the box as the graph fits it, and
    // back; never beyond the graph.
    const int pad = padding();
    // The last box size is reused only when the box sat in the right corner, where the animation
    // is drawn. Otherwise the size is estimated from contentWidth and four text rows, kept 20
    // pixels inside the graph.
    const bool known = ! boxBounds.isEmpty() && ! boxOnLeft;
    const float fullWidth = (float) (known ? boxBounds.getWidth() : juce::jmin (contentWidth + 2 * pad, getWidth() - 20));
    const float fullHeight = (float) (known ? boxBounds.getHeight() : juce::jmin (2 * pad + 4 * fontHeight, getHeight() - 20));
    const float progress = animationPosition / (float) animationSeconds;
    const float t = (bool) showValue.getValue() ? easeOvershoot (progress) : easeOvershoot (1.0f - progress);
    // Width and height blend from the 18-pixel button to the full size by t. A t up to 1.2
    // overshoots, and the clamp keeps the box inside the 10-pixel margin. Example: a fullWidth of
    // 200 at t = 1.2 gives -3.6 + 240 = 236.4, cut to 236 unless the graph is narrower.
    const int w = juce::jlimit (0, juce::jmax (0, getWidth() - 10), (int) ((1.0f - t) * 18.0f + t * fullWidth));
    const int h = juce::jlimit (0, juce::jmax (0, getHeight() - 10), (int) ((1.0f - t) * 18.0f + t * fullHeight));
    // The box is anchored at the lower right corner, 10 pixels from each edge, where the "i"
    // button sits.
    const juce::Rectangle<float> box ((float) (getWidth() - w - 10), (float) (getHeight() - h - 10), (float) w, (float) h);

    g.setColour (boxColour.withAlpha (0.9f));
    g.fillRoundedRectangle (box, 9.0f);
    g.setColour (juce::Colour::fromString (colourValue.toString()));
    g.drawRoundedRectangle (box, 9.0f, 2.0f);
}

bool MousePositionInfo::boxBelongsLeft (juce::Point<int> mouse, int boxWidth) const
{
    // With the pointer over the box in the right corner, the box would hide
    // the moment read out: it goes to the left corner, unless it hides it
    // there too (a graph narrower than two boxes), where the far side wins.
    const int margin = 10;
    // Example: with a width of 400 and a box of 150, the right corner is covered for x ≥ 240 and
    // the left for x ≤ 160. With a width of 250, both are covered for x from 90 to 160, and the
    // box goes left only when x > 125.
    const bool coveredOnRight = mouse.x >= getWidth() - boxWidth - margin;
    const bool coveredOnLeft = mouse.x <= margin + boxWidth;

    if (coveredOnRight && coveredOnLeft)
        return mouse.x > getWidth() / 2;

    return coveredOnRight;
}

void MousePositionInfo::paintBox (juce::Graphics& g, juce::Point<int> mouse)
{
    const int width = getWidth();
    const int height = getHeight();
    const auto colour = juce::Colour::fromString (colourValue.toString());

    g.setColour (colour);
    g.drawVerticalLine (mouse.x - 1, 0.0f, (float) lineBottom);
    lastLineX = mouse.x - 1;

    // The time under the line is the pixel's share of the width, scaled to timeRange and shifted
    // by timeOffset.
    const double t = (mouse.x - 1) / (double) width * timeRange + timeOffset;
    const auto texts = textsAt (t, width);
    juce::Font font ((float) fontHeight);

    // Both widths only grow, so the box does not shrink back and forth as the time text changes
    // length; setFontHeight resets them.
    maxTimeTextWidth = juce::jmax (maxTimeTextWidth, font.getStringWidth (texts.time));
    contentWidth = juce::jmax (contentWidth, font.getStringWidth ("t = ") + maxTimeTextWidth);
    int pad = padding();

    struct Line
    {
        const char* label;
        const juce::String* value;
    };

    // Two columns where they fit, as the template sized them.
    const int margin = 10;
    const int roomWidth = juce::jmax (0, width - 2 * margin);
    const int roomHeight = juce::jmax (0, height - 2 * margin);
    // Two columns need the whole contentWidth and four rows inside the 10-pixel margins; otherwise
    // a single column is laid out.
    const bool twoColumns = contentWidth + 2 * pad <= roomWidth && 2 * pad + 4 * fontHeight <= roomHeight;
    std::vector<Line> lines;
    int boxWidth = 0, boxHeight = 0, labelWidth = 0, rowHeight = fontHeight;

    if (twoColumns)
    {
        boxWidth = contentWidth + 2 * pad;
        boxHeight = 2 * pad + 4 * fontHeight;
        labelWidth = font.getStringWidth ("LRA = ");
        // With four rows per column, I, S, M and t fill the left column, and TP and LRA fill the
        // top two rows of the right column. This leaves the time's row free to run across both
        // columns.
        lines = { { "I", &texts.integrated }, { "S", &texts.shortTerm }, { "M", &texts.momentary },
                  { "t", &texts.time },       { "TP", &texts.truePeak }, { "LRA", &texts.loudnessRange } };
    }
    else
    {
        // One column, in a font small enough for the width, with as many
        // lines as the height holds; the least needed go first.
        lines = { { "I", &texts.integrated }, { "S", &texts.shortTerm }, { "M", &texts.momentary },
                  { "TP", &texts.truePeak },  { "LRA", &texts.loudnessRange }, { "t", &texts.time } };

        const auto columnWidth = [&lines] (const juce::Font& f)
        {
            int widest = 0;

            for (const auto& line : lines)
                widest = juce::jmax (widest, f.getStringWidth (*line.value));

            return f.getStringWidth ("LRA = ") + widest + 4;
        };

        // The font shrinks in proportion to the room. Example: a natural width of 300 in a room of
        // 200 at a height of 20 gives 13.3. It never goes below 8.
        const float natural = (float) (columnWidth (font) + 2 * pad);

        if (natural > (float) roomWidth)
            font = juce::Font (juce::jmax (8.0f, (float) fontHeight * (float) roomWidth / natural));

        rowHeight = juce::roundToInt (font.getHeight());
        // The padding follows the new row height at the same 0.4 ratio as padding(), and is at
        // least 2.
        pad = juce::jmax (2, (int) ((float) rowHeight * 0.4f));

        // Lines are dropped in this order until they fit the height, keeping at least one.
        // Example: a room 70 high with rows of 14 and a pad of 5 holds four rows (66), so LRA and
        // TP go.
        for (const char* leastNeeded : { "LRA", "TP", "M", "S", "t" })
        {
            if ((int) lines.size() * rowHeight + 2 * pad <= roomHeight || lines.size() <= 1)
                break;

            lines.erase (std::find_if (lines.begin(), lines.end(),
                                       [leastNeeded] (const Line& l) { return juce::String (l.label) == leastNeeded; }));
        }

        labelWidth = font.getStringWidth ("LRA = ");
        // The column is measured again in the final font. jmin keeps the box inside the room even
        // when the 8-point floor leaves the text wider.
        boxWidth = juce::jmin (roomWidth, columnWidth (font) + 2 * pad);
        boxHeight = juce::jmin (roomHeight, (int) lines.size() * rowHeight + 2 * pad);
    }

    // Side and bounds are stored for followMouse, hitTest and paintAnimation.
    boxOnLeft = boxBelongsLeft (mouse, boxWidth);
    boxBounds = { boxOnLeft ? margin : width - boxWidth - margin, height - boxHeight - margin, boxWidth, boxHeight };
    boxFontHeight = rowHeight;
    shownLines.clear();

    g.setColour (boxColour.withAlpha (0.9f));
    g.fillRoundedRectangle (boxBounds.toFloat(), 9.0f);
    g.setColour (colour);
    g.drawRoundedRectangle (boxBounds.toFloat(), 9.0f, 2.0f);

    g.setColour (juce::Colours::white);
    g.setFont (font);
    const auto left = juce::Justification::centredLeft;
    const auto right = juce::Justification::centredRight;
    const int bx = boxBounds.getX() + pad;
    const int rowsPerColumn = twoColumns ? 4 : (int) lines.size();
    // In two columns, each column is half the content plus half a pad wide.
    const int columnWidth = twoColumns ? contentWidth / 2 + pad / 2 : boxWidth - 2 * pad;

    for (size_t i = 0; i < lines.size(); ++i)
    {
        const int column = (int) i / rowsPerColumn;
        const int x = bx + column * columnWidth;
        const int y = boxBounds.getY() + pad + ((int) i % rowsPerColumn) * rowHeight;
        const bool isTime = juce::String (lines[i].label) == "t";

        // The time runs across both columns.
        const int valueWidth = ! twoColumns ? columnWidth - labelWidth
                               : isTime     ? contentWidth
                                            : contentWidth / 2 - labelWidth - pad / 2;
        g.drawText (juce::String (lines[i].label) + " = ", x, y, labelWidth, rowHeight, right, true);
        g.drawText (*lines[i].value, x + labelWidth, y, juce::jmax (0, valueWidth), rowHeight, left, true);
        shownLines.add (lines[i].label);
    }

    // The close button is centred on the box's top right corner.
    closeButtonBounds = { (float) (boxBounds.getRight() - 9), (float) (boxBounds.getY() - 9), 18.0f, 18.0f };

    // The close button appears only while the pointer is over the box or over the button itself.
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
    // The bounds are recomputed at each paint from the current size, so hitTest follows a resize
    // after the next paint.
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
