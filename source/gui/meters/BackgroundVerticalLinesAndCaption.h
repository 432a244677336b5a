#pragma once

#include "History.h"

#include <vector>

// The time grid behind the history graphs: vertical lines more than 132
// pixels apart at round times, with captions in the strip below the graphs,
// as measurement time, bars:beats:ticks or host time.
// Message thread only.
class BackgroundVerticalLinesAndCaption : public History,
                                          private juce::Value::Listener
{
public:
    explicit BackgroundVerticalLinesAndCaption (const LoudnessHistoryData* historyData);
    ~BackgroundVerticalLinesAndCaption() override;

    juce::Value& getTimeCaptionModeValue() { return timeCaptionModeValue; }
    juce::Value& getLinesColourValue() { return linesColour; }
    juce::Value& getCaptionsColourValue() { return captionsColour; }

    void paint (juce::Graphics& g) override;

    // A grid line where the view shows it, and its caption's box; the
    // caption is empty where the mode has none or it would not fit whole.
    struct Line
    {
        float x;
        double time;
        juce::String caption;
        juce::Rectangle<int> captionBox;
    };

    std::vector<Line> getLines() const;

    // "1h 2m 5s", "-1m -30s", "1m 1.3s"; "0s" below one second; "-" for
    // times that are not finite or absurdly large. The tenths are rounded
    // into the minutes, so 59.96 s reads "1m", never "60.0s".
    static juce::String formatDuration (double seconds, bool withTenths);

    // The host's time of a record in caption mode 2 (bar:beat:tick) or any
    // other mode but 1 (host seconds); empty when the record has no host time
    // (the host gave no time signature) or does not exist.
    static juce::String hostTimeText (const HistoryRecord& record, int captionMode, bool withTenths);

    // The caption of the line at lineTime (seconds) in a caption mode; empty
    // where the mode has nothing to show.
    static juce::String captionAt (const LoudnessHistoryData& historyData, double lineTime, int captionMode);

    // The seconds between lines for a range drawn on a width.
    static int lineSpacing (double range, int width);

    static constexpr int fontHeight = 16;
    static constexpr int minimumWidth = 110;

    // Pixels kept free between the last caption and the scale on the right.
    static constexpr int captionClearance = 4;

private:
    void valueChanged (juce::Value&) override { repaint(); }

    const LoudnessHistoryData* historyData;
    juce::Value timeCaptionModeValue { juce::var (1) };
    juce::Value linesColour { juce::var ("ffffffff") };
    juce::Value captionsColour { juce::var ("ffffffff") };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundVerticalLinesAndCaption)
};
