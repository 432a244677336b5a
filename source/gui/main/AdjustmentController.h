#pragma once

#include "AdjustmentComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class DorvikAudioProcessor;
class TooltipWithComponents;

// The main view's side of the adjustment gain: turns what the user does in
// the adjustment section into host parameter changes inside one host gesture
// per change, into steps of the undo history and into sync group requests,
// and shows the host's values in the section. Owned by the main container.
//
// Host gestures are tracked here (one flag each for the fader and the
// target), so that a gesture is never left open and never ended twice,
// whatever order the section's asynchronous notifications arrive in.
class AdjustmentController : private juce::Slider::Listener,
                             private juce::Button::Listener,
                             private juce::Value::Listener
{
public:
    // While it runs, a fader value reached the host within the last 50 ms.
    class AdjustmentGainTimer : public juce::Timer
    {
    public:
        void timerCallback() override { stopTimer(); }
    };

    // The container's flag for reset and pause lying in the section, and its
    // mirrors of "showSyncInMainWindow", "syncGroup" and "adjustmentTarget".
    AdjustmentController (DorvikAudioProcessor& processor, juce::Value& buttonsInSection, juce::Value& showSyncBox,
                          juce::Value& syncGroup, juce::Value& target);
    ~AdjustmentController() override;

    AdjustmentComponent& getComponent() { return section; }

    void registerHelpTexts (TooltipWithComponents& help,
                            const std::function<juce::Label* (const juce::String&)>& createLabel);

    // The container's tick: power, fader and undo/redo follow the processor.
    void refresh();

    // A new target from the view (the "adjustmentTarget" mirror).
    void sendTarget (double target);

    void updateSyncColours (bool synced);

    // Called when the shown gain changed, at most every 50 ms during a drag.
    std::function<void()> onGainShown;

    // The time stamps of undo steps (milliseconds); tests step it themselves.
    std::function<juce::int64()> clock = [] { return juce::Time::currentTimeMillis(); };

    bool isFaderGestureOpen() const { return faderDragActive; }
    bool isTargetGestureOpen() const { return targetGestureOpen; }

private:
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void valueChanged (juce::Value& value) override;

    void sendGain (float gainDb);
    void followTargetGesture();
    void followGroupDrag();
    void showGainChange();
    void endOpenGestures();

    DorvikAudioProcessor& processor;
    AdjustmentComponent section;
    AdjustmentGainTimer adjustmentGainTimer;

    bool faderDragActive = false;
    float gainAtDragStart = 0.0f;
    float lastFaderValue = 0.0f;
    bool enableState = true;
    bool targetGestureOpen = false;
    bool groupDragBegun = false;

    // Requests between the fader and this class; each handler resets its own.
    juce::Value recordUndoStep { juce::var (false) };
    juce::Value groupZeroRequest { juce::var (false) };
    juce::Value groupDragActive { juce::var (false) };
    juce::Value groupDragOffset { juce::var (0.0) };
    juce::Value targetDragActive { juce::var (false) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdjustmentController)
};
