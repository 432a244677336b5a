#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The adjustment fader. Dragging it straight moves the whole range over the
// track; moving the mouse sideways away from where the drag began slows it
// down (30 px away half as fast, 110 px a tenth), and Ctrl moves 0.005 per
// pixel. A wheel notch moves 0.5 LU, 0.1 with Ctrl. Every change the user
// makes – a drag, a double click, a typed number, a turn of the wheel –
// reaches the listeners between sliderDragStarted and sliderDragEnded, one
// pair per change, so that each becomes one host gesture and one undo step;
// a turn of the wheel ends when it pauses for wheelGesturePauseMs.
class MoveAwayForFineAdjustmentSlider : public juce::Slider,
                                        private juce::Timer
{
public:
    MoveAwayForFineAdjustmentSlider();
    ~MoveAwayForFineAdjustmentSlider() override;

    // The listeners hear value changes and the drag start and end.
    void addListener (juce::Slider::Listener* listener) { juce::Slider::addListener (listener); }
    void removeListener (juce::Slider::Listener* listener) { juce::Slider::removeListener (listener); }

    // Ends a running drag now (the listeners hear the end), e.g. before the
    // listeners go away.
    void endDrag();
    bool isBeingDragged() const { return dragGuard != nullptr; }

    juce::Value& getAltDoubleClickValue() { return altDoubleClickValue; }
    juce::Value& getAltDragActiveValue() { return altDragActiveValue; }
    juce::Value& getAltDragOffsetValue() { return altDragOffsetValue; }

    int getTrackLength() const { return trackLength; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void resized() override;

    // Typed text: anything that is not a finite number leaves the value.
    double getValueFromText (const juce::String& text) override;

    static constexpr int wheelGesturePauseMs = 300;

    // The wheel delta of one notch on X11.
    static constexpr double wheelNotch = 50.0 / 256.0;

private:
    void timerCallback() override;

    std::unique_ptr<juce::Slider::ScopedDragNotification> dragGuard;
    bool wheelGestureRunning = false;
    double valueAtDragStart = 0.0;
    double runningValue = 0.0;
    juce::Point<float> mouseDownPosition;
    float lastMouseY = 0.0f;
    int trackStart = 0;
    int trackLength = 1;
    int regionHeight = 0;

    juce::Value altDoubleClickValue { juce::var (false) };
    juce::Value altDragActiveValue { juce::var (false) };
    juce::Value altDragOffsetValue { juce::var (0.0) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MoveAwayForFineAdjustmentSlider)
};
