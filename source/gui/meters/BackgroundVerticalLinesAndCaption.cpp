#include "BackgroundVerticalLinesAndCaption.h"

#include <cmath>

BackgroundVerticalLinesAndCaption::BackgroundVerticalLinesAndCaption (const LoudnessHistoryData* data)
    : historyData (data)
{
    for (auto* value : { &timeCaptionModeValue, &linesColour, &captionsColour })
        value->addListener (this);
}

BackgroundVerticalLinesAndCaption::~BackgroundVerticalLinesAndCaption()
{
    for (auto* value : { &timeCaptionModeValue, &linesColour, &captionsColour })
        value->removeListener (this);
}

juce::String BackgroundVerticalLinesAndCaption::formatDuration (double seconds, bool withTenths)
{
    // A year is far beyond any measurement; beyond it a host time is garbage.
    if (! std::isfinite (seconds) || std::abs (seconds) > 366.0 * 24.0 * 3600.0)
        return "-";

    // Everything in tenths of a second, rounded once, so that no part can
    // round up to a whole unit of the next larger one.
    const auto tenths = withTenths ? (juce::int64) std::llround (seconds * 10.0) : (juce::int64) seconds * 10;

    if (tenths / 10 == 0)
        return "0s";

    const auto hours = tenths / 36000;
    const auto minutes = (tenths - hours * 36000) / 600;
    const auto secondTenths = tenths - hours * 36000 - minutes * 600;
    juce::String text;

    const auto append = [&text] (const juce::String& part)
    {
        text << (text.isEmpty() ? "" : " ") << part;
    };

    if (hours != 0)
        append (juce::String (hours) + "h");

    if (minutes != 0)
        append (juce::String (minutes) + "m");

    if (secondTenths / 10 != 0)
        append (withTenths ? juce::String ((double) secondTenths / 10.0, 1) + "s" : juce::String (secondTenths / 10) + "s");

    return text;
}

juce::String BackgroundVerticalLinesAndCaption::hostTimeText (const HistoryRecord& record, int captionMode, bool withTenths)
{
    // The empty record stands for no record; -1 for no host time.
    if (record.measurementTime <= 0.0 || record.hostTime < -0.5)
        return {};

    if (captionMode == 2)
        return juce::String (record.bar) + ":" + juce::String (record.beat) + ":" + juce::String (record.tick);

    return formatDuration (record.hostTime, withTenths);
}

juce::String BackgroundVerticalLinesAndCaption::captionAt (const LoudnessHistoryData& data, double lineTime, int mode)
{
    if (mode == 1)
        return formatDuration (lineTime, false);

    // Host times exist only where records do; the record is the one the
    // read-out shows at this time, so both tell the same.
    if (lineTime < 0.0 || lineTime > (double) data.getMeasurementDuration())
        return {};

    return hostTimeText (data.getRecordAtTime (lineTime), mode, false);
}

int BackgroundVerticalLinesAndCaption::lineSpacing (double range, int width)
{
    int spacing = range < 20.0 ? 2 : range < 60.0 ? 5 : range < 180.0 ? 10 : range < 300.0 ? 30
                : range <= 600.0 ? 60 : range < 1800.0 ? 120 : range < 3600.0 ? 300 : 600;

    // The smallest multiple above the seconds of 132 pixels keeps the
    // captions (110 wide) apart.
    const int secondsPer132Pixels = (int) (range * 132.0 / width);
    return spacing * (secondsPer132Pixels / spacing + 1);
}

std::vector<BackgroundVerticalLinesAndCaption::Line> BackgroundVerticalLinesAndCaption::getLines() const
{
    std::vector<Line> result;
    const int width = getWidth();
    const double range = timeRange;
    const double offset = timeOffset;

    if (historyData == nullptr || width < minimumWidth || ! (range > 0.0) || ! std::isfinite (offset)
        || std::abs (offset) > 1.0e9 || range > 1.0e9 || offset + range < 0.0
        || historyData->getNumberOfRecords() == 0)
        return result;

    const double pixelsPerRecord = width / (range * 10.0);
    const double xOfZero = std::floor (-width * offset / range);
    const auto spacing = (juce::int64) lineSpacing (range, width);
    const int mode = (int) timeCaptionModeValue.getValue();
    const juce::Font font ((float) fontHeight);
    const int captionTop = (int) (getHeight() - 1.5 * fontHeight);

    for (auto lineTime = spacing * ((juce::int64) offset / spacing); offset + range > (double) lineTime;
         lineTime += spacing)
    {
        const double x = std::floor ((double) lineTime * 10.0 * pixelsPerRecord + xOfZero) - 0.5;

        if (x < 0.0)
            continue;

        Line line { (float) x, (double) lineTime, captionAt (*historyData, (double) lineTime, mode), {} };

        // A caption cut at an edge reads as another time ("-20s" as "20s"),
        // and at the right it would run into the scale's unit: only whole
        // captions are drawn.
        if (line.caption.isNotEmpty())
        {
            const int textWidth = (int) std::ceil (font.getStringWidthFloat (line.caption)) + 2;
            const juce::Rectangle<int> box ((int) x - textWidth / 2, captionTop, textWidth, fontHeight);

            if (box.getX() >= 0 && box.getRight() <= width - captionClearance)
                line.captionBox = box;
            else
                line.caption.clear();
        }

        result.push_back (line);
    }

    return result;
}

void BackgroundVerticalLinesAndCaption::paint (juce::Graphics& g)
{
    const auto lines = getLines();

    if (lines.empty())
        return;

    const int mode = (int) timeCaptionModeValue.getValue();
    const auto lineColour = juce::Colour::fromString (linesColour.toString());
    const auto captions = juce::Colour::fromString (captionsColour.toString());
    const float lineBottom = (float) (juce::jmax (0, getHeight() - 32) + 8);
    g.setFont (juce::Font ((float) fontHeight));

    for (const auto& line : lines)
    {
        g.setColour (lineColour);
        g.drawLine (line.x, 0.0f, line.x, lineBottom, 1.0f);

        if (line.caption.isNotEmpty())
        {
            g.setColour (mode == 1 && line.time < 0.0 ? captions.withAlpha (0.4f) : captions);
            g.drawText (line.caption, line.captionBox, juce::Justification::centred, false);
        }
    }
}
