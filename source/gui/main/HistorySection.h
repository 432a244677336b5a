#pragma once

#include "../meters/LoudnessHistory.h"
#include "../meters/LoudnessHistoryGroup.h"
#include "../meters/LoudnessHistoryMulticolour.h"
#include "../meters/LoudnessRangeHistory.h"

#include <memory>

class DorvikAudioProcessor;
class GuiContainer;

// The main container's glue for the history area: creates the group and its
// four graphs, binds them to the container's mirrored settings, follows the
// measurement's resets, pause and gain, and places the group.
//
// Message thread only.
class HistorySection : private juce::Value::Listener
{
public:
    HistorySection (GuiContainer& container, DorvikAudioProcessor& processor);
    ~HistorySection() override;

    // Part of the container's refresh tick.
    void tick();

    void setLayout (int fontHeight, int graphHeight, int graphWidth, int barsBottom, int graphTop,
                    juce::Rectangle<int> bounds);

    LoudnessHistoryGroup& getGroup() { return *group; }
    LoudnessHistory& getMomentaryGraph() { return *momentaryGraph; }
    LoudnessHistoryMulticolour& getShortTermGraph() { return *shortTermGraph; }
    LoudnessHistoryMulticolour& getIntegratedGraph() { return *integratedGraph; }
    LoudnessRangeHistory& getRangeGraph() { return *rangeGraph; }

private:
    void valueChanged (juce::Value&) override { updateVisibility(); }
    void updateVisibility();

    GuiContainer& container;
    DorvikAudioProcessor& processor;
    bool pauseState;
    bool adjustmentState;
    float gainState;

    juce::Value showRange, showMomentary, showShortTerm, showIntegrated;
    std::unique_ptr<LoudnessHistoryGroup> group;
    std::unique_ptr<LoudnessRangeHistory> rangeGraph;
    std::unique_ptr<LoudnessHistory> momentaryGraph;
    std::unique_ptr<LoudnessHistoryMulticolour> shortTermGraph;
    std::unique_ptr<LoudnessHistoryMulticolour> integratedGraph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistorySection)
};
