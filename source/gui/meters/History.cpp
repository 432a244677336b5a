#include "History.h"

#include <cmath>

History::History()
{
    setInterceptsMouseClicks (false, false);
    setPaintingIsUnclipped (true);
}

void History::setTimeOffsetAndRange (double offset, double range)
{
    if (offset == timeOffset && range == timeRange)
        return;

    timeOffset = offset;
    timeRange = range;
    repaint();
}

bool History::computeSampleGrid (double width, double range, double offset, SampleGrid& grid)
{
    // Beyond about thirty years the view cannot show a record, and the index
    // arithmetic below would leave the range of the integers.
    constexpr double farAway = 1.0e9;

    if (! (width >= 1.0 && range > 0.0 && std::isfinite (width) && range < farAway && std::abs (offset) < farAway))
        return false;

    if (offset + range < 0.0)
        return false;

    const double pixelsPerRecord = width / (range * 10.0);
    grid.step = 1;

    if (range / width > 0.1)
        grid.step = (int) std::floor (range / width * 10.0);

    grid.pixelsPerStep = grid.step * pixelsPerRecord;

    if (offset < 0.0)
    {
        grid.x0 = std::floor (width * (-offset / range)) - grid.pixelsPerStep;
        grid.h0 = -grid.step;
    }
    else
    {
        const auto stepsBefore = (juce::int64) std::floor (offset * 10.0) / grid.step;
        grid.h0 = grid.step * stepsBefore;
        grid.x0 = std::floor (-width * offset / range) + (double) stepsBefore * grid.pixelsPerStep;
    }

    // Samples up to and including the first at or beyond the right edge.
    const double beforeEdge = std::ceil ((width - grid.x0) / grid.pixelsPerStep);
    grid.count = (int) juce::jlimit (1.0, 4.0 * width + 16.0, juce::jmax (0.0, beforeEdge) + 1.0);
    return true;
}

bool History::copySamples (const LoudnessHistoryData& data, const SampleGrid& grid, std::vector<HistoryRecord>& samples)
{
    samples.resize ((size_t) grid.count);

    const juce::ScopedLock sl (data.getLock());
    const int count = data.getNumberOfRecords();

    if (count == 0)
        return false;

    // Record i ends at (i + 1) / 10 s after the reset, counted on from the
    // records dropped at the store's limit.
    const auto firstBlock = (juce::int64) std::llround (data.getRecord (0).measurementTime * 10.0);
    const auto dropped = juce::jmax ((juce::int64) 0, firstBlock - 1);
    const auto last = data.getRecord (count - 1);

    for (int k = 0; k < grid.count; ++k)
    {
        const auto h = grid.h0 + (juce::int64) k * grid.step;
        const auto index = h - 1 - dropped;

        if (h <= 0 || index < 0)
            samples[(size_t) k] = HistoryRecord();
        else if (index >= count)
            samples[(size_t) k] = last;
        else
            samples[(size_t) k] = data.getRecord ((int) index);
    }

    return true;
}
