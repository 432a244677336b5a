#pragma once

#include "MoveAwayForFineAdjustmentLookAndFeel.h"
#include "MoveAwayForFineAdjustmentSlider.h"
#include "PowerButton.h"
#include "../shared/TextSlider.h"
#include "UndoRedoButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The right-hand column of the main view: "adjust to", the target, the power
// switch, the fader, undo and redo and the sync group box. It only lays out
// and draws them; what their events do is the container's business, which
// listens to the widgets directly.
class AdjustmentComponent : public juce::Component,
                            private juce::Button::Listener,
                            private juce::Value::Listener,
                            private juce::Timer
{
public:
    // The container's "buttons in the section" flag and "show sync box" setting.
    AdjustmentComponent (juce::Value& buttonsInSection, juce::Value& showSyncBox);
    ~AdjustmentComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getAdjustToButton() { return adjustToButton; }
    TextSlider& getTargetField() { return targetField; }
    PowerButton& getPowerButton() { return powerButton; }
    MoveAwayForFineAdjustmentSlider& getFader() { return fader; }
    UndoRedoButton& getUndoButton() { return undoButton; }
    UndoRedoButton& getRedoButton() { return redoButton; }
    juce::ComboBox& getSyncBox() { return syncBox; }

    // The column is designed 90 units wide: one unit in pixels.
    float getScale() const { return (float) getWidth() / 90.0f; }
    int getTopOffset() const { return topOffset; }

    // "adjust to" found nothing measured: the button says so for a moment.
    void showNothingToAdjust();
    static constexpr int nothingToAdjustMs = 1500;
    static constexpr const char* adjustToText = "adjust to";
    static constexpr const char* nothingToAdjustText = "no value";

private:
    void buttonClicked (juce::Button* button) override;
    void valueChanged (juce::Value& value) override;
    void timerCallback() override;

    juce::TextButton adjustToButton { adjustToText };
    TextSlider targetField;
    PowerButton powerButton;
    MoveAwayForFineAdjustmentLookAndFeel faderLookAndFeel;
    MoveAwayForFineAdjustmentSlider fader;
    UndoRedoButton undoButton { UndoRedoButton::undo };
    UndoRedoButton redoButton { UndoRedoButton::redo };
    juce::ComboBox syncBox { "syncBox" };
    juce::Value showSyncBoxValue;
    juce::Value buttonsInSectionValue;
    int topOffset = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdjustmentComponent)
};
