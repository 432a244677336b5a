#pragma once

#include "History.h"
#include "LoudnessScaleMapping.h"

// One loudness value of the history as a line over time (the momentary
// loudness), and the base of the coloured line and the range band.
//
// The graph keeps no data: every paint copies the records it draws from the
// history, so it shows new records as soon as the group repaints it.
// Message thread only.
class LoudnessHistory : public History,
                        protected juce::Value::Listener
{
public:
    // Which value of a record is drawn.
    enum Mode
    {
        momentaryMode = 0,
        shortTermMode = 1,
        integratedMode = 2,
        rangeLowMode = 3,
        rangeHighMode = 4
    };

    LoudnessHistory (const juce::Value& minimum, const juce::Value& maximum, const LoudnessHistoryData* historyData,
                     int mode);
    ~LoudnessHistory() override;

    juce::Value& getColourValue() { return colourValue; }
    // The adjustment gain as a linear factor: the whole graph moves with it,
    // the records stay as measured.
    juce::Value& getGainValue() { return gainValue; }

    void paint (juce::Graphics& g) override;

    // The value a sample draws (with the gain): "no value" and values that
    // are not finite lie far below any visible range.
    static float sampleValue (const HistoryRecord& record, int mode, float gainDb);
    static float gainInDecibels (const juce::var& factor);

protected:
    static constexpr float noValue = -400.0f;

    virtual void updateScale();
    void valueChanged (juce::Value& value) override;

    // y of a value, kept within a few heights of the graph so that far-off
    // values never reach the renderer as huge coordinates.
    float yOf (float loudness) const;
    float currentGainDb() const { return gainInDecibels (gainValue.getValue()); }

    // The samples of the current view, or false when nothing is drawn.
    bool collectSamples (SampleGrid& grid);

    juce::Value minValue;
    juce::Value maxValue;
    juce::Value colourValue { juce::var ("ffffffff") };
    juce::Value gainValue { juce::var (1.0) };
    LoudnessScaleMapping mapping;
    float lineThickness = 2.0f;
    const LoudnessHistoryData* historyData;
    const int mode;
    std::vector<HistoryRecord> samples;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessHistory)
};
