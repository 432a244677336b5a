#pragma once

#include "LoudnessHistory.h"

#include <array>

// The short-term or integrated loudness as a line that takes the colour of
// its tolerance interval and changes colour exactly where it crosses a
// boundary (target + upper tolerance, target, target + lower tolerance).
// Message thread only.
class LoudnessHistoryMulticolour : public LoudnessHistory
{
public:
    LoudnessHistoryMulticolour (const juce::Value& minimum, const juce::Value& maximum,
                                const LoudnessHistoryData* historyData, int mode);
    ~LoudnessHistoryMulticolour() override;

    juce::Value& getTargetValue() { return targetValue; }
    juce::Value& getUpperToleranceValue() { return upperToleranceValue; }
    juce::Value& getLowerToleranceValue() { return lowerToleranceValue; }
    juce::Value& getOverColourValue() { return overColourValue; }
    juce::Value& getUpperToleranceColourValue() { return upperToleranceColourValue; }
    juce::Value& getLowerToleranceColourValue() { return lowerToleranceColourValue; }
    juce::Value& getLowColourValue() { return lowColourValue; }

    void paint (juce::Graphics& g) override;
    void resized() override { updateScale(); }

    // Intervals from the bottom: low, lower tolerance, upper tolerance, over.
    enum Interval { low = 0, lowerTolerance = 1, upperTolerance = 2, over = 3 };

    // One piece of the line in one interval's colour.
    struct Piece
    {
        int interval;
        std::vector<juce::Point<float>> points;
    };

    // Splits a polyline at the boundary rows (lower, target, upper: the rows
    // between the intervals from the bottom up). A boundary that coincides
    // with the point the line stands on (a zero tolerance, two boundaries on
    // one row) only changes the colour. Points at or beyond rightEdge are not
    // split: the last segment lies at the edge.
    static std::vector<Piece> splitByInterval (const std::vector<juce::Point<float>>& points,
                                               const std::array<float, 3>& boundaryRows, float rightEdge);
    static int intervalOf (float y, const std::array<float, 3>& boundaryRows);

    std::array<float, 3> getBoundaryRows() const { return { lowerBoundaryY, targetY, upperBoundaryY }; }

protected:
    void updateScale() override;
    void valueChanged (juce::Value& value) override;

private:
    juce::Array<juce::Value*> ownValues();

    juce::Value targetValue { juce::var (0.0) };
    juce::Value upperToleranceValue { juce::var (0.0) };
    juce::Value lowerToleranceValue { juce::var (0.0) };
    juce::Value overColourValue { juce::var ("ffffffff") };
    juce::Value upperToleranceColourValue { juce::var ("ffffffff") };
    juce::Value lowerToleranceColourValue { juce::var ("ffffffff") };
    juce::Value lowColourValue { juce::var ("ffffffff") };
    float upperBoundaryY = 50000.0f;
    float targetY = 50000.0f;
    float lowerBoundaryY = 50000.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessHistoryMulticolour)
};
