#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DorvikAudioProcessor;

// Asks before the selected user preset is deleted. Opens when its request
// Value becomes true.
class DeletePresetDialog : public juce::Component,
                           private juce::Button::Listener
{
public:
    DeletePresetDialog (DorvikAudioProcessor& processor, juce::Value& showRequest);
    ~DeletePresetDialog() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // However it is opened, a dialog shows over everything else in the
    // window, the settings panel included.
    void visibilityChanged() override;

    class DeletePresetComponent : public juce::Component,
                                  private juce::Button::Listener,
                                  private juce::Value::Listener
    {
    public:
        DeletePresetComponent (DorvikAudioProcessor& processor, juce::Value& showRequest);
        ~DeletePresetComponent() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        bool keyPressed (const juce::KeyPress& key) override;

        juce::Label title { {}, "Confirm deletion" };
        juce::Label message;
        juce::TextButton deleteButton;
        juce::TextButton cancelButton { "cancel" };

    private:
        void open();
        void buttonClicked (juce::Button* button) override;
        void valueChanged (juce::Value&) override;

        DorvikAudioProcessor& processor;
        juce::Value showDeletePresetDialog;
        // The preset the dialog names: the preset lists stay usable while it
        // is open, and may select another preset meanwhile.
        juce::String presetToDelete;
    };

    DeletePresetComponent& getPanel() { return panel; }

private:
    void buttonClicked (juce::Button*) override { setVisible (false); }

    DeletePresetComponent panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeletePresetDialog)
};
