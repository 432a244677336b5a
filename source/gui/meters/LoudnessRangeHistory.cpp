/*
 * Paints the loudness range over time as one closed, filled path. The samples gathered by the base
 * class are walked forward along their low ends, then back along their high ends. The path is
 * filled in the colour held by colourValue.
 */
#include "LoudnessRangeHistory.h"

LoudnessRangeHistory::LoudnessRangeHistory (const juce::Value& minimum, const juce::Value& maximum,
                                            const LoudnessHistoryData* data)
    : LoudnessHistory (minimum, maximum, data, rangeHighMode)
{
}

void LoudnessRangeHistory::paint (juce::Graphics& g)
{
    SampleGrid grid;

    // Nothing is drawn when collectSamples reports false; the path below starts at samples[0].
    if (! collectSamples (grid))
        return;

    const float gainDb = currentGainDb();
    juce::Path band;
    // Each sample adds two points, one on each edge, so the space is reserved before the path
    // grows.
    band.preallocateSpace (6 * grid.count + 6);
    band.startNewSubPath ((float) grid.x0, yOf (sampleValue (samples[0], rangeLowMode, gainDb)));

    // Forward along the low end, back along the high end.
    for (int k = 1; k < grid.count; ++k)
        band.lineTo ((float) grid.xOf (k), yOf (sampleValue (samples[(size_t) k], rangeLowMode, gainDb)));

    for (int k = grid.count - 1; k >= 0; --k)
        band.lineTo ((float) grid.xOf (k), yOf (sampleValue (samples[(size_t) k], rangeHighMode, gainDb)));

    band.closeSubPath();
    g.setColour (juce::Colour::fromString (colourValue.toString()));
    g.fillPath (band);
}
