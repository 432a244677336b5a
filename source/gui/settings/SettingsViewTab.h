/*
 * Declares the View tab of the settings panel as a component that owns all its controls and
 * listens to juce::Values. It keeps a reference to the mirrors it is built with, so those must
 * outlive the tab. Numeric settings come as LabelledField pairs, each carrying the table member it
 * edits and a key that getField looks up. As a juce::Value::Listener, it hears of changes to the
 * Values it registers with through its one valueChanged.
 */
#pragma once

#include "../../processor/state/SettingsTable.h"

#include "../shared/TextSlider.h"
#include "../shared/VectorIcon.h"
#include "../meters/LoudnessBarRangeSlider.h"
#include "../shared/HelpTexts.h"
#include "Settings.h"
#include "SettingsPresetProtectButton.h"

// The "View" tab: what the main view shows and how large it is. Every
// control edits one of the container's mirrored Values; the short-term
// target and upper tolerance are kept from reaching above 0 LUFS together.
class Settings::ViewTab : public juce::Component,
                          private juce::Value::Listener
{
public:
    // explicit keeps a ViewMirrors from turning into a tab by implicit conversion.
    explicit ViewTab (ViewMirrors& mirrors);
    ~ViewTab() override;

    void resized() override;

    // The controls, for the window's own glue and for tests that drive them.
    juce::Slider& getBarSizeSlider() { return barSizeSlider; }
    LoudnessBarRangeSlider& getRangeSlider() { return rangeSlider; }
    juce::Slider& getAdjustmentSectionSlider() { return adjustmentSectionSlider; }
    juce::ComboBox& getTimeRangeBox() { return timeRangeBox; }
    juce::ComboBox& getTimeCaptionBox() { return timeCaptionBox; }
    // Dereferences the owned array's element without a range check; OwnedArray yields nullptr for
    // an index outside it, so index must be below the number of buttons created.
    juce::TextButton& getHistoryButton (int index) { return *historyButtons[index]; }
    juce::TextButton& getBarButton (int index) { return *barButtons[index]; }
    juce::ToggleButton& getTruePeakToggle() { return truePeakToggle; }
    juce::ToggleButton& getMaximumShortTermToggle() { return maximumShortTermToggle; }
    juce::ToggleButton& getMaximumMomentaryToggle() { return maximumMomentaryToggle; }
    TextSlider& getField (const juce::String& key);
    PresetProtectButton& getLock() { return lock; }

private:
    HelpTexts helpTexts;
    // A label shown beside its TextSlider; the single fields and the arrays share this shape, so
    // placement and lookup by key treat them all alike.
    struct LabelledField
    {
        juce::Label label;
        TextSlider field;
        // The setting it edits, and its key, by which tests find it.
        SettingsTable::Entry::Member setting;
        juce::String key;
    };

    void createControls();
    void bindControls();
    void setColours();
    void registerHelpTexts();
    void placePair (LabelledField& pair, int x, int y, int labelWidth, int fieldWidth);
    // One override serves every Value the tab listens to, so it has to tell them apart by which
    // Value it is handed.
    void valueChanged (juce::Value& value) override;
    void shortTermFieldEdited (bool targetEdited);
    void updateTruePeakEnablement();
    void updateMaximumEnablement();
    void colourShowButtons();

    ViewMirrors& mirrors;

    VectorIcon barSizeIconLeft { VectorIcon::threeBars };
    juce::Slider barSizeSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    VectorIcon barSizeIconRight { VectorIcon::threeBars };
    VectorIcon rangeIcon { VectorIcon::verticalDoubleArrow };
    LoudnessBarRangeSlider rangeSlider;
    VectorIcon sectionIconLeft { VectorIcon::frameWithStrip };
    juce::Slider adjustmentSectionSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    VectorIcon sectionIconRight { VectorIcon::frame };

    juce::GroupComponent historyGroup { "historyGroup", "History graph" };
    // Owns its buttons: each is reached through a pointer and deleted together with the array.
    juce::OwnedArray<juce::TextButton> historyButtons;
    VectorIcon timeRangeIcon { VectorIcon::horizontalDoubleArrow };
    juce::ComboBox timeRangeBox { "timeRange" };
    VectorIcon clockIcon { VectorIcon::clockFace };
    juce::ComboBox timeCaptionBox { "timeCaption" };

    juce::GroupComponent barsGroup { "barsGroup", "Bars and numbers" };
    juce::OwnedArray<juce::TextButton> barButtons;
    juce::ToggleButton truePeakToggle { "True Peak" };
    LabelledField truePeakTolerance;
    juce::ToggleButton maximumShortTermToggle { "Maximum Short-Term Loudness" };
    juce::ToggleButton maximumMomentaryToggle { "Maximum Momentary Loudness" };

    juce::GroupComponent integratedGroup { "integratedGroup", "Integrated Loudness" };
    // Fixed at three entries each; any index into them must be 0 to 2.
    LabelledField integratedFields[3];
    juce::GroupComponent shortTermGroup { "shortTermGroup", "Short-Term Loudness" };
    LabelledField shortTermFields[3];
    LabelledField relativeScale;
    juce::GroupComponent globalGroup { "globalGroup", "Global view settings" };
    LabelledField interfaceSize;
    PresetProtectButton lock;

    // Shared with the container's mirrors.
    juce::Value showButtonColours[4];
    juce::Value measureTruePeak;
    juce::Value shortTermUpperTolerance;
    juce::Value shortTermTarget;
    juce::Value lockValue;

    // Deletes copying, which would duplicate owned child components, and counts live instances so
    // that leaked tabs are reported in debug builds.
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewTab)
};
