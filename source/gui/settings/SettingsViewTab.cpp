/*
 * Builds the View tab. It starts with the bar size, visible range and adjustment-section sliders.
 * Below them come four groups: history, bars, integrated loudness and short-term loudness. Then
 * come the relative scale field, the global interface size field and the padlock. The constructor
 * runs its steps in a fixed order: make the controls, bind them to the mirrors, colour them,
 * register help texts, then set the initial enablement. valueChanged routes four kinds of change:
 * show-button colours, true peak enablement, maximum toggle enablement and the padlock. It also
 * handles the short-term upper tolerance and target, which are bound by copying. Only user edits
 * of those two fields are coupled through ShortTermTargetInterval.
 */
#include "SettingsViewTab.h"

#include "../../processor/state/HistoryTimeRanges.h"
#include "../../processor/state/ShortTermTargetInterval.h"
#include "../shared/ViewMirrors.h"
#include "../../processor/DorvikAudioProcessor.h"

#include <cmath>

namespace
{
    const juce::Colour lightGrey { 0xffd3d3d3 };
    const juce::Colour darkBlue { 0xff000371 };

    // Every four-element table here uses the order I, LRA, S, M. So index 2 is always short-term
    // and index 3 always momentary, which the maximum toggles rely on.
    const char* const measureNames[] = { "I", "LRA", "S", "M" };
    using P = InstanceSettings;
    bool P::* const historySettings[] = { &P::showIntegratedLoudnessHistory, &P::showLoudnessRangeHistory,
                                          &P::showShortTermLoudnessHistory, &P::showMomentaryLoudnessHistory };
    bool P::* const barSettings[] = { &P::showIntegratedLoudnessBar, &P::showLoudnessRangeBar, &P::showShortTermLoudnessBar,
                                      &P::showMomentaryLoudnessBar };
    // Colours are stored as strings and parsed with juce::Colour::fromString in colourShowButtons.
    juce::String P::* const colourSettings[] = { &P::integratedLoudnessLowColour, &P::loudnessRangeColour,
                                                 &P::shortTermLoudnessLowColour, &P::momentaryLoudnessColour };
    const char* const historyHelp[] = {
        "Shows or hides the integrated loudness in the history graph.",
        "Shows or hides the loudness range in the history graph.",
        "Shows or hides the short-term loudness in the history graph.",
        "Shows or hides the momentary loudness in the history graph.",
    };
    const char* const barHelp[] = {
        "Shows or hides the integrated loudness bar\nand the numeric display below.",
        "Shows or hides the loudness range bar\nand the numeric display below.",
        "Shows or hides the short-term loudness bar\nand the numeric display below.",
        "Shows or hides the momentary loudness bar\nand the numeric display below.",
    };

    // The upper tolerance, target and lower tolerance rows of a loudness group.
    struct ToleranceRow
    {
        const char* label;
        double P::* integrated;
        double P::* shortTerm;
        double minimum, maximum;
        const char* prefix;
        const char* suffix;
        // When set, the field is put into forced-negative mode through setForceNegative.
        bool negative;
    };

    // Row order is upper tolerance, target, lower tolerance. Short-term rows 0 and 1 are bound
    // differently from row 2 in bindControls.
    const ToleranceRow toleranceRows[] = {
        { "Upper tolerance", &P::integratedUpperTolerance, &P::shortTermUpperTolerance, 0.0, 20.0, "+", " LU", false },
        { "Target loudness", &P::integratedTarget, &P::shortTermTarget, -60.0, 0.0, "", " LUFS", true },
        { "Lower tolerance", &P::integratedLowerTolerance, &P::shortTermLowerTolerance, -20.0, 0.0, "", " LU", true },
    };

    const char* const integratedHelp[] = {
        "Upper tolerance for the integrated loudness.\n\nWith the upper and the lower tolerance a target\ninterval can be specified to visually highlight\nthe area around the integrated loudness target.\nParticularly useful in live applications.",
        "Integrated loudness target.\n\nSets the integrated loudness target.\n\nCan also be set on the top right above the adjustment gain slider.",
        "Lower tolerance for the integrated loudness.\n\nWith the upper and the lower tolerance a target\ninterval can be specified to visually highlight\nthe area around the integrated loudness target.\nParticularly useful in live applications.",
    };
    const char* const shortTermHelp[] = {
        "Upper tolerance for the short-term loudness.\n\nWith the upper and the lower tolerance a target\ninterval can be specified to visually highlight\nthe area around the short-term loudness target.\nParticularly useful in live applications.",
        "Short-term loudness target.\n\nSets the short-term loudness target.",
        "Lower tolerance for the short-term loudness.\n\nWith the upper and the lower tolerance a target\ninterval can be specified to visually highlight\nthe area around the short-term loudness target.\nParticularly useful in live applications.",
    };

    // Values used for an empty entry, one per tolerance row in both groups: +1 LU upper, -16 LUFS
    // target, -1 LU lower.
    const double emptyEntries[] = { 1.0, -16.0, -1.0 };

    // Applies one row's range, empty-entry value, prefix, suffix and negative mode to a field.
    void configure (TextSlider& field, double minimum, double maximum, double empty, const juce::String& prefix,
                    const juce::String& suffix, bool negative)
    {
        field.setRange (minimum, maximum);
        field.setValueForEmptyEntry (empty);
        field.setPrefix (prefix);
        field.setSuffix (suffix);
        field.setForceNegative (negative);
    }
}

//==============================================================================
Settings::ViewTab::ViewTab (ViewMirrors& m) : helpTexts (m), mirrors (m)
{
    // Order matters. bindControls needs the controls created first, and setColours reads
    // showButtonColours, which bindControls binds.
    createControls();
    bindControls();
    setColours();
    registerHelpTexts();

    // The listeners only react to later changes, so the starting enablement is computed once here.
    updateMaximumEnablement();
    updateTruePeakEnablement();
    setSize (354, 745);
}

Settings::ViewTab::~ViewTab()
{
    // Removes this listener from every Value that bindControls listens to.
    for (auto& colour : showButtonColours)
        colour.removeListener (this);

    for (auto* value : { &measureTruePeak, &shortTermUpperTolerance, &shortTermTarget, &lockValue,
                         &shortTermFields[0].field.getValueObject(), &shortTermFields[1].field.getValueObject(),
                         &barButtons[2]->getToggleStateValue(), &barButtons[3]->getToggleStateValue() })
        value->removeListener (this);
}

void Settings::ViewTab::createControls()
{
    barSizeSlider.setRange (-600.0, -5.0, 1.0);
    // Puts -200 at the middle of the track, which gives the part from -600 to -200 half the
    // travel.
    barSizeSlider.setSkewFactorFromMidPoint (-200.0);
    barSizeSlider.setScrollWheelEnabled (false);

    rangeSlider.setRange (-200.0, 200.0, 1.0);
    // Shows a value popup while dragging and on hover, attached to this tab, and hides it after
    // 2000 ms.
    rangeSlider.setPopupDisplayEnabled (true, true, this, 2000);
    rangeSlider.setTextValueSuffix (" LUFS");

    adjustmentSectionSlider.setRange (-160.0, -19.0, 1.0);
    adjustmentSectionSlider.setScrollWheelEnabled (false);

    for (auto* component : std::initializer_list<juce::Component*> { &barSizeIconLeft, &barSizeSlider, &barSizeIconRight,
                                                                     &rangeIcon, &rangeSlider, &sectionIconLeft,
                                                                     &adjustmentSectionSlider, &sectionIconRight })
        addAndMakeVisible (component);

    // The show buttons toggle on click and never take keyboard focus. Each is captioned from
    // measureNames.
    const auto makeShowButton = [] (juce::OwnedArray<juce::TextButton>& buttons, juce::Component& group, int index)
    {
        auto* button = buttons.add (new juce::TextButton (measureNames[index]));
        button->setClickingTogglesState (true);
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        group.addAndMakeVisible (button);
    };

    addAndMakeVisible (historyGroup);

    for (int i = 0; i < 4; ++i)
        makeShowButton (historyButtons, historyGroup, i);

    // Each span's length in seconds is its item id, so the bound Value holds seconds directly.
    // This only works if no span is 0 seconds long, since 0 is not a valid id.
    for (const auto& span : HistoryTimeRanges::spans)
        timeRangeBox.addItem (span.text, span.seconds);

    // Ids 1 to 3 are the values timeCaptionMode takes through the selected-id binding.
    timeCaptionBox.addItem ("measurement duration", 1);
    timeCaptionBox.addItem ("time from host: bars, beats, ticks", 2);
    timeCaptionBox.addItem ("time from host: seconds", 3);

    for (auto* component : std::initializer_list<juce::Component*> { &timeRangeIcon, &timeRangeBox, &clockIcon, &timeCaptionBox })
        historyGroup.addAndMakeVisible (component);

    addAndMakeVisible (barsGroup);

    for (int i = 0; i < 4; ++i)
        makeShowButton (barButtons, barsGroup, i);

    // Stores the setting and its SettingsTable key in the pair. getField looks fields up by that
    // key.
    const auto addPair = [] (juce::Component& parent, LabelledField& pair, const juce::String& text, const SettingsTable::Entry::Member& setting)
    {
        pair.label.setText (text, juce::dontSendNotification);
        pair.label.setJustificationType (juce::Justification::centredRight);
        pair.setting = setting;
        pair.key = SettingsTable::of (setting).key;
        parent.addAndMakeVisible (pair.label);
        parent.addAndMakeVisible (pair.field);
    };

    for (auto* toggle : { &truePeakToggle, &maximumShortTermToggle, &maximumMomentaryToggle })
    {
        toggle->setWantsKeyboardFocus (false);
        toggle->setMouseClickGrabsKeyboardFocus (false);
    }

    barsGroup.addAndMakeVisible (truePeakToggle);
    addPair (barsGroup, truePeakTolerance, "True Peak tolerance", &P::truePeakTolerance);
    // Ranges from -5 to 0 dB(TP). An empty entry gives 0, which is shown as "auto".
    configure (truePeakTolerance.field, -5.0, 0.0, 0.0, {}, " dB(TP)", true);
    truePeakTolerance.field.setTextForValue (0.0, "auto");
    barsGroup.addAndMakeVisible (maximumShortTermToggle);
    barsGroup.addAndMakeVisible (maximumMomentaryToggle);

    addAndMakeVisible (integratedGroup);
    addAndMakeVisible (shortTermGroup);

    for (int row = 0; row < 3; ++row)
    {
        const auto& setup = toleranceRows[row];
        addPair (integratedGroup, integratedFields[row], setup.label, setup.integrated);
        addPair (shortTermGroup, shortTermFields[row], setup.label, setup.shortTerm);

        // The integrated and short-term fields of a row share the same range, affixes and empty
        // value.
        for (auto* field : { &integratedFields[row].field, &shortTermFields[row].field })
            configure (*field, setup.minimum, setup.maximum, emptyEntries[row], setup.prefix, setup.suffix, setup.negative);
    }

    // Placed on the tab itself rather than in a group, between the short-term group and the global
    // group.
    addPair (*this, relativeScale, "Relative scale: 0 LU =", &P::relativeScaleOffset);
    configure (relativeScale.field, -60.0, 0.0, 0.0, {}, " LUFS", true);
    relativeScale.field.setInterval (1.0);
    // Whole LUFS steps with no decimals.
    relativeScale.field.setNumberOfDecimals (0);

    addAndMakeVisible (globalGroup);
    addPair (globalGroup, interfaceSize, "Interface size", &P::interfaceSizeInPercent);
    // 50 to 400 percent in steps of 10. An empty entry restores 100.
    configure (interfaceSize.field, 50.0, 400.0, 100.0, {}, "%", false);
    interfaceSize.field.setInterval (10.0);
    interfaceSize.field.setNumberOfDecimals (0);

    addAndMakeVisible (lock);
}

void Settings::ViewTab::bindControls()
{
    barSizeSlider.getValueObject().referTo (mirrors.getMirror (&DorvikAudioProcessor::loudnessBarWidth));
    rangeSlider.getMinValueObject().referTo (mirrors.getMirror (&DorvikAudioProcessor::loudnessBarMinValue));
    rangeSlider.getMaxValueObject().referTo (mirrors.getMirror (&DorvikAudioProcessor::loudnessBarMaxValue));
    adjustmentSectionSlider.getValueObject().referTo (mirrors.getMirror (&DorvikAudioProcessor::adjustmentSectionWidth));
    timeRangeBox.getSelectedIdAsValue().referTo (mirrors.getMirror (&DorvikAudioProcessor::loudnessHistoryTimeRange));
    timeCaptionBox.getSelectedIdAsValue().referTo (mirrors.getMirror (&DorvikAudioProcessor::timeCaptionMode));

    // The maximum toggles follow their bars' buttons: listen before binding.
    barButtons[2]->getToggleStateValue().addListener (this);
    barButtons[3]->getToggleStateValue().addListener (this);

    for (int i = 0; i < 4; ++i)
    {
        // referTo notifies listeners when the source changes, so binding the bar buttons here
        // already runs updateMaximumEnablement.
        historyButtons[i]->getToggleStateValue().referTo (mirrors.getMirror (historySettings[i]));
        barButtons[i]->getToggleStateValue().referTo (mirrors.getMirror (barSettings[i]));
        showButtonColours[i].referTo (mirrors.getMirror (colourSettings[i]));
        // Listened after binding, so the first colouring comes from setColours, not from this
        // listener.
        showButtonColours[i].addListener (this);
    }

    truePeakToggle.getToggleStateValue().referTo (mirrors.getMirror (&DorvikAudioProcessor::showTruePeak));
    maximumShortTermToggle.getToggleStateValue().referTo (mirrors.getMirror (&DorvikAudioProcessor::showMaximumShortTermLoudness));
    maximumMomentaryToggle.getToggleStateValue().referTo (mirrors.getMirror (&DorvikAudioProcessor::showMaximumMomentaryLoudness));

    // Bound directly. The short-term upper tolerance and target fields (rows 0 and 1) are left out
    // on purpose and synced by copying below.
    for (auto* pair : { &truePeakTolerance, &integratedFields[0], &integratedFields[1], &integratedFields[2],
                        &shortTermFields[2], &relativeScale, &interfaceSize })
        pair->field.getValueObject().referTo (mirrors.getMirror (pair->setting));

    // The short-term upper tolerance and target fields keep Values of their
    // own: an edit in them is the user's, a change of the mirror is not
    // (a preset, a host state), and only the user's edits are coupled.
    shortTermUpperTolerance.referTo (mirrors.getMirror (&DorvikAudioProcessor::shortTermUpperTolerance));
    shortTermTarget.referTo (mirrors.getMirror (&DorvikAudioProcessor::shortTermTarget));
    // Initial copy from mirror to field. The field listeners are added only after this, so it
    // never counts as a user edit.
    shortTermFields[0].field.getValueObject() = shortTermUpperTolerance.getValue();
    shortTermFields[1].field.getValueObject() = shortTermTarget.getValue();

    measureTruePeak.referTo (mirrors.getMirror (&DorvikAudioProcessor::measureTruePeak));
    lockValue.referTo (mirrors.getMirror (&DorvikAudioProcessor::lockViewTab));
    // The padlock and lockValue share one mirror, so listening to lockValue covers clicks on the
    // padlock too.
    lock.getToggleStateValue().referTo (lockValue);

    for (auto* value : { &measureTruePeak, &shortTermUpperTolerance, &shortTermTarget, &lockValue,
                         &shortTermFields[0].field.getValueObject(), &shortTermFields[1].field.getValueObject() })
        value->addListener (this);
}

void Settings::ViewTab::setColours()
{
    for (auto* icon : { &barSizeIconLeft, &barSizeIconRight, &rangeIcon, &sectionIconLeft, &sectionIconRight, &timeRangeIcon,
                        &clockIcon })
        icon->setColour (juce::Colours::black);

    // The cast gives the braced list a single element type.
    for (juce::Slider* slider : { &barSizeSlider, (juce::Slider*) &rangeSlider, &adjustmentSectionSlider })
    {
        slider->setColour (juce::Slider::thumbColourId, lightGrey);
        slider->setColour (juce::Slider::trackColourId, juce::Colours::black);
    }

    for (auto* box : { &timeRangeBox, &timeCaptionBox })
        box->setColour (juce::ComboBox::backgroundColourId, lightGrey);

    for (auto* group : { &historyGroup, &barsGroup, &integratedGroup, &shortTermGroup })
    {
        group->setColour (juce::GroupComponent::outlineColourId, juce::Colours::black);
        group->setColour (juce::GroupComponent::textColourId, juce::Colours::black);
    }

    globalGroup.setColour (juce::GroupComponent::outlineColourId, darkBlue);
    globalGroup.setColour (juce::GroupComponent::textColourId, darkBlue);
    interfaceSize.label.setColour (juce::Label::textColourId, darkBlue);

    for (auto& buttons : { &historyButtons, &barButtons })
        for (auto* button : *buttons)
        {
            button->setColour (juce::TextButton::textColourOnId, juce::Colours::black);
            button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff383838));
            button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff9a9a9a));
        }

    colourShowButtons();
}

void Settings::ViewTab::colourShowButtons()
{
    for (int i = 0; i < 4; ++i)
    {
        // The same colour is used for the "on" state of both the history button and the bar button
        // of one measure.
        const auto colour = juce::Colour::fromString (showButtonColours[i].toString());
        historyButtons[i]->setColour (juce::TextButton::buttonOnColourId, colour);
        barButtons[i]->setColour (juce::TextButton::buttonOnColourId, colour);
    }
}

void Settings::ViewTab::registerHelpTexts()
{
    const auto add = [this] (std::initializer_list<juce::Component*> components, const juce::String& text)
    {
        helpTexts.add (components, text);
    };

    add ({ &barSizeSlider }, "Loudness bars size\n\nSets the size of the loudness bars as well\nas the size of the text below them.\n\nThe size of the entire interface can be\nchanged with the 'Interface size' at the\nend of this settings section.");
    add ({ &rangeSlider }, "Loudness range\n\nSpecifies the visible loudness range for the loudness bars\nas well as for the loudness history graph.\n\nCan also be changed by click and drag on the loudness\ncaption between the history graph and the bars.");
    add ({ &adjustmentSectionSlider }, "Adjustment section size\n\nSets the size of the loudness adjustment\nsection on the right side. If pulled all\nthe way to the right, the adjustment section\nwill be entirely hidden.");

    for (int i = 0; i < 4; ++i)
    {
        add ({ historyButtons[i] }, historyHelp[i]);
        add ({ barButtons[i] }, barHelp[i]);
    }

    add ({ &timeCaptionBox }, "Time caption\n\nSpecifies how the time will be displayed in the history graphs.");
    add ({ &timeRangeBox }, "Time range\n\nSets the visible time range of the history graph.\n\nCan also be changed by placing the mouse over the\nhistory graph and click and drag vertically with\nthe mouse or by using the mouse wheel.");
    add ({ &truePeakToggle }, "Displays the True Peak value.\n\nNeeds the true peak calculation to be enabled (in the Misc settings).");
    add ({ &truePeakTolerance.label, &truePeakTolerance.field }, "Maximum true peak tolerance.\n\nSets the threshold at which the colour of the true peak value\nwill change. The maximum true peak tolerance is given in most\nloudness specifications.\n\nIf 'auto' is selected, the tolerance is set to the value where\nan exeeding true peak could actually lead to clipping in the\ncontinuous time signal. This is dependent on the sample rate\nand the oversampling factor used for the true peak calculation.\nThe auto tolerance is equal to the negative maximum true peak\ndeviation given in the true peak area in the Misc settings.");
    add ({ &maximumShortTermToggle }, "Shows the maximum short-term loudness\nat the top of the short-term loudness bar.\n\nThis value is important for short measurement\nperiods (<2min) according to EBU R 128 s1.");
    add ({ &maximumMomentaryToggle }, "Shows the maximum momentary loudness\nat the top of the momentary loudness bar.");

    for (int row = 0; row < 3; ++row)
    {
        add ({ &integratedFields[row].label, &integratedFields[row].field }, integratedHelp[row]);
        add ({ &shortTermFields[row].label, &shortTermFields[row].field }, shortTermHelp[row]);
    }

    add ({ &relativeScale.label, &relativeScale.field }, "Relative scale.\n\nTo use the absolute LUFS scale set this to 0 LUFS.\n\nTo use a relative LU scale instead, specify where\n0 LU should be on the LUFS loudness scale.");
    add ({ &interfaceSize.label, &interfaceSize.field }, "Interface size.\n\nTo change the size of the entire interface.\nThis is a global setting that stays the same for\nall presets and all plugin instances. Its purpose\nis to set a size that is confortable to work with\non your screen.");
    add ({ &lock }, "Preset load protection.\n\nIf engaged, all parameters in this view section as\nwell as the size of the Dorvik won't be\nchanged when a preset is loaded.");
}

// Returns the field whose SettingsTable key matches. All nine fields are searched, including the
// two short-term fields left out of direct binding. An unknown key asserts in debug builds and
// falls back to the relative scale field, so a reference is always returned.
TextSlider& Settings::ViewTab::getField (const juce::String& key)
{
    for (auto* pair : { &truePeakTolerance, &integratedFields[0], &integratedFields[1], &integratedFields[2],
                        &shortTermFields[0], &shortTermFields[1], &shortTermFields[2], &relativeScale, &interfaceSize })
        if (pair->key == key)
            return pair->field;

    jassertfalse;
    return relativeScale.field;
}

//==============================================================================
void Settings::ViewTab::placePair (LabelledField& pair, int x, int y, int labelWidth, int fieldWidth)
{
    // Label, then a 6-pixel gap, then the field, all 24 pixels high.
    pair.label.setBounds (x, y, labelWidth, 24);
    pair.field.setBounds (pair.label.getRight() + 6, y, fieldWidth, 24);
}

void Settings::ViewTab::resized()
{
    const int w = getWidth();

    barSizeIconLeft.setBounds (3, 16, 40, 20);
    barSizeSlider.setBounds (43, 6, w - 58, 40);
    barSizeIconRight.setBounds (w - 15, 8, 12, 36);
    rangeIcon.setBounds (3, 49, 14, 40);
    rangeSlider.setBounds (17, 49, w - 17, 40);
    sectionIconLeft.setBounds (3, 95, 30, 18);
    sectionIconRight.setBounds (w - 33, 95, 30, 18);
    adjustmentSectionSlider.setBounds (33, 95, w - 66, 18);

    // Offsets and widths of the I, LRA, S and M buttons. The row spans 0 to 150 pixels, with LRA
    // wider for its longer caption.
    const int showX[] = { 0, 34, 88, 122 };
    const int showWidth[] = { 28, 48, 28, 28 };

    historyGroup.setBounds (3, 116, w - 6, 112);

    for (int i = 0; i < 4; ++i)
        historyButtons[i]->setBounds (25 + showX[i], 18, showWidth[i], 24);

    clockIcon.setBounds (25, 50, 24, 20);
    timeCaptionBox.setBounds (55, 48, 270, 24);
    timeRangeIcon.setBounds (175, 83, 40, 14);
    timeRangeBox.setBounds (221, 78, 104, 24);

    barsGroup.setBounds (3, historyGroup.getBottom() + 3, w - 6, 172);
    const int g = barsGroup.getWidth();
    // Example: with w = 354 the group is 348 wide and x0 = (348 - 298) / 2 = 25. That matches the
    // fixed 25 used for the history buttons.
    const int x0 = (g - 298) / 2;

    for (int i = 0; i < 4; ++i)
        barButtons[i]->setBounds (x0 + showX[i], 18, showWidth[i], 24);

    truePeakToggle.setBounds (x0, 48, g - x0 - 6, 24);
    // For w = 354, x = (354 - 252) / 2 - 10 = 41. The 252 equals the 140-pixel label, 6-pixel gap
    // and 100-pixel field plus 6.
    placePair (truePeakTolerance, (w - 252) / 2 - 10, 78, 140, 100);
    maximumShortTermToggle.setBounds (x0, 108, g - x0 - 6, 24);
    maximumMomentaryToggle.setBounds (x0, 138, g - x0 - 6, 24);

    // For w = 354, m = 127 / 2 - 10 = 53, using integer division.
    const int m = (w - 227) / 2 - 10;
    int top = barsGroup.getBottom() + 3;

    for (auto* group : { &integratedGroup, &shortTermGroup })
    {
        // Both arrays decay to a pointer to their first pair.
        auto* fields = group == &integratedGroup ? integratedFields : shortTermFields;

        for (int row = 0; row < 3; ++row)
            placePair (fields[row], m, 18 + 30 * row, 120, 95);

        // Sized from the last row: 18 + 60 + 24 + 10 = 112 pixels.
        group->setBounds (3, top, w - 6, fields[2].field.getBottom() + 10);
        top = group->getBottom() + 3;
    }

    // For w = 354, x = 63 - 57 = 6. The field therefore starts at 6 + 170 + 6 = 182.
    placePair (relativeScale, (w - 227) / 2 - 57, top, 170, 72);
    globalGroup.setBounds (3, relativeScale.field.getBottom() + 3, w - 6, 52);
    // Placed in globalGroup's own coordinates. 18 + 24 + 10 = 52 matches the group's height.
    placePair (interfaceSize, m, 18, 120, 95);
    lock.setBounds (w - 27, globalGroup.getBottom() + 3, 24, 24);
}

//==============================================================================
void Settings::ViewTab::valueChanged (juce::Value& value)
{
    // Colour changes are checked first and return early, since they never overlap with the other
    // cases.
    for (auto& colour : showButtonColours)
        if (value.refersToSameSourceAs (colour))
        {
            colourShowButtons();
            return;
        }

    // A change of a short-term mirror is copied into its field. That fires the field branch, and
    // shortTermFieldEdited then returns early because the field and the mirror agree.
    if (value.refersToSameSourceAs (measureTruePeak))
        updateTruePeakEnablement();
    else if (value.refersToSameSourceAs (shortTermUpperTolerance))
        shortTermFields[0].field.getValueObject() = shortTermUpperTolerance.getValue();
    else if (value.refersToSameSourceAs (shortTermTarget))
        shortTermFields[1].field.getValueObject() = shortTermTarget.getValue();
    else if (value.refersToSameSourceAs (shortTermFields[0].field.getValueObject()))
        shortTermFieldEdited (false);
    else if (value.refersToSameSourceAs (shortTermFields[1].field.getValueObject()))
        shortTermFieldEdited (true);
    else if (value.refersToSameSourceAs (barButtons[2]->getToggleStateValue())
             || value.refersToSameSourceAs (barButtons[3]->getToggleStateValue()))
        updateMaximumEnablement();
    else if (value.refersToSameSourceAs (lockValue))
        PresetProtectButton::colourTab (*this, "View", (bool) lockValue.getValue());
}

// Handles a user edit of the short-term upper tolerance (false) or target (true). It writes the
// edit to its mirror, asks ShortTermTargetInterval for the resulting pair and writes back only the
// members that differ. Each write-back then flows into its field through valueChanged.
void Settings::ViewTab::shortTermFieldEdited (bool targetEdited)
{
    auto& field = shortTermFields[targetEdited ? 1 : 0].field;
    auto& mirror = targetEdited ? shortTermTarget : shortTermUpperTolerance;
    // Uses an exact double comparison against the mirror.
    const double edited = field.getValue();

    // The field only repeats what the mirror said: no edit of the user's.
    if (edited == (double) mirror.getValue())
        return;

    // Written before building before, so the interval check sees the new value.
    mirror = edited;

    // Built from the two mirrors, so it already holds the user's edit.
    const ShortTermTargetInterval::Values before { shortTermTarget.getValue(), shortTermUpperTolerance.getValue() };
    const auto after = targetEdited ? ShortTermTargetInterval::afterTargetEdit (before)
                                    : ShortTermTargetInterval::afterUpperToleranceEdit (before);

    // Writing only changed values avoids extra notifications and field copies.
    if (after.target != before.target)
        shortTermTarget = after.target;

    if (after.upperTolerance != before.upperTolerance)
        shortTermUpperTolerance = after.upperTolerance;
}

void Settings::ViewTab::updateTruePeakEnablement()
{
    // The true peak toggle and the tolerance field are usable only while true peak measurement is
    // on.
    const bool measured = (bool) measureTruePeak.getValue();
    truePeakToggle.setEnabled (measured);
    truePeakTolerance.label.setEnabled (measured);
    truePeakTolerance.field.setEnabled (measured);
}

void Settings::ViewTab::updateMaximumEnablement()
{
    // The maximum toggles follow their bars' show buttons: index 2 is short-term and index 3 is
    // momentary.
    maximumShortTermToggle.setEnabled (barButtons[2]->getToggleState());
    maximumMomentaryToggle.setEnabled (barButtons[3]->getToggleState());
}
