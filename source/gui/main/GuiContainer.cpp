/*
 * Builds the main meter view and keeps it in step with the processor through "mirrors". A mirror
 * is a juce::Value paired with a read function and an optional write function, and the child views
 * refer to these Values. The timer polls the processor 20 times a second. refresh() copies every
 * changed read into its mirror and feeds the measured loudness into the bars and numbers. When a
 * view edits a mirror, valueChanged() writes the value back under the processor's state lock,
 * tells the host, and then reactToMirror() relayouts or recolours. Mirrors must exist before the
 * children are built, because every binding looks its mirror up by setting, read-out or key.
 */
#include "GuiContainer.h"

#include "../../processor/DorvikAudioProcessor.h"
#include "../../processor/host/ParameterGesture.h"
#include "../../processor/state/StateXml.h"
#include "../shared/ViewColours.h"

#include <algorithm>
#include <cmath>

namespace
{
    const juce::Colour darkRed { 0xff8b0000 };

    // Colour settings are held as strings in their Values, so every colour use parses them here.
    juce::Colour colourOf (const juce::Value& value)
    {
        return juce::Colour::fromString (value.toString());
    }

    // Appended to the help text of each number that resets the measurement when clicked.
    const char* const resetLine = "\n\nClick to reset the measurement.";
    // Help-mode texts: the bar and its number share one, and the number's version adds resetLine.
    const char* const momentaryText = "Momentary loudness\n\nThe loudness of the past 400 milliseconds.\n\nThe smaller bars display the momentary loudness for\neach input channel.\nThe bar spreading over all input bars is the momentary\nloudness of all input channels combined. The number at\nthe bottom displays the over all loudness.";
    const char* const shortTermText = "Short-term loudness\n\nThe loudness of the past 3 seconds.\n\nUp to four different colours indicate different\nloudness intervals.";
    const char* const rangeText = "Loudness range\n\nA big loudness range indicates that there is a big\ndifference between the loudest and the most quiet\nsections in the measured material. Measured since the\nlast reset.\n\nFor the first 60 seconds, the LRA number is blinking\nto visualise that the loudness range is not considered\nstable yet - according to EBU Tech 3342 v3.0.";
    const char* const integratedText = "Integrated loudness\n\nThe actual loudness. Measured since the last reset.\nOnce the measurement is finished, this value will\nalso be referred to as 'program loudness'.\n\nUp to four different colours indicate different\nloudness intervals.";
    const char* const truePeakText = "True Peak displays the highest absolute value\nthat occurred since the last reset.\n\nIf this value turns red a dangerous peak has been\nreached which can lead to distortion in digital to\nanalog converters (and also in mp3 encoders).\nAdjust the loudness such that the true peak never\nturns red and you don't have to deal with unwanted\ndistortion.\n\nInstead of only using the sample values present at\nthe current sampling rate - like conventional peak\nmeters do -, oversampling is used to consider a\nmultiple of values.\nNevertheless there always remains a small probability\nthat the highest peak might lie exactly in the\nmiddle between two sampling points. To address this\nscenario, the true peak value already turns red below\n0dB (TP) (depending on the oversampling factor).";
}

//==============================================================================
GuiContainer::GuiContainer (DorvikAudioProcessor& p) : processor (p)
{
    // createChildren binds every child through getMirror, so the mirrors must be built first.
    createMirrors();
    // Seeding pauseState from the parameter means refresh only reacts to later pause changes.
    pauseState = processor.pauseParameter->get();

    createChildren();
    registerHelpTexts();
    // Built after the children because it works on this container. resized and refresh reach it,
    // and resized checks it for null.
    settingsAndDialogs = std::make_unique<SettingsAndDialogs> (processor, *this, *this);

    // Listening starts only once adjustment and settingsAndDialogs exist, since reactToMirror
    // calls into both.
    for (auto& mirror : mirrors)
        mirror->value.addListener (this);

    updateTruePeakColours();
    updateResetColours();
    // This 20 Hz timer is the only driver of refresh and thus of every meter update.
    startTimerHz (20);
}

GuiContainer::~GuiContainer()
{
    // Stops polling before detaching from the mirrors, the reverse of construction.
    stopTimer();

    for (auto& mirror : mirrors)
        mirror->value.removeListener (this);
}

using P = InstanceSettings;

// Member pointers into InstanceSettings for one loudness interval: target, the two tolerances, the
// four bar colours and the four text colours. Aggregate initialisation fills the fields in order,
// so this order must follow the fields of IntervalSettings. bindInterval and updateNumberColours
// read the settings through it.
const GuiContainer::IntervalSettings GuiContainer::shortTermInterval {
    &P::shortTermTarget, &P::shortTermUpperTolerance, &P::shortTermLowerTolerance,
    &P::shortTermLoudnessOverColour, &P::shortTermLoudnessUpperToleranceColour,
    &P::shortTermLoudnessLowerToleranceColour, &P::shortTermLoudnessLowColour,
    &P::shortTermLoudnessOverTextColour, &P::shortTermLoudnessUpperToleranceTextColour,
    &P::shortTermLoudnessLowerToleranceTextColour, &P::shortTermLoudnessLowTextColour,
};

const GuiContainer::IntervalSettings GuiContainer::integratedInterval {
    &P::integratedTarget, &P::integratedUpperTolerance, &P::integratedLowerTolerance,
    &P::integratedLoudnessOverColour, &P::integratedLoudnessUpperToleranceColour,
    &P::integratedLoudnessLowerToleranceColour, &P::integratedLoudnessLowColour,
    &P::integratedLoudnessOverTextColour, &P::integratedLoudnessUpperToleranceTextColour,
    &P::integratedLoudnessLowerToleranceTextColour, &P::integratedLoudnessLowTextColour,
};

// cached and value both start from the current read. Because of that, the first refresh sees no
// change and valueChanged sees no edit. The returned reference stays valid as mirrors grows,
// because each Mirror lives in its own heap allocation.
GuiContainer::Mirror& GuiContainer::addMirror (std::function<juce::var()> read, std::function<void (const juce::var&)> write)
{
    auto mirror = std::make_unique<Mirror>();
    mirror->read = std::move (read);
    mirror->write = std::move (write);
    mirror->cached = mirror->read();
    mirror->value = mirror->cached;
    mirrors.push_back (std::move (mirror));
    return *mirrors.back();
}

// Tags the mirror with a key and a read-out id, so getMirror(ReadOut) and getMirrorOfKey can find
// it.
void GuiContainer::addMirror (ReadOut readOut, const char* name, std::function<juce::var()> read,
                              std::function<void (const juce::var&)> write)
{
    auto& mirror = addMirror (std::move (read), std::move (write));
    mirror.key = name;
    mirror.readOut = readOut;
}

// Binds straight to a member variable by reference, so that member must outlive this container.
// Writes cast the var back to the member's type.
template <typename Member>
void GuiContainer::addMirror (ReadOut readOut, const char* name, Member& member)
{
    addMirror (readOut, name, [&member] { return juce::var (member); },
               [&member] (const juce::var& value) { member = static_cast<Member> (value); });
}

void GuiContainer::createMirrors()
{
    auto& p = processor;

    // Every setting: the views edit the member through its table entry.
    for (const auto& entry : SettingsTable::entries())
    {
        // Each settings table entry becomes a writable mirror that reads and writes the processor
        // through the entry.
        auto& mirror = addMirror ([&p, &entry] { return entry.get (p); },
                                  [&p, &entry] (const juce::var& value) { entry.set (p, value); });
        mirror.key = entry.key;
        mirror.setting = &entry;
    }

    // Mirrors without a writer are read-outs or requests. An edit to one only updates its cache
    // and triggers the reaction.
    addMirror (ReadOut::stateLoadToggle, "stateLoadToggle", [&p] { return juce::var (p.stateLoadToggle); });
    // The writer goes through adjustment, which is null until createChildren runs; the check
    // covers that gap.
    addMirror (ReadOut::adjustmentTarget, "adjustmentTarget", [&p] { return juce::var ((double) p.adjustmentTargetParameter->get()); },
               [this] (const juce::var& value) { if (adjustment != nullptr) adjustment->sendTarget ((double) value); });
    addMirror (ReadOut::outputGainFactor, "outputGainFactor", [&p] { return juce::var ((double) p.getOutputGainFactor()); });
    addMirror (ReadOut::effectiveTruePeakTolerance, "effectiveTruePeakTolerance", [&p] { return juce::var (p.effectiveTruePeakTolerance); });
    addMirror (ReadOut::truePeakMaxUnderRead, "truePeakMaxUnderRead", [&p] { return juce::var (p.truePeakMaxUnderRead); });
    // Parameter index 0 reads as -1, meaning no group. Writes are clamped to 0..32, so writing -1
    // gives index 0 and reads back as -1 again. Index 5 stays 5.
    addMirror (ReadOut::syncGroup, "syncGroup", [&p] { return juce::var (p.syncGroupParameter->getIndex() == 0 ? -1 : p.syncGroupParameter->getIndex()); },
               [&p] (const juce::var& value) { setParameterInGesture (p.syncGroupParameter, juce::jlimit (0, 32, (int) value)); });
    addMirror (ReadOut::currentPresetIndex, "currentPresetIndex", p.presets.currentPresetIndex);
    addMirror (ReadOut::numberOfPresets, "numberOfPresets", [&p] { return juce::var (p.presets.getNumberOfPresets()); });
    addMirror (ReadOut::presetListChanged, "presetListChanged", p.presets.presetListChanged);
    addMirror (ReadOut::presetFileError, "presetFileError", p.presets.presetFileError);
    addMirror (ReadOut::sampleRate, "sampleRate", [&p] { return juce::var (p.getSampleRate()); });
    // An exponent of 0 or less reads as -1, and one above 4 reads as 4. A written id of 0 is
    // ignored, -1 sets exponent 0, and others are clamped to 0..4. For example, exponent 0 → id -1
    // → exponent 0.
    addMirror (ReadOut::oversamplingFactorId, "oversamplingFactorId", [&p] { return juce::var (p.oversamplingExponent <= 0 ? -1 : juce::jmin (4, p.oversamplingExponent)); },
               [&p] (const juce::var& id) { if ((int) id != 0) p.oversamplingExponent = (int) id == -1 ? 0 : juce::jlimit (0, 4, (int) id); });
    // Always reads false. A view sets it true to ask for the notice, and reactToMirror shows the
    // notice and sets it back to false.
    addMirror (ReadOut::copyrightNoticeRequested, "copyrightNoticeRequested", [] { return juce::var (false); });
}

// Linear search over all mirrors. An unknown setting asserts in debug and returns unknownKey, a
// spare Value, so callers always get a reference.
juce::Value& GuiContainer::getMirror (const SettingsTable::Entry::Member& setting)
{
    for (auto& mirror : mirrors)
        if (mirror->is (setting))
            return mirror->value;

    jassertfalse;
    return unknownKey;
}

juce::Value& GuiContainer::getMirror (ReadOut readOut)
{
    for (auto& mirror : mirrors)
        if (mirror->is (readOut))
            return mirror->value;

    jassertfalse;
    return unknownKey;
}

// Looks a mirror up by its key string, with the same fallback to unknownKey.
juce::Value& GuiContainer::getMirrorOfKey (const juce::String& key)
{
    for (auto& mirror : mirrors)
        if (mirror->key == key)
            return mirror->value;

    jassertfalse;
    return unknownKey;
}

//==============================================================================
void GuiContainer::createChildren()
{
    // The scale and every bar read these same range and offset Values, so one change moves them
    // all together.
    auto& minValue = getMirror (&P::loudnessBarMinValue);
    auto& maxValue = getMirror (&P::loudnessBarMaxValue);
    auto& offset = getMirror (&P::relativeScaleOffset);

    mainGrid = std::make_unique<BackgroundGrid>();
    loudnessScale = std::make_unique<BackgroundGridCaption> (10, 32, minValue, maxValue, offset);
    barGrid = std::make_unique<BackgroundGrid>();
    barGridStrip = std::make_unique<BackgroundGrid>();

    // All three grids draw their lines in the one lines colour setting.
    for (auto* grid : { mainGrid.get(), barGrid.get(), barGridStrip.get() })
    {
        grid->getColourValue().referTo (getMirror (&P::linesColour));
        addAndMakeVisible (grid);
    }

    loudnessScale->getColourValue().referTo (getMirror (&P::captionsColour));
    addAndMakeVisible (*loudnessScale);

    // The sum bar first, so the per-channel bars are drawn over it.
    momentaryBar = std::make_unique<LoudnessBar> (momentary, minValue, maxValue);
    momentaryBar->getMaximumLoudnessValue().referTo (maximumMomentary);
    momentaryBar->getShowMaximumLoudnessValue().referTo (getMirror (&P::showMaximumMomentaryLoudness));
    momentaryBar->getColourValue().referTo (getMirror (&P::momentaryLoudnessSumColour));
    addAndMakeVisible (*momentaryBar);

    perChannelBars = std::make_unique<MultiChannelLoudnessBar> (minValue, maxValue);
    perChannelBars->getColourValue().referTo (getMirror (&P::momentaryLoudnessColour));
    addAndMakeVisible (*perChannelBars);

    shortTermBar = std::make_unique<LoudnessBarMulticolour> (shortTerm, minValue, maxValue);
    bindInterval (*shortTermBar, shortTermInterval);
    addAndMakeVisible (*shortTermBar);
    shortTermBar->getMaximumLoudnessValue().referTo (maximumShortTerm);
    shortTermBar->getShowMaximumLoudnessValue().referTo (getMirror (&P::showMaximumShortTermLoudness));
    // Assigned, not bound: the short-term bar's relative number is fixed to a transparent colour
    // and ignores the settings.
    shortTermBar->getRelativeNumber().getColourValue() = juce::Colours::transparentWhite.toString();

    rangeBar = std::make_unique<LoudnessRangeBar> (rangeLow, rangeHigh, minValue, maxValue);
    rangeBar->getColourValue().referTo (getMirror (&P::loudnessRangeColour));
    addAndMakeVisible (*rangeBar);

    integratedBar = std::make_unique<LoudnessBarMulticolour> (integrated, minValue, maxValue);
    bindInterval (*integratedBar, integratedInterval);
    addAndMakeVisible (*integratedBar);
    integratedBar->getRelativeNumber().getColourValue().referTo (getMirror (&P::integratedLoudnessRelativeTextColour));

    // One row per loudness number. The caption also becomes the component name that getNumeric
    // searches for, and resets marks the numbers that act as reset buttons.
    struct NumberSetup
    {
        LoudnessNumeric& numeric;
        const char* caption;
        bool numberAboveCaption;
        juce::Value& value;
        bool withOffset;
        juce::Value& colour;
        bool resets;
    };

    // The short-term and integrated numbers take their colour from members that
    // updateNumberColours recomputes each tick, not from a fixed setting.
    const NumberSetup numbers[] = {
        { momentaryNumber, "M", true, momentary, true, getMirror (&P::momentaryLoudnessTextColour), true },
        { shortTermNumber, "S", true, shortTerm, true, shortTermTextColour, true },
        { rangeNumber, "LRA", true, range, false, getMirror (&P::loudnessRangeTextColour), true },
        { integratedNumber, "I", true, integrated, true, integratedTextColour, true },
        { maximumMomentaryNumber, "M_Max", false, maximumMomentary, true, getMirror (&P::momentaryLoudnessTextColour), false },
        { maximumShortTermNumber, "S_Max", false, maximumShortTerm, true, maximumShortTermTextColour, false },
    };

    for (const auto& setup : numbers)
    {
        setup.numeric.setCaption (setup.caption, setup.numberAboveCaption);
        setup.numeric.setName (setup.caption);
        setup.numeric.getLoudnessValue().referTo (setup.value);
        setup.numeric.getColourValue().referTo (setup.colour);

        if (setup.withOffset)
            setup.numeric.getOffsetValue().referTo (offset);

        // A listened number sends its clicks to buttonClicked, which bumps the reset parameter.
        if (setup.resets)
            setup.numeric.addListener (this);
        else
            setup.numeric.setOutlined (true); // drawn over the top of its bar, in the bar's colours

        addAndMakeVisible (setup.numeric);
    }

    // The help button's toggle is the showTooltip setting itself, so toggling it edits that
    // mirror.
    help.getButton().getToggleStateValue().referTo (getMirror (&P::showTooltip));
    help.getHelpOnColourValue().referTo (getMirror (&P::helpOnColour));
    help.getHelpOffColourValue().referTo (getMirror (&P::helpOffColour));
    addAndMakeVisible (help);
    historySection = std::make_unique<HistorySection> (*this, processor);

    for (auto* label : { &truePeakCaptionLabel, &truePeakValueLabel })
    {
        label->setColour (juce::Label::textColourId, ViewColours::lightGrey);
        label->setJustificationType (juce::Justification::right);
        addAndMakeVisible (label);
    }

    // Reset and pause lie over the section's top in the narrow layout.
    adjustment = std::make_unique<AdjustmentController> (processor, buttonsInAdjustmentSection,
                                                         getMirror (&P::showSyncInMainWindow), getMirror (ReadOut::syncGroup),
                                                         getMirror (ReadOut::adjustmentTarget));
    addAndMakeVisible (adjustment->getComponent());

    resetButton.setColour (juce::TextButton::buttonColourId, darkRed);
    resetButton.addListener (this);
    addAndMakeVisible (resetButton);

    // Set without notification, so building the button does not reach buttonClicked or touch the
    // pause parameter.
    pauseButton.setClickingTogglesState (true);
    pauseButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    pauseButton.setColour (juce::TextButton::textColourOffId, colourOf (getMirror (&P::pauseColour)));
    pauseButton.setColour (juce::TextButton::buttonOnColourId, colourOf (getMirror (&P::pauseColour)));
    pauseButton.setColour (juce::TextButton::textColourOnId, colourOf (getMirror (&P::backgroundColour)));
    pauseButton.setToggleState (pauseState, juce::dontSendNotification);
    pauseButton.addListener (this);
    addAndMakeVisible (pauseButton);

    // Shows or hides the views from the current settings before the first layout.
    updateVisibility();
}

// helpLabels owns the label. The width is the widest line plus the 5 px border on both sides plus
// 10 px. The height is the border plus one font height per line. For example, 3 lines at font
// height 15 with the widest line at 200 px give 220 × 55.
juce::Label* GuiContainer::createHelpLabel (const juce::String& text)
{
    auto* label = helpLabels.add (new juce::Label ({}, text));
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::textColourId, juce::Colours::white);
    label->setMinimumHorizontalScale (1.0f);
    label->setJustificationType (juce::Justification::centredLeft);
    label->setBorderSize (juce::BorderSize<int> (5));

    const auto font = label->getFont();
    const auto lines = juce::StringArray::fromLines (text);
    int widest = 0;

    for (const auto& line : lines)
        widest = juce::jmax (widest, font.getStringWidth (line));

    label->setSize (widest + 5 + 5 + 10, 5 + 5 + (int) (font.getHeight() * (float) lines.size()));
    return label;
}

// Pairs each view with a help label. The adjustment section registers its own texts through the
// same label factory, so its labels are also owned here.
void GuiContainer::registerHelpTexts()
{
    const auto add = [this] (juce::Component* component, const juce::String& text)
    {
        help.addHelpLabel (component, createHelpLabel (text));
    };

    add (&help, "Displays a description of the item below\nthe mouse cursor.\n\nCan be turned on and off with a single\nclick on the 'help' button.");
    add (&resetButton, "Reset button\n\nStarts a new loudness measurement.\n\nA golden 'reset' text indicates that this Dorvik\nbelongs to a sync group. Pushing reset will also\nreset all other Dorviks in the same sync group.\nThe sync group can be set at the bottom right or in\nthe settings.");
    add (&pauseButton, "Pause button\n\nToggles between pause and continuing of the\nloudness measurement.");
    add (loudnessScale.get(), "Loudness caption\n\nClick and drag vertically to move the visible\nloudness range up and down. The graphs and bars\nwill move accordingly.\n\nClick and drag horizontally to zoom in or out\non the loudness scale.");
    add (perChannelBars.get(), momentaryText);
    add (&momentaryNumber, juce::String (momentaryText) + resetLine);
    add (shortTermBar.get(), shortTermText);
    add (&shortTermNumber, juce::String (shortTermText) + resetLine);
    add (rangeBar.get(), rangeText);
    add (&rangeNumber, juce::String (rangeText) + resetLine);
    add (integratedBar.get(), integratedText);
    add (&integratedNumber, juce::String (integratedText) + resetLine);
    add (&truePeakCaptionLabel, truePeakText);
    add (&truePeakValueLabel, truePeakText);
    add (&maximumShortTermNumber, "Maximum short-term loudness\n\nMeasured since the last reset.\nThis is an important value for short measurement\nperiods (<2min) according to EBU R 128 s1.");
    add (&maximumMomentaryNumber, "Maximum momentary loudness\n\nMeasured since the last reset.");
    adjustment->registerHelpTexts (help, [this] (const juce::String& text) { return createHelpLabel (text); });
}

//==============================================================================
LoudnessNumeric& GuiContainer::getNumeric (const juce::String& caption)
{
    for (auto* numeric : { &momentaryNumber, &shortTermNumber, &rangeNumber, &integratedNumber,
                           &maximumMomentaryNumber, &maximumShortTermNumber })
        if (numeric->getName() == caption)
            return *numeric;

    jassertfalse;
    return momentaryNumber;
}

// Maps a fixed name to its child. An unknown name asserts and returns the container itself.
juce::Component& GuiContainer::getChild (const juce::String& name)
{
    if (name == "mainGrid") return *mainGrid;
    if (name == "loudnessScale") return *loudnessScale;
    if (name == "barGrid") return *barGrid;
    if (name == "barGridStrip") return *barGridStrip;
    if (name == "perChannelBars") return *perChannelBars;
    if (name == "momentaryBar") return *momentaryBar;
    if (name == "shortTermBar") return *shortTermBar;
    if (name == "rangeBar") return *rangeBar;
    if (name == "integratedBar") return *integratedBar;
    if (name == "truePeakCaption") return truePeakCaptionLabel;
    if (name == "truePeakValue") return truePeakValueLabel;
    if (name == "reset") return resetButton;
    if (name == "pause") return pauseButton;
    if (name == "help") return help;
    if (name == "adjustment") return adjustment->getComponent();

    jassertfalse;
    return *this;
}

// A maximum number needs both its own switch and its bar's switch. The true peak labels need both
// showTruePeak and measureTruePeak.
void GuiContainer::updateVisibility()
{
    const auto on = [this] (bool InstanceSettings::* setting) { return (bool) getMirror (setting).getValue(); };
    const bool momentaryShown = on (&P::showMomentaryLoudnessBar);
    const bool shortTermShown = on (&P::showShortTermLoudnessBar);

    momentaryBar->setVisible (momentaryShown);
    perChannelBars->setVisible (momentaryShown);
    momentaryNumber.setVisible (momentaryShown);
    maximumMomentaryNumber.setVisible (momentaryShown && on (&P::showMaximumMomentaryLoudness));
    shortTermBar->setVisible (shortTermShown);
    shortTermNumber.setVisible (shortTermShown);
    maximumShortTermNumber.setVisible (shortTermShown && on (&P::showMaximumShortTermLoudness));
    rangeBar->setVisible (on (&P::showLoudnessRangeBar));
    rangeNumber.setVisible (on (&P::showLoudnessRangeBar));
    integratedBar->setVisible (on (&P::showIntegratedLoudnessBar));
    integratedNumber.setVisible (on (&P::showIntegratedLoudnessBar));

    const bool truePeakShown = on (&P::showTruePeak) && on (&P::measureTruePeak);
    truePeakCaptionLabel.setVisible (truePeakShown);
    truePeakValueLabel.setVisible (truePeakShown);
}

//==============================================================================
void GuiContainer::paint (juce::Graphics& g)
{
    g.fillAll (colourOf (getMirror (&P::backgroundColour)));
}

void GuiContainer::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int y = 0;
    // The bottom 30 px are kept out of the meter area, and the value never goes below zero.
    const int usableHeight = juce::jmax (0, h - 30);

    // The adjustment section at the right; its children come with it.
    int sectionWidth = -(int) getMirror (&P::adjustmentSectionWidth).getValue();

    // The setting holds the width negated, so a stored -90 gives 90. Below 20 px the section
    // collapses to zero width at the right edge; otherwise it is capped to the window width.
    if (sectionWidth < 20)
    {
        sectionWidth = 0;
        adjustmentSectionBounds = { w, y, 0, usableHeight };
    }
    else
    {
        sectionWidth = juce::jmin (sectionWidth, w);
        adjustmentSectionBounds = { w - sectionWidth, y, sectionWidth, usableHeight };
    }

    // Narrow: reset and pause move into the top of the section.
    if (sectionWidth > 0 && w <= 237 + sectionWidth)
    {
        // Positions scale with the section's width relative to 90 px. At 90 px, reset sits 12 px
        // into the section and 5 px down at 73 × 25. At 135 px (s = 1.5) it becomes 18, 7, 109 ×
        // 37, with pause 7 px below it.
        const double s = sectionWidth / 90.0;
        const juce::Rectangle<int> reset (adjustmentSectionBounds.getX() + (int) (12 * s), y + (int) (5 * s),
                                          (int) (73 * s), (int) (25 * s));
        resetButton.setBounds (reset);
        pauseButton.setBounds (reset.getX(), reset.getBottom() + (int) (5 * s), reset.getWidth(), reset.getHeight());
        buttonsInAdjustmentSection = true;
        // In the narrow layout there is no room for the help button, so it is hidden.
        help.setVisible (false);
    }
    else
    {
        resetButton.setBounds (12, y + 12, 50, 25);
        pauseButton.setBounds (resetButton.getRight() + 6, resetButton.getY(), 50, 25);
        buttonsInAdjustmentSection = false;
        help.setVisible (true);
    }

    // Help keeps its place 58 px above the bottom even when hidden, because the number area's
    // height is measured from it.
    help.setBounds (18, h - 58, 50, 25);
    adjustment->getComponent().setBounds (adjustmentSectionBounds);

    // Views that are given a negative size by an odd setting get none.
    const int barWidth = juce::jmax (0, -(int) getMirror (&P::loudnessBarWidth).getValue());
    const int channels = juce::jmax (0, numberOfChannels);
    // Each channel gets the same whole number of pixels, at least 1, rounded to the nearest. For
    // example, barWidth 50 with 3 channels gives floor(16.67 + 0.5) = 17 px per channel, 51 px in
    // total. With no channels the plain bar width is used.
    const int momentaryWidth = channels > 0 ? juce::jmax (1, (int) std::floor ((double) barWidth / channels + 0.5)) * channels
                                            : barWidth;
    const int numberHeight = (int) (barWidth * 0.9);
    const int gap = juce::jmin (10, barWidth / 5);
    const int bottom = y + usableHeight;
    // The number area is at least 1.2 number heights and reaches 11 px below the top of help. With
    // h = 400 and barWidth 50, that is max(54, 370 - 342 + 11) = 54, so numbersTop = 316 and
    // barsEnd = 370 - 64 = 306.
    numericAreaHeight = juce::jmax ((int) (numberHeight * 1.2), bottom - help.getY() + 11);
    const int numbersTop = bottom - numericAreaHeight;
    const int barsEnd = bottom - (int) (numericAreaHeight * 1.2);
    const int barHeight = juce::jmax (0, barsEnd - topMargin - y);

    const auto on = [this] (bool InstanceSettings::* setting) { return (bool) getMirror (setting).getValue(); };
    const bool anyGraph = on (&P::showIntegratedLoudnessHistory) || on (&P::showLoudnessRangeHistory)
                          || on (&P::showShortTermLoudnessHistory) || on (&P::showMomentaryLoudnessHistory);
    const bool anyBar = on (&P::showMomentaryLoudnessBar) || on (&P::showShortTermLoudnessBar)
                        || on (&P::showLoudnessRangeBar) || on (&P::showIntegratedLoudnessBar);
    // The scale is shown when anything it measures is shown, whether a history graph or a bar.
    loudnessScale->setVisible (anyGraph || anyBar);

    // Bars are placed right to left from the section's left edge: momentary first and outermost
    // right, then short-term, range and integrated. A hidden bar takes no room.
    int x = w - sectionWidth;
    const auto place = [&] (bool InstanceSettings::* shown, int width, std::initializer_list<juce::Component*> bars,
                            LoudnessNumeric& number, LoudnessNumeric* maximum)
    {
        if (! on (shown))
            return;

        x -= gap + width;

        for (auto* bar : bars)
            bar->setBounds (x, y + 10, width, barHeight);

        number.setBounds (x, numbersTop, width, numberHeight);

        if (maximum != nullptr)
            maximum->setBounds (x, y + 10, width, numberHeight);
    };

    place (&P::showMomentaryLoudnessBar, momentaryWidth, { perChannelBars.get(), momentaryBar.get() }, momentaryNumber,
           &maximumMomentaryNumber);
    place (&P::showShortTermLoudnessBar, barWidth, { shortTermBar.get() }, shortTermNumber, &maximumShortTermNumber);
    place (&P::showLoudnessRangeBar, barWidth, { rangeBar.get() }, rangeNumber, nullptr);
    place (&P::showIntegratedLoudnessBar, barWidth, { integratedBar.get() }, integratedNumber, nullptr);

    // The strip covers the last gap plus 5 px left of the section. The bar grid spans from one gap
    // left of the leftmost bar up to the strip.
    barGridStrip->setBounds (w - sectionWidth - gap, y + 10, gap + 5, barHeight);
    barGrid->setBounds (x - gap, y + 10, juce::jmax (0, barGridStrip->getX() - (x - gap)), barHeight);

    // A 35 px scale sits left of the bar grid and reaches 32 px below the bars' end.
    if (loudnessScale->isVisible())
        loudnessScale->setBounds (barGrid->getX() - 35, y, 35, barsEnd - y + 32);

    // The history graphs end where the scale starts, or at the bar grid when the scale is hidden.
    const int graphRight = loudnessScale->isVisible() ? loudnessScale->getX() : barGrid->getX();
    mainGrid->setBounds (0, y + 10, juce::jmax (0, graphRight), barHeight);

    // True peak, right-aligned above the maximum numbers.
    const int fontHeight = juce::jmax (15, numberHeight / 2);
    const juce::Font font ((float) fontHeight);
    truePeakCaptionLabel.setFont (font);
    truePeakValueLabel.setFont (font);
    // Both labels get 1.2 times the caption's text width.
    const int textWidth = (int) (1.2 * font.getStringWidth (truePeakCaptionLabel.getText()));
    // Anchored to the left edge of the visible maximum short-term number, else the maximum
    // momentary one, else the section edge.
    const int right = maximumShortTermNumber.isVisible()    ? maximumShortTermNumber.getX()
                      : maximumMomentaryNumber.isVisible() ? maximumMomentaryNumber.getX()
                                                           : w - sectionWidth;
    // With textWidth 100 and right 400, the labels start at 400 - 110 = 290.
    int truePeakX = (int) (right - 1.1 * textWidth);

    // Where the bars left of the maximum numbers are too narrow for it, it
    // moves left of the scale instead of covering the scale's labels.
    if (loudnessScale->isVisible() && truePeakX < loudnessScale->getRight())
        truePeakX = loudnessScale->getX() - textWidth;

    // The value label sits directly under the caption, at the same x and width.
    truePeakCaptionLabel.setBounds (truePeakX, y + 10, textWidth, fontHeight);
    truePeakValueLabel.setBounds (truePeakCaptionLabel.getX(), truePeakCaptionLabel.getBottom(), textWidth, fontHeight);

    // The history area spans the left part, from 10 px below the top to the bottom of the usable
    // height.
    historyGroupBounds = { 0, y + 10, juce::jmax (0, graphRight), usableHeight - 10 };
    if (historySection != nullptr)
        historySection->setLayout (fontHeight, barHeight, graphRight, barsEnd, y + 10, historyGroupBounds);

    if (settingsAndDialogs != nullptr)
        settingsAndDialogs->layout();
}

//==============================================================================
juce::String GuiContainer::colourByInterval (double value, double target, double upperTolerance,
                                             double lowerTolerance, const juce::String& lowColour,
                                             const juce::String& lowerToleranceColour,
                                             const juce::String& upperToleranceColour, const juce::String& overColour)
{
    if (value < target + lowerTolerance)
        return lowColour;

    if (value < target)
        return lowerToleranceColour;

    if (value < target + upperTolerance)
        return upperToleranceColour;

    return overColour;
}

void GuiContainer::updateNumberColours()
{
    // Picks a text colour for a value from an interval's settings, with both tolerances divided by
    // toleranceDivisor.
    const auto choose = [this] (const IntervalSettings& interval, double value, double toleranceDivisor)
    {
        const auto number = [this] (double InstanceSettings::* setting) { return (double) getMirror (setting).getValue(); };
        const auto text = [this] (juce::String InstanceSettings::* setting) { return getMirror (setting).toString(); };

        return colourByInterval (value, number (interval.target), number (interval.upperTolerance) / toleranceDivisor,
                                 number (interval.lowerTolerance) / toleranceDivisor, text (interval.lowTextColour),
                                 text (interval.lowerToleranceTextColour), text (interval.upperToleranceTextColour),
                                 text (interval.overTextColour));
    };

    // The numbers change colour at a tenth of the tolerance; the maximum at
    // the whole of it, like the bars.
    shortTermTextColour = choose (shortTermInterval, shortTerm.getValue(), 10.0);
    // The number colours at 747–749 are stored in the members that createChildren bound the
    // numbers' colour Values to. For example, with tolerance 1 the short-term number changes
    // colour 0.1 from the target.
    maximumShortTermTextColour = choose (shortTermInterval, maximumShortTerm.getValue(), 1.0);
    integratedTextColour = choose (integratedInterval, integrated.getValue(), 10.0);
}

void GuiContainer::updateTruePeakColours()
{
    // The processor's maximum true peak is compared with the effective tolerance: above it, the
    // over colour is used.
    const auto peak = (double) processor.getMaximumTruePeak (true);
    const auto colour = peak > processor.effectiveTruePeakTolerance ? colourOf (getMirror (&P::truePeakOverColour))
                                                                    : colourOf (getMirror (&P::truePeakColour));
    // The labels lie over the tops of the bars, which can have their colour
    // exactly when the peak matters: a translucent backing keeps them legible.
    const auto backing = colourOf (getMirror (&P::backgroundColour)).withAlpha (0.7f);

    for (auto* label : { &truePeakCaptionLabel, &truePeakValueLabel })
    {
        label->setColour (juce::Label::textColourId, colour);
        label->setColour (juce::Label::backgroundColourId, backing);
    }
}

void GuiContainer::updateResetColours()
{
    // The syncGroup read-out is -1 only for parameter index 0, so any other index counts as
    // synced.
    const bool synced = (int) getMirror (ReadOut::syncGroup).getValue() != -1;
    resetButton.setColour (juce::TextButton::textColourOffId, synced ? ViewColours::synced : ViewColours::lightGrey);
    adjustment->updateSyncColours (synced);
}

//==============================================================================
void GuiContainer::timerCallback()
{
    // A host may set the state from another thread meanwhile.
    const juce::ScopedLock lock (processor.getStateLock());
    // All polling and updating happens inside refresh, so the lock is held for the whole tick.
    refresh();
}

void GuiContainer::refresh()
{
    // The momentary bar's width depends on the channel count, so a change in channels needs a new
    // layout.
    if (const int channels = processor.getTotalNumInputChannels(); channels != numberOfChannels)
    {
        numberOfChannels = channels;
        resized();
    }

    historySection->tick();

    // Set without notification, so a pause coming from the host does not echo back through
    // buttonClicked.
    if (const bool pause = processor.pauseParameter->get(); pause != pauseState)
    {
        pauseState = pause;
        pauseButton.setToggleState (pause, juce::dontSendNotification);
    }

    adjustment->refresh();

    // Every mirror is polled. A changed read is stored as cached before it goes into the Value, so
    // valueChanged then finds value equal to cached and only reacts, without writing back or
    // notifying the host.
    for (auto& mirror : mirrors)
    {
        const auto current = mirror->read();

        if (current != mirror->cached)
        {
            mirror->cached = current;
            mirror->value = current;

            // A state load can change any setting, so the whole view is repainted.
            if (mirror->is (ReadOut::stateLoadToggle))
                repaint();
            else if (mirror->is (ReadOut::effectiveTruePeakTolerance))
                updateTruePeakColours();
        }
    }

    settingsAndDialogs->refresh();

    // These Values are the ones the bars and numbers refer to, so assigning them updates the
    // meters.
    momentary = (double) processor.getMomentaryLoudness();
    maximumMomentary = (double) processor.getMaximumMomentaryLoudness (true);
    perChannelBars->setLevels (processor.getMomentaryLoudnessForIndividualChannels());
    shortTerm = (double) processor.getShortTermLoudness();
    maximumShortTerm = (double) processor.getMaximumShortTermLoudness (true);
    range = (double) processor.getLoudnessRange();
    rangeLow = (double) processor.getLoudnessRangeStart();
    rangeHigh = (double) processor.getLoudnessRangeEnd();
    integrated = (double) processor.getIntegratedLoudness (true);
    updateNumberColours();

    // The loudness range is not stable in the first minute: it blinks.
    const auto duration = (double) processor.getMeasurementDuration();
    // The number blinks only in the first 60 s of an unpaused measurement, and only when
    // loudnessRangeBlinks is set. In each 1.8 s cycle it shows for 1.2 s and hides for 0.6 s. At
    // 13.5 s, fmod gives 0.9 and the number shows; at 14.0 s, fmod gives 1.4 and it is hidden.
    const bool blinking = loudnessRangeBlinks && duration < 60.0 && ! processor.pauseParameter->get();
    rangeNumber.setAlpha (! blinking || std::fmod (duration, 1.8) < 1.2 ? 1.0f : 0.0f);

    // The label is rewritten only when the peak changes. Below -300 a fixed text replaces the
    // number; otherwise two decimals are shown, so -1.234 becomes "-1.23 dB".
    if (const auto peak = (double) processor.getMaximumTruePeak (true); peak != lastShownTruePeak)
    {
        lastShownTruePeak = peak;
        truePeakValueLabel.setText (peak < -300.0 ? juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e dB"))
                                                  : juce::String (peak, 2) + " dB",
                                    juce::dontSendNotification);
        updateTruePeakColours();
    }
}

// Finds the mirror whose source is the changed Value. A Value that belongs to no mirror is
// ignored.
void GuiContainer::valueChanged (juce::Value& value)
{
    for (auto& mirror : mirrors)
    {
        if (! value.refersToSameSourceAs (mirror->value))
            continue;

        // An edit in a view goes into the processor; a change that came from
        // the processor (a preset, a host state) only needs the reaction.
        if (mirror->value.getValue() != mirror->cached)
        {
            // Caching before writing makes the next refresh read the new value as unchanged, as
            // long as the processor stored it as given.
            mirror->cached = mirror->value.getValue();

            // A mirror without a writer (a request, a read-out) changes
            // nothing the host saves.
            if (mirror->write)
            {
                {
                    // A host may load a state on its own thread meanwhile.
                    const juce::ScopedLock lock (processor.getStateLock());
                    mirror->write (mirror->cached);
                }

                processor.notifyHostOfStateChange();
            }
        }

        // Reacts whether the change came from a view or from refresh, and stops at the first
        // matching mirror.
        reactToMirror (*mirror);
        return;
    }
}

// Only the first matching branch runs, so a mirror gets at most one kind of reaction.
void GuiContainer::reactToMirror (const Mirror& mirror)
{
    const auto isOneOf = [&mirror] (std::initializer_list<SettingsTable::Entry::Member> settings)
    {
        return std::any_of (settings.begin(), settings.end(), [&mirror] (const auto& setting) { return mirror.is (setting); });
    };

    // The switches that show or hide a view, and the widths the layout
    // depends on.
    if (isOneOf ({ &P::showIntegratedLoudnessHistory, &P::showLoudnessRangeHistory, &P::showShortTermLoudnessHistory,
                   &P::showMomentaryLoudnessHistory, &P::showIntegratedLoudnessBar, &P::showLoudnessRangeBar,
                   &P::showShortTermLoudnessBar, &P::showMomentaryLoudnessBar, &P::showTruePeak,
                   &P::showMaximumShortTermLoudness, &P::showMaximumMomentaryLoudness, &P::showSyncInMainWindow,
                   &P::showFloatingSettingsWindow, &P::showMousePositionInfo, &P::showTooltip, &P::measureTruePeak,
                   &P::loudnessBarWidth, &P::adjustmentSectionWidth }))
    {
        // Visibility comes first, because resized reads it to place the scale and the true peak
        // labels.
        updateVisibility();
        resized();
    }
    else if (isOneOf ({ &P::truePeakTolerance, &P::truePeakColour, &P::truePeakOverColour }))
    {
        updateTruePeakColours();
    }
    else if (mirror.is (&P::pauseColour))
    {
        pauseButton.setColour (juce::TextButton::textColourOffId, colourOf (getMirror (&P::pauseColour)));
        pauseButton.setColour (juce::TextButton::buttonOnColourId, colourOf (getMirror (&P::pauseColour)));
    }
    else if (mirror.is (&P::backgroundColour))
    {
        pauseButton.setColour (juce::TextButton::textColourOnId, colourOf (getMirror (&P::backgroundColour)));
        updateTruePeakColours();
        repaint();
    }
    else if (mirror.is (ReadOut::syncGroup))
    {
        updateResetColours();
    }
    else if (mirror.is (ReadOut::copyrightNoticeRequested) && (bool) mirror.value.getValue())
    {
        settingsAndDialogs->getMessageDialog().showMessage (
            "Copyright notice",
            "AAX is a trademark of Avid Technology.\nASIO is a trademark and software of Steinberg Media Technologies GmbH.\n"
            "Audio Units is a trademark of Apple Inc.\nVST is a trademark of Steinberg Media Technologies GmbH.",
            true);
        // Sets the request back to false so that a later request is a change again and shows the
        // notice again.
        getMirror (ReadOut::copyrightNoticeRequested) = false;
    }
}

void GuiContainer::buttonClicked (juce::Button* button)
{
    if (button == &resetButton || button == &momentaryNumber || button == &shortTermNumber
        || button == &rangeNumber || button == &integratedNumber)
    {
        // Clicks on the reset button and on every resetting number all end in one bump of the
        // reset parameter.
        processor.bumpResetParameter();
    }
    else if (button == &pauseButton)
    {
        // The toggle has already flipped. The parameter is set inside a gesture and pauseState is
        // updated, so refresh does not set the toggle again.
        setParameterInGesture (processor.pauseParameter, pauseButton.getToggleState());
        pauseState = pauseButton.getToggleState();
    }
}
