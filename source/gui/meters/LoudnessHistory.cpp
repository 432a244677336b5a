/*
 * Draws one chosen field of the history records as a polyline over the shared time window. Each
 * paint asks History for the sample grid of the current width, range and offset, copies the
 * matching records under the history's lock, and strokes a path through them with the gain added.
 * The minimum and maximum Values set the vertical mapping, and any change to a watched Value
 * repaints.
 */
#include "LoudnessHistory.h"

#include <cmath>

LoudnessHistory::LoudnessHistory (const juce::Value& minimum, const juce::Value& maximum,
                                  const LoudnessHistoryData* data, int drawnMode)
    : historyData (data), mode (drawnMode)
{
    minValue.referTo (minimum);
    maxValue.referTo (maximum);

    for (auto* value : { &minValue, &maxValue, &colourValue, &gainValue })
        value->addListener (this);

    updateScale();
}

LoudnessHistory::~LoudnessHistory()
{
    for (auto* value : { &minValue, &maxValue, &colourValue, &gainValue })
        value->removeListener (this);
}

void LoudnessHistory::updateScale()
{
    mapping.setRange (minValue.getValue(), maxValue.getValue());
}

void LoudnessHistory::valueChanged (juce::Value& value)
{
    if (value.refersToSameSourceAs (minValue) || value.refersToSameSourceAs (maxValue))
        updateScale();

    repaint();
}

float LoudnessHistory::gainInDecibels (const juce::var& factor)
{
    return LoudnessHistoryData::gainOffsetDb ((float) (double) factor);
}

float LoudnessHistory::sampleValue (const HistoryRecord& record, int mode, float gainDb)
{
    float value = noValue;

    switch (mode)
    {
        case momentaryMode:  value = record.momentary; break;
        case shortTermMode:  value = record.shortTerm; break;
        case integratedMode: value = record.integrated; break;
        case rangeLowMode:   value = record.loudnessRangeStart; break;
        case rangeHighMode:  value = record.loudnessRangeEnd; break;
        default: break;
    }

    // Non-finite values and values at or below -300 count as no value, and so does an unknown
    // mode; the gain is added only to real values.
    if (! std::isfinite (value) || value <= -300.0f)
        return noValue;

    return value + gainDb;
}

float LoudnessHistory::yOf (float loudness) const
{
    const auto height = (float) getHeight();
    const float y = mapping.toY ((double) loudness, height);
    // Example: at height 200, y is kept within -300 to 500, and a non-finite y goes to the bottom
    // limit.
    const float margin = height + 100.0f;
    return std::isfinite (y) ? juce::jlimit (-margin, height + margin, y) : height + margin;
}

bool LoudnessHistory::collectSamples (SampleGrid& grid)
{
    if (historyData == nullptr || getHeight() <= 0)
        return false;

    if (! computeSampleGrid (getWidth(), timeRange, timeOffset, grid))
        return false;

    // copySamples sizes samples to grid.count, and computeSampleGrid makes that at least 1, so
    // paint can always read samples[0].
    return copySamples (*historyData, grid, samples);
}

void LoudnessHistory::paint (juce::Graphics& g)
{
    SampleGrid grid;

    if (! collectSamples (grid))
        return;

    const float gainDb = currentGainDb();
    juce::Path path;
    // One point per sample, reserved ahead so the path does not grow while it is built.
    path.preallocateSpace (3 * grid.count + 3);
    path.startNewSubPath ((float) grid.x0, yOf (sampleValue (samples[0], mode, gainDb)));

    for (int k = 1; k < grid.count; ++k)
        path.lineTo ((float) grid.xOf (k), yOf (sampleValue (samples[(size_t) k], mode, gainDb)));

    g.setColour (juce::Colour::fromString (colourValue.toString()));
    g.strokePath (path, juce::PathStrokeType (lineThickness));
}
