/*
 * Draws a loudness history as a line whose colour shows which of four intervals each part lies in,
 * split exactly at the rows of the target and its two tolerance boundaries. updateScale turns
 * target and tolerances into three pixel rows, and these are recomputed on resize and whenever
 * those values change. paint maps the samples to points, and splitByInterval cuts that polyline at
 * the rows into pieces. Each piece then becomes a sub-path of its interval's path, so at most four
 * strokes are drawn.
 */
#include "LoudnessHistoryMulticolour.h"

#include <cmath>

LoudnessHistoryMulticolour::LoudnessHistoryMulticolour (const juce::Value& minimum, const juce::Value& maximum,
                                                        const LoudnessHistoryData* data, int drawnMode)
    : LoudnessHistory (minimum, maximum, data, drawnMode)
{
    for (auto* value : ownValues())
        value->addListener (this);

    // Computes the rows once, so they match the default values before any change arrives.
    updateScale();
}

LoudnessHistoryMulticolour::~LoudnessHistoryMulticolour()
{
    for (auto* value : ownValues())
        value->removeListener (this);
}

juce::Array<juce::Value*> LoudnessHistoryMulticolour::ownValues()
{
    // The constructor and the destructor walk this same list, so every listener added is removed
    // again.
    return { &targetValue, &upperToleranceValue, &lowerToleranceValue, &overColourValue,
             &upperToleranceColourValue, &lowerToleranceColourValue, &lowColourValue };
}

void LoudnessHistoryMulticolour::updateScale()
{
    LoudnessHistory::updateScale();

    const auto height = (float) getHeight();
    const double target = targetValue.getValue();

    // Rows that are not finite (a damaged target) stay far below the graph.
    const auto row = [&] (double loudness)
    {
        // The loudness is rounded to float precision before mapping, and the row is floored to a
        // whole pixel.
        const float y = std::floor (mapping.toY ((double) (float) loudness, height));
        // Clamping keeps a row far outside the graph finite. With all three rows at 50000, as by
        // default, every point on the graph counts as over.
        return std::isfinite (y) ? juce::jlimit (-50000.0f, 50000.0f, y) : 50000.0f;
    };

    upperBoundaryY = row (target + (double) upperToleranceValue.getValue());
    targetY = row (target);
    lowerBoundaryY = row (target + (double) lowerToleranceValue.getValue());
}

void LoudnessHistoryMulticolour::valueChanged (juce::Value& value)
{
    // Only the target and the tolerances move the rows; colour changes go straight to the base
    // handler.
    if (value.refersToSameSourceAs (targetValue) || value.refersToSameSourceAs (upperToleranceValue)
        || value.refersToSameSourceAs (lowerToleranceValue))
        updateScale();

    LoudnessHistory::valueChanged (value);
}

// Screen y grows downwards, so a larger y is a lower loudness, and a point exactly on a row
// belongs to the interval above it. With rows {300, 200, 100}, y 250 is lowerTolerance, y 200 is
// upperTolerance and y 100 is over.
int LoudnessHistoryMulticolour::intervalOf (float y, const std::array<float, 3>& rows)
{
    if (y > rows[0])
        return low;

    if (y > rows[1])
        return lowerTolerance;

    if (y > rows[2])
        return upperTolerance;

    return over;
}

std::vector<LoudnessHistoryMulticolour::Piece> LoudnessHistoryMulticolour::splitByInterval (
    const std::vector<juce::Point<float>>& points, const std::array<float, 3>& rows, float rightEdge)
{
    std::vector<Piece> pieces;

    if (points.empty())
        return pieces;

    auto current = points.front();
    pieces.push_back ({ intervalOf (current.y, rows), { current } });

    for (size_t k = 1; k < points.size(); ++k)
    {
        const auto next = points[k];
        const int nextInterval = intervalOf (next.y, rows);
        auto* piece = &pieces.back();

        // The line is split only for segments wholly left of rightEdge; otherwise next simply
        // joins the current piece in that piece's colour.
        if (nextInterval != piece->interval && current.x < rightEdge && next.x < rightEdge)
        {
            // The loop steps one interval at a time, so a segment jumping from low to over gets a
            // crossing point on each of the three rows.
            while (piece->interval != nextInterval)
            {
                const bool upward = nextInterval > piece->interval;
                // Going up leaves through the row whose index equals the interval; going down
                // leaves through the row one index lower.
                const float boundary = rows[(size_t) (upward ? piece->interval : piece->interval - 1)];

                // The crossing lies between the two points; a boundary the
                // line already stands on has no segment to add.
                if (boundary != current.y && current.y != next.y)
                {
                    // With rows {300, 200, 100}, current y 250 and next y 50: share
                    // (250-200)/(250-50) = 0.25 puts the crossing at y 200. The next step starts
                    // from that point, and (200-100)/(200-50) ≈ 0.67 of the rest reaches y 100.
                    const float share = juce::jlimit (0.0f, 1.0f, (current.y - boundary) / (current.y - next.y));
                    current = { current.x + share * (next.x - current.x), boundary };
                    piece->points.push_back (current);
                }

                // The new piece starts at the crossing, so the coloured parts join without a gap.
                // The pointer is fetched again because push_back may reallocate the vector.
                pieces.push_back ({ piece->interval + (upward ? 1 : -1), { current } });
                piece = &pieces.back();
            }
        }

        piece->points.push_back (next);
        current = next;
    }

    return pieces;
}

void LoudnessHistoryMulticolour::paint (juce::Graphics& g)
{
    SampleGrid grid;

    // Fewer than two records leave no segment to draw.
    if (! collectSamples (grid) || historyData->getNumberOfRecords() < 2)
        return;

    const float gainDb = currentGainDb();
    std::vector<juce::Point<float>> points ((size_t) grid.count);

    for (int k = 0; k < grid.count; ++k)
        points[(size_t) k] = { (float) grid.xOf (k), yOf (sampleValue (samples[(size_t) k], mode, gainDb)) };

    // Colours are listed in Interval order, so piece.interval indexes both this array and paths.
    const juce::Colour colours[] = { juce::Colour::fromString (lowColourValue.toString()),
                                     juce::Colour::fromString (lowerToleranceColourValue.toString()),
                                     juce::Colour::fromString (upperToleranceColourValue.toString()),
                                     juce::Colour::fromString (overColourValue.toString()) };
    // One path per colour, each piece a sub-path of it: four strokes however
    // often the line changes interval.
    juce::Path paths[4];

    for (const auto& piece : splitByInterval (points, getBoundaryRows(), (float) getWidth()))
    {
        // A one-point piece, such as a colour change on a row the line already stands on, has no
        // segment and is skipped.
        if (piece.points.size() < 2)
            continue;

        auto& path = paths[piece.interval];
        path.startNewSubPath (piece.points.front());

        for (size_t i = 1; i < piece.points.size(); ++i)
            path.lineTo (piece.points[i]);
    }

    const juce::PathStrokeType stroke (lineThickness);

    for (int interval = 0; interval < 4; ++interval)
    {
        if (paths[interval].isEmpty())
            continue;

        g.setColour (colours[interval]);
        g.strokePath (paths[interval], stroke);
    }
}
