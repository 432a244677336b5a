#pragma once

#include "LoudnessHistory.h"

// The loudness range (LRA) over time as a band from its low to its high end.
// Message thread only.
class LoudnessRangeHistory : public LoudnessHistory
{
public:
    LoudnessRangeHistory (const juce::Value& minimum, const juce::Value& maximum,
                          const LoudnessHistoryData* historyData);

    void paint (juce::Graphics& g) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessRangeHistory)
};
