#pragma once

#include "../../engine/LoudnessHistoryData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Everything drawn against the history's time axis: the graphs, the time grid
// and the mouse read-out. The group owns the visible window and hands it to
// every child, so they all agree on where a time lies.
//
// Message thread only.
class History : public juce::Component
{
public:
    History();

    // Stores the left-edge time and the span (seconds) and repaints when
    // either changed.
    virtual void setTimeOffsetAndRange (double offset, double range);

    double getTimeOffset() const { return timeOffset; }
    double getTimeRange() const { return timeRange; }

    // Where the samples of a graph lie: one per step records, starting with
    // record h0 (1-based, may be 0 or negative) at x0, pixelsPerStep apart,
    // the last one at or beyond the right edge. Records off the step grid are
    // skipped, never averaged, so a long view still draws about one point
    // per pixel.
    struct SampleGrid
    {
        double x0 = 0.0;
        double pixelsPerStep = 1.0;
        juce::int64 h0 = 0;
        int step = 1;
        int count = 0;

        double xOf (int k) const { return x0 + k * pixelsPerStep; }
    };

    // False when nothing can be drawn: no width, a range that is not a
    // positive finite number, an odd offset or a view entirely before time 0.
    static bool computeSampleGrid (double width, double range, double offset, SampleGrid& grid);

    // Copies the records of the samples. The history's lock is held only for
    // these few hundred copies, never while a path is built or stroked.
    // Samples before the first record get the empty record; samples beyond
    // the last one get the last one. False when the history is empty.
    static bool copySamples (const LoudnessHistoryData& data, const SampleGrid& grid,
                             std::vector<HistoryRecord>& samples);

protected:
    double timeOffset = 0.0;
    double timeRange = 20.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (History)
};
