#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Tells that a preset file could not be written or deleted, and where.
class CantSaveDialog : public juce::Component,
                       private juce::Button::Listener
{
public:
    CantSaveDialog();
    ~CantSaveDialog() override;

    void setFilePath (const juce::String& path);

    void paint (juce::Graphics& g) override;
    void resized() override;
    // However it is opened, a dialog shows over everything else in the
    // window, the settings panel included.
    void visibilityChanged() override;

    class CantSaveComponent : public juce::Component
    {
    public:
        CantSaveComponent();
        void paint (juce::Graphics& g) override;
        void resized() override;
        bool keyPressed (const juce::KeyPress& key) override;

        juce::Label title { {}, "Can't save or delete the preset file" };
        juce::Label message;
        juce::TextButton okButton { "Ok" };
    };

    CantSaveComponent& getPanel() { return panel; }

private:
    void buttonClicked (juce::Button*) override { setVisible (false); }

    CantSaveComponent panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CantSaveDialog)
};
