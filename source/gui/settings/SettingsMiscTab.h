/*
 * Declares the Misc settings tab. It holds the true peak group (measure toggle, automatic
 * oversampling toggle, oversampling factor box, and the deviation and sample rate labels), the
 * integrated measurement method, the LRA freeze toggle, the 'adjust to' threshold field and a
 * preset-protect padlock. The public getters return the controls by reference, so code outside the
 * tab can reach them. The tab is a juce::Value::Listener, and its five juce::Value members are the
 * keys it can follow through valueChanged.
 */
#pragma once

#include "../shared/TextSlider.h"
#include "../shared/HelpTexts.h"
#include "Settings.h"
#include "SettingsPresetProtectButton.h"

// The "Misc" tab: how the true peak and the integrated loudness are
// measured, and below which loudness "adjust to" does nothing.
class Settings::MiscTab : public juce::Component,
                          private juce::Value::Listener
{
public:
    explicit MiscTab (ViewMirrors& mirrors);
    ~MiscTab() override;

    void resized() override;

    juce::ToggleButton& getMeasureTruePeakToggle() { return measureTruePeakToggle; }
    juce::ToggleButton& getAutomaticOversamplingToggle() { return automaticOversamplingToggle; }
    juce::ComboBox& getOversamplingBox() { return oversamplingBox; }
    juce::Label& getDeviationLabel() { return deviationLabel; }
    juce::Label& getSampleRateLabel() { return sampleRateLabel; }
    juce::ComboBox& getIntegratedMethodBox() { return integratedMethodBox; }
    juce::ToggleButton& getFreezeToggle() { return freezeToggle; }
    TextSlider& getThresholdField() { return thresholdField; }
    PresetProtectButton& getLock() { return lock; }

private:
    // Declared before the controls, so it is destroyed after all of them.
    HelpTexts helpTexts;
    void valueChanged (juce::Value& value) override;
    void updateEnablement();
    void updateInformation();

    juce::GroupComponent truePeakGroup { "truePeakGroup", "True Peak" };
    juce::ToggleButton measureTruePeakToggle { "Calculate the True Peak" };
    juce::ToggleButton automaticOversamplingToggle { "Set the oversampling factor automatically" };
    juce::Label oversamplingLabel { "oversamplingLabel", "Oversampling factor" };
    juce::ComboBox oversamplingBox { "oversampling" };
    // Built without text. Whatever this label shows has to be set after construction.
    juce::Label deviationLabel;
    juce::Label sampleRateLabel;
    juce::Label integratedMethodLabel { "integratedMethodLabel", "Integrated measurement" };
    juce::ComboBox integratedMethodBox { "integratedMethod" };
    juce::ToggleButton freezeToggle { "Freeze LRA on silence" };
    juce::Label thresholdLabel { "thresholdLabel", "'Adjust to' threshold" };
    TextSlider thresholdField;
    PresetProtectButton lock;

    juce::Value measureTruePeak;
    juce::Value automaticOversampling;
    juce::Value deviation;
    juce::Value sampleRate;
    // The other tabs bind their padlock's toggle state to a Value like this one and recolour the
    // tab when it changes.
    juce::Value lockValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiscTab)
};
