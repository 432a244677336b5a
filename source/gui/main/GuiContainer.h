#pragma once

#include "../meters/BackgroundGrid.h"
#include "../meters/BackgroundGridCaption.h"
#include "../meters/LoudnessBar.h"
#include "../meters/LoudnessBarMulticolour.h"
#include "../meters/LoudnessNumeric.h"
#include "../meters/LoudnessRangeBar.h"
#include "../meters/MultiChannelLoudnessBar.h"
#include "AdjustmentController.h"
#include "HistorySection.h"
#include "../shared/TooltipWithComponents.h"
#include "../shared/ViewMirrors.h"
#include "../settings/SettingsAndDialogs.h"
#include "../../processor/state/SettingsTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class DorvikAudioProcessor;

// The whole visible content of the plug-in window at 100 % scale: it mirrors
// the instance's settings into juce::Values the views are bound to, lays the
// views out, shows the measurement 20 times a second and turns clicks into
// processor actions.
class GuiContainer : public juce::Component,
                     public ViewMirrors,
                     private juce::Timer,
                     private juce::Value::Listener,
                     private juce::Button::Listener
{
public:
    explicit GuiContainer (DorvikAudioProcessor& processor);
    ~GuiContainer() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The refresh tick (normally every 50 ms).
    void refresh();

    // The loudness range number blinks in the first minute of a measurement;
    // a still picture of the window shows it steadily.
    void setLoudnessRangeBlinking (bool shouldBlink) { loudnessRangeBlinks = shouldBlink; }

    juce::Value& getMirror (const SettingsTable::Entry::Member& setting) override;
    juce::Value& getMirror (ReadOut readOut) override;
    // By the text of a state key or a read-out's name, for tests that walk
    // the keys of a saved state; a jassert and a dummy for unknown ones.
    juce::Value& getMirrorOfKey (const juce::String& key);

    // The settings of a measure's target interval and of its colours.
    struct IntervalSettings
    {
        double InstanceSettings::* target;
        double InstanceSettings::* upperTolerance;
        double InstanceSettings::* lowerTolerance;
        juce::String InstanceSettings::* overColour;
        juce::String InstanceSettings::* upperToleranceColour;
        juce::String InstanceSettings::* lowerToleranceColour;
        juce::String InstanceSettings::* lowColour;
        juce::String InstanceSettings::* overTextColour;
        juce::String InstanceSettings::* upperToleranceTextColour;
        juce::String InstanceSettings::* lowerToleranceTextColour;
        juce::String InstanceSettings::* lowTextColour;
    };

    static const IntervalSettings shortTermInterval;
    static const IntervalSettings integratedInterval;

    // Binds a bar or a graph that colours by the interval.
    template <typename View>
    void bindInterval (View& view, const IntervalSettings& interval)
    {
        view.getTargetValue().referTo (getMirror (interval.target));
        view.getUpperToleranceValue().referTo (getMirror (interval.upperTolerance));
        view.getLowerToleranceValue().referTo (getMirror (interval.lowerTolerance));
        view.getOverColourValue().referTo (getMirror (interval.overColour));
        view.getUpperToleranceColourValue().referTo (getMirror (interval.upperToleranceColour));
        view.getLowerToleranceColourValue().referTo (getMirror (interval.lowerToleranceColour));
        view.getLowColourValue().referTo (getMirror (interval.lowColour));
    }

    // The text colour of a number by the interval its value lies in.
    static juce::String colourByInterval (double value, double target, double upperTolerance,
                                         double lowerTolerance, const juce::String& lowColour,
                                         const juce::String& lowerToleranceColour,
                                         const juce::String& upperToleranceColour, const juce::String& overColour);

    // Where the children of the layout are, including the places of the
    // adjustment section and the history group.
    juce::Rectangle<int> getAdjustmentSectionBounds() const { return adjustmentSectionBounds; }
    juce::Rectangle<int> getHistoryGroupBounds() const { return historyGroupBounds; }
    bool areButtonsInAdjustmentSection() const { return (bool) buttonsInAdjustmentSection.getValue(); }
    LoudnessNumeric& getNumeric (const juce::String& caption);
    juce::Component& getChild (const juce::String& name);
    TooltipWithComponents& getHelp() override { return help; }
    juce::Label& getTruePeakValueLabel() { return truePeakValueLabel; }
    juce::Label* createHelpLabel (const juce::String& text) override;
    void deleteHelpLabel (juce::Label* label) override { helpLabels.removeObject (label); }
    int getNumberOfHelpLabels() const { return helpLabels.size(); }
    AdjustmentController& getAdjustment() { return *adjustment; }
    SettingsAndDialogs& getSettingsAndDialogs() { return *settingsAndDialogs; }
    HistorySection& getHistorySection() { return *historySection; }

private:
    struct Mirror
    {
        juce::String key;
        const SettingsTable::Entry* setting = nullptr;
        ReadOut readOut {};
        std::function<juce::var()> read;
        std::function<void (const juce::var&)> write;
        juce::Value value;
        juce::var cached;

        bool is (const SettingsTable::Entry::Member& member) const { return setting != nullptr && setting->member == member; }
        bool is (ReadOut other) const { return setting == nullptr && readOut == other; }
    };

    template <typename Member>
    void addMirror (ReadOut readOut, const char* name, Member& member);
    void addMirror (ReadOut readOut, const char* name, std::function<juce::var()> read,
                    std::function<void (const juce::var&)> write = {});
    Mirror& addMirror (std::function<juce::var()> read, std::function<void (const juce::var&)> write);
    void createMirrors();
    void createChildren();
    void registerHelpTexts();
    void updateVisibility();
    void updateTruePeakColours();
    void updateNumberColours();
    void updateResetColours();
    void reactToMirror (const Mirror& mirror);

    void timerCallback() override;
    void valueChanged (juce::Value& value) override;
    void buttonClicked (juce::Button* button) override;

    DorvikAudioProcessor& processor;
    int numberOfChannels = -1;
    bool pauseState = false;
    bool loudnessRangeBlinks = true;
    std::vector<std::unique_ptr<Mirror>> mirrors;
    juce::Value unknownKey;

    // The displayed measurement.
    juce::Value momentary { juce::var (-300.0) };
    juce::Value maximumMomentary { juce::var (-300.0) };
    juce::Value shortTerm { juce::var (-300.0) };
    juce::Value maximumShortTerm { juce::var (-300.0) };
    juce::Value rangeLow { juce::var (-300.0) };
    juce::Value rangeHigh { juce::var (-300.0) };
    juce::Value range { juce::var (0.0) };
    juce::Value integrated { juce::var (-300.0) };
    juce::Value shortTermTextColour { juce::var ("ffffffff") };
    juce::Value maximumShortTermTextColour { juce::var ("ffffffff") };
    juce::Value integratedTextColour { juce::var ("ffffffff") };
    juce::Value buttonsInAdjustmentSection { juce::var (false) };

    int topMargin = 10;
    int numericAreaHeight = 32;
    double lastShownTruePeak = -300.0;
    juce::Rectangle<int> adjustmentSectionBounds;
    juce::Rectangle<int> historyGroupBounds;

    juce::OwnedArray<juce::Label> helpLabels;
    std::unique_ptr<AdjustmentController> adjustment;
    std::unique_ptr<BackgroundGrid> mainGrid;
    std::unique_ptr<BackgroundGridCaption> loudnessScale;
    std::unique_ptr<BackgroundGrid> barGrid;
    std::unique_ptr<BackgroundGrid> barGridStrip;
    std::unique_ptr<MultiChannelLoudnessBar> perChannelBars;
    std::unique_ptr<LoudnessBar> momentaryBar;
    std::unique_ptr<LoudnessBarMulticolour> shortTermBar;
    std::unique_ptr<LoudnessRangeBar> rangeBar;
    std::unique_ptr<LoudnessBarMulticolour> integratedBar;
    LoudnessNumeric momentaryNumber, shortTermNumber, rangeNumber, integratedNumber, maximumMomentaryNumber,
        maximumShortTermNumber;
    TooltipWithComponents help { *this };
    juce::Label truePeakCaptionLabel { "truePeakCaptionLabel", "True Peak" };
    juce::Label truePeakValueLabel { "truePeakValueLabel", "-" };
    juce::TextButton resetButton { "reset" };
    juce::TextButton pauseButton { "pause" };
    std::unique_ptr<HistorySection> historySection;
    std::unique_ptr<SettingsAndDialogs> settingsAndDialogs; // last: over the views, and gone first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuiContainer)
};
