#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DorvikAudioProcessor;

// Saves the current settings as a new preset, over the selected one, or as
// the startup preset. Opens when its request Value becomes true.
class SavePresetDialog : public juce::Component,
                         private juce::Button::Listener
{
public:
    SavePresetDialog (DorvikAudioProcessor& processor, juce::Value& showRequest);
    ~SavePresetDialog() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // However it is opened, a dialog shows over everything else in the
    // window, the settings panel included.
    void visibilityChanged() override;

    class SavePresetComponent : public juce::Component,
                                private juce::Button::Listener,
                                private juce::Value::Listener,
                                private juce::TextEditor::Listener
    {
    public:
        SavePresetComponent (DorvikAudioProcessor& processor, juce::Value& showRequest);
        ~SavePresetComponent() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        bool keyPressed (const juce::KeyPress& key) override;

        juce::TextButton createButton { "Create new preset" };
        juce::TextButton replaceButton { "Replace current preset" };
        juce::TextButton startupButton { "Save as startup preset" };
        juce::TextButton cancelButton { "cancel" };
        juce::TextEditor nameField;
        juce::Label nameWarning;

        static constexpr const char* startupNameWarning = "This name is the startup preset's:\nuse \"Save as startup preset\".";

    private:
        void open();
        void buttonClicked (juce::Button* button) override;
        void valueChanged (juce::Value&) override;
        void textEditorTextChanged (juce::TextEditor&) override;
        void updateCreateButton();
        void textEditorReturnKeyPressed (juce::TextEditor&) override;
        void textEditorEscapeKeyPressed (juce::TextEditor&) override;

        DorvikAudioProcessor& processor;
        juce::Value showSavePresetDialog;
        // The preset that "Replace current preset" names: the dialog does not
        // block the preset lists, which may select another one meanwhile.
        juce::String presetToReplace;
    };

    SavePresetComponent& getPanel() { return panel; }

private:
    void buttonClicked (juce::Button*) override { setVisible (false); }

    SavePresetComponent panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetDialog)
};
