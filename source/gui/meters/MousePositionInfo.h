#pragma once

#include "History.h"

#include <functional>
#include <optional>

// While the mouse is over the history, a line at the mouse and a box in the
// lower right corner that reads out the measurement at that moment. The box
// closes into an "i" button and opens again, both animated. On a graph too
// narrow for its two columns it reads one column, in a smaller font if it
// must, and leaves out the lines the height has no room for; it moves to
// the lower left when the pointer comes to it, and never leaves the graph.
//
// Every look-up copies single records out of the history; the true peak over
// the records of one pixel is searched in small chunks, each under its own
// short hold of the history's lock.
// Message thread only.
class MousePositionInfo : public History,
                          private juce::Value::Listener,
                          private juce::Timer
{
public:
    explicit MousePositionInfo (const LoudnessHistoryData* historyData);
    ~MousePositionInfo() override;

    juce::Value& getShowValue() { return showValue; }
    juce::Value& getColourValue() { return colourValue; }
    juce::Value& getTimeCaptionModeValue() { return timeCaptionModeValue; }

    void setFontHeight (int height);
    void setLineBottom (int bottom) { lineBottom = bottom; }
    int getContentWidth() const { return contentWidth; }
    juce::Rectangle<int> getBoxBounds() const { return boxBounds; }

    // The lines the box read at its last paint ("I", "S", "M", "TP", "LRA",
    // "t"), and the font height it used.
    const juce::StringArray& getShownLines() const { return shownLines; }
    int getBoxFontHeight() const { return boxFontHeight; }
    // Whether the last paint drew the line and the box.
    bool wasDrawnLastTime() const { return drawnLastTime; }

    // The texts of the read-out at time t, for a view of width pixels.
    struct Texts
    {
        juce::String integrated, shortTerm, momentary, time, truePeak, loudnessRange;
    };
    Texts textsAt (double t, int width) const;

    // The mouse position the paint uses; pictures and tests set one, the
    // screen's is used otherwise.
    void setMousePositionOverride (std::optional<juce::Point<int>> position) { mousePositionOverride = position; }

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent&) override { followMouse(); }
    void mouseEnter (const juce::MouseEvent&) override { followMouse(); }
    void mouseExit (const juce::MouseEvent&) override { followMouse(); }

    // Repaints where the line was and is, and the box: the mouse moved,
    // entered or left the history.
    void followMouse();

    // The largest true peak between two times, asked of maximumBetween in
    // chunks of at most chunkRecords records that overlap by one record.
    static float maximumInChunks (double start, double end, const std::function<float (double, double)>& maximumBetween);

    // Rises from 1 to 1.2 in the first 40 % and falls to 0 in the rest.
    static float easeOvershoot (float position);

    static constexpr double animationSeconds = 0.3;
    static constexpr int chunkRecords = 256;

private:
    void valueChanged (juce::Value&) override { repaint(); }
    void timerCallback() override;

    juce::Point<int> currentMousePosition() const;
    void paintAnimation (juce::Graphics& g);
    void paintBox (juce::Graphics& g, juce::Point<int> mouse);
    void paintOpenButton (juce::Graphics& g, juce::Point<int> mouse);
    int padding() const { return (int) (fontHeight * 0.4); }
    bool boxBelongsLeft (juce::Point<int> mouse, int boxWidth) const;

    const LoudnessHistoryData* historyData;
    int fontHeight = 20;
    int lineBottom = 40;
    juce::Rectangle<int> boxBounds;
    juce::Value showValue { juce::var (true) };
    juce::Rectangle<float> closeButtonBounds;
    juce::Rectangle<float> openButtonBounds;
    bool drawnLastTime = false;
    juce::Value colourValue { juce::var ("ffffffff") };
    juce::Value timeCaptionModeValue { juce::var (1) };
    int maxTimeTextWidth = 0;
    int contentWidth = 0;
    bool animating = false;
    juce::int64 animationStart = 0;
    float animationPosition = 0.0f;
    std::optional<juce::Point<int>> mousePositionOverride;
    int lastLineX = -1;
    bool boxOnLeft = false;
    juce::StringArray shownLines;
    int boxFontHeight = 20;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MousePositionInfo)
};
