#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A notice over the whole window: a title, a message and "close".
class MessageDialog : public juce::Component,
                      private juce::Button::Listener
{
public:
    MessageDialog();
    ~MessageDialog() override;

    // Shows the texts; a notice that is open is only replaced when forced.
    void showMessage (const juce::String& title, const juce::String& message, bool force);

    void paint (juce::Graphics& g) override;
    void resized() override;
    // However it is opened, a dialog shows over everything else in the
    // window, the settings panel included.
    void visibilityChanged() override;

    class MessageDialogComponent : public juce::Component
    {
    public:
        MessageDialogComponent();
        void paint (juce::Graphics& g) override;
        void resized() override;
        bool keyPressed (const juce::KeyPress& key) override;

        juce::TextEditor title;
        juce::TextEditor message;
        juce::TextButton closeButton { "close" };
    };

    MessageDialogComponent& getPanel() { return panel; }

private:
    void buttonClicked (juce::Button*) override { setVisible (false); }

    MessageDialogComponent panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageDialog)
};
