#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Holds the history graphs, which paint unclipped, and clips them as a group
// to the graph area.
class HistoryPaintClipper : public juce::Component
{
public:
    HistoryPaintClipper();

    // Every graph covers the whole area.
    void resized() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryPaintClipper)
};
