#pragma once

#include "DetachButton.h"
#include "FloatingToolWindow.h"
#include "Settings.h"
#include "SettingsLookAndFeel.h"
#include "ShowOrHideSettingsButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class DorvikAudioProcessor;
class ViewMirrors;

// The grey card at the left edge of the main view that holds the docked
// settings frame: it slides out when its handle is clicked and back when it
// is clicked again. The detach button moves the settings into a floating
// window, which the panel owns; "showFloatingSettingsWindow" says which of
// the two is in use. Message thread only.
class SettingsPanel : public juce::Component,
                      private juce::Button::Listener,
                      private juce::Value::Listener
{
public:
    // container: the main view the panel is docked in.
    SettingsPanel (DorvikAudioProcessor& processor, juce::Component& container, ViewMirrors& mirrors,
                   Settings::PresetValues& presetValues);
    ~SettingsPanel() override;

    // The slid-in place; only the handle shows there.
    void setHiddenPosition (int x, int y);
    void slideTo (bool show);
    bool isSlidOut() const { return isShown; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool hitTest (int x, int y) override;

    Settings& getDockedSettings() { return *settings; }
    FloatingToolWindow* getFloatingWindow() { return floatingWindow.get(); }

    // Called after the floating window opened or closed.
    std::function<void()> onFloatingWindowChanged;
    juce::Button& getDetachButton() { return detachButton; }
    juce::Button& getShowOrHideButton() { return showOrHideButton; }

    static constexpr int handleWidth = 27;
    static constexpr int frameWidth = 380;

private:
    void buttonClicked (juce::Button* button) override;
    void valueChanged (juce::Value&) override { followFloatingValue(); }
    void followFloatingValue();
    void openFloatingWindow();

    DorvikAudioProcessor& processor;
    juce::Component& container;
    ViewMirrors& mirrors;
    Settings::PresetValues& presetValues;
    HelpTexts helpTexts;
    SettingsLookAndFeel lookAndFeel;
    DetachButton detachButton;
    ShowOrHideSettingsButton showOrHideButton;
    std::unique_ptr<Settings> settings;
    juce::Value showFloatingValue;
    juce::String& windowStateText;
    bool isShown = false;
    int hiddenX = 0;
    std::unique_ptr<FloatingToolWindow> floatingWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
