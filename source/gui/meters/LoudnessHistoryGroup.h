#pragma once

#include "BackgroundVerticalLinesAndCaption.h"
#include "HistoryPaintClipper.h"
#include "MousePositionInfo.h"
#include "../../processor/export/MeasurementExport.h"

#include <array>
#include <functional>
#include <memory>

class TooltipWithComponents;

// The history area: it owns the visible time window, scrolls it with the
// measurement ("auto-scrolling"), zooms and pans it by drag and mouse wheel,
// and hands it to the time grid, the graphs and the read-out. The
// auto-scroll flag and the left-edge time belong to the processor, so an
// editor opened again continues where the last one left the view.
//
// Message thread only.
class LoudnessHistoryGroup : public juce::Component,
                             private juce::Timer,
                             private juce::Value::Listener,
                             private juce::Button::Listener
{
public:
    using HelpLabelFactory = std::function<juce::Label* (const juce::String&)>;

    LoudnessHistoryGroup (const LoudnessHistoryData& historyData, bool& autoScroll, double& timeOffsetStore,
                          TooltipWithComponents* help = nullptr, HelpLabelFactory createHelpLabel = {});
    ~LoudnessHistoryGroup() override;

    juce::Value& getTimeRangeValue() { return timeRangeValue; }
    juce::Value& getTimeCaptionModeValue() { return timeCaptionModeValue; }
    juce::Value& getLinesColourValue() { return linesColour; }
    juce::Value& getCaptionsColourValue() { return captionsColour; }
    juce::Value& getMousePositionInfoColourValue() { return mousePositionInfoColour; }
    juce::Value& getShowMousePositionInfoValue() { return mousePositionInfo.getShowValue(); }

    // The graphs go in here, back to front.
    HistoryPaintClipper& getClipper() { return clipper; }
    BackgroundVerticalLinesAndCaption& getTimeGrid() { return timeGrid; }
    MousePositionInfo& getMousePositionInfo() { return mousePositionInfo; }
    juce::Button& getArrowButton() { return arrowButton; }

    void setLayout (int graphHeight, int graphWidth, int barsBottom, int graphTop, juce::Rectangle<int> bounds);
    void setFontHeight (int height) { mousePositionInfo.setFontHeight (height); }

    // After a reset of the measurement: time 0 at the right edge.
    void startOver();
    // After pause, adjustment power or gain changed.
    void refresh();

    bool isAutoScrolling() const { return *autoScroll; }
    double getTimeOffset() const { return *timeOffsetStore; }
    // The range in force: a table value, whatever the Value holds.
    double getRange() const;

    // The span (HistoryTimeRanges) nearest to any number, text or nothing.
    static int snapToTable (const juce::var& seconds);

    // One step of the scrolling timer, public for tests that control time.
    void tick() { timerCallback(); }
    int getTimerIntervalMs() const { return isTimerRunning() ? getTimerInterval() : 0; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override { mouseMove (event); }
    void mouseExit (const juce::MouseEvent& event) override { mouseMove (event); }
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent&) override { mouseIsDown = false; }
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    // The context menu's export: without an exporter the menu has nothing
    // to offer and a right click drags as any click does.
    using Exporter = std::function<std::unique_ptr<MeasurementExport> (const juce::File& logFile, MeasurementExport::Done done)>;
    void setExporter (Exporter newExporter) { exporter = std::move (newExporter); }

    static constexpr int exportItemId = 1;
    juce::PopupMenu createContextMenu() const;
    void contextMenuItemChosen (int itemId);
    // The save dialog, asynchronous: the measurement and the window go on.
    void launchExportChooser();
    // What the dialog hands over: the log to write (none when cancelled).
    void exportTo (const juce::File& logFile);
    const juce::FileChooser* getExportChooser() const { return exportChooser.get(); }
    const MeasurementExport* getCurrentExport() const { return currentExport.get(); }
    // How a failed export is told; an alert window unless replaced.
    std::function<void (const juce::String& error)> showExportError;

    static constexpr const char* defaultExportName = "Dorvik measurement.csv";

private:
    class ArrowButton : public juce::Button,
                        private juce::Value::Listener
    {
    public:
        ArrowButton();
        ~ArrowButton() override;
        juce::Value& getColourValue() { return colourValue; }
        bool hitTest (int x, int y) override;
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
        void mouseMove (const juce::MouseEvent& event) override;

    private:
        void valueChanged (juce::Value&) override { repaint(); }
        juce::Value colourValue { juce::var ("ffffffff") };
    };

    // Runs while a wheel gesture lasts; its end is the timer running out.
    class MouseWheelXTimer : public juce::Timer
    {
    public:
        void timerCallback() override { stopTimer(); }
    };

    void timerCallback() override;
    void valueChanged (juce::Value& value) override;
    void buttonClicked (juce::Button*) override;

    void passValuesToChildren();
    void updateViews();
    void startAutoScroll();
    void stopAutoScroll();
    double duration() const { return (double) historyData.getMeasurementDuration(); }
    void repaintNewData (int previousCount, int count);

    const LoudnessHistoryData& historyData;
    bool* autoScroll;
    double* timeOffsetStore;
    juce::Value timeRangeValue { juce::var (20) };
    juce::Value timeCaptionModeValue { juce::var (1) };
    juce::Value linesColour { juce::var ("ffffffff") };
    juce::Value captionsColour { juce::var ("ffffffff") };
    juce::Value mousePositionInfoColour { juce::var ("ffffffff") };
    bool mouseIsDown = false;
    double anchorTime = 0.0;
    double offsetAtMouseDown = 0.0;
    double rangeAtMouseDown = 20.0;
    int rangeIndexAtMouseDown = 5;
    double wheelAccumulator = 0.0;

    // The wheel delta of one notch on X11.
    static constexpr double wheelNotch = 50.0 / 256.0;
    double wheelAnchorTime = -14400.0;
    static constexpr int minimumTimerInterval = 33;
    int graphHeight = 0, graphWidth = 0, barsBottom = 0, graphTop = 0;
    int recordsAtLastTick = 0;
    double durationAtLastTick = 0.0;

    BackgroundVerticalLinesAndCaption timeGrid;
    HistoryPaintClipper clipper;
    MousePositionInfo mousePositionInfo;
    ArrowButton arrowButton;
    MouseWheelXTimer mouseWheelXTimer;

    Exporter exporter;
    std::unique_ptr<juce::FileChooser> exportChooser;
    std::unique_ptr<MeasurementExport> currentExport;
    juce::File lastExportFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessHistoryGroup)
};
