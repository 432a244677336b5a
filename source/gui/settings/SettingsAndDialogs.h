#pragma once

#include "CantSaveDialog.h"
#include "DeletePresetDialog.h"
#include "MessageDialog.h"
#include "SavePresetDialog.h"
#include "Settings.h"
#include "SettingsPanel.h"

#include <memory>

class DorvikAudioProcessor;
class ViewMirrors;

// The main container's part of the settings and presets: the preset Values
// that the preset rows and dialogs share, the four dialogs over the whole
// window, and the settings panel at its left edge. The container lays it
// out and ticks it. While the settings float in a window of their own, the
// dialogs live in that window: that is where they are asked for, and the
// floating window stays above the editor. Message thread only.
class SettingsAndDialogs : private juce::Value::Listener,
                           private juce::ComponentListener
{
public:
    // container: the main view, over which the dialogs and the panel lie.
    SettingsAndDialogs (DorvikAudioProcessor& processor, juce::Component& container, ViewMirrors& mirrors);
    ~SettingsAndDialogs() override;

    // Follows the processor's preset flags (from the container's tick).
    void refresh();
    void layout();

    Settings::PresetValues& getPresetValues() { return presetValues; }
    SettingsPanel& getPanel() { return *panel; }
    MessageDialog& getMessageDialog() { return messageDialog; }
    SavePresetDialog& getSavePresetDialog() { return savePresetDialog; }
    DeletePresetDialog& getDeletePresetDialog() { return deletePresetDialog; }
    CantSaveDialog& getCantSaveDialog() { return cantSaveDialog; }

private:
    void valueChanged (juce::Value&) override { layout(); }
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized)
            layout();
    }

    DorvikAudioProcessor& processor;
    juce::Component& container;
    ViewMirrors& mirrors;
    Settings::PresetValues presetValues;
    MessageDialog messageDialog;
    SavePresetDialog savePresetDialog;
    DeletePresetDialog deletePresetDialog;
    CantSaveDialog cantSaveDialog;
    std::unique_ptr<SettingsPanel> panel;
    juce::Value showFloatingValue;
    juce::Component::SafePointer<juce::Component> floatingHost;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsAndDialogs)
};
