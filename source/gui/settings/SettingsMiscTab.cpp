/*
 * Builds the misc settings tab: true peak options inside a group, then the integrated method, the
 * LRA freeze toggle, the adjustment threshold and a preset lock. Each control's Value is bound to
 * a mirror, so edits go straight to the processor side. A second set of Values on the same mirrors
 * is listened to, so the tab can enable controls and rewrite its two read-out labels.
 */
#include "SettingsMiscTab.h"

#include "../shared/ViewMirrors.h"
#include "../../processor/DorvikAudioProcessor.h"

namespace
{
    // Help texts shared by a label and its control, handed to helpTexts in the constructor.
    const char* const oversamplingHelp = "The oversampling factor used for the\ntrue peak calculation.\n\nThe desired oversampling factor needs to be\nset before the measurement takes place.";
    const char* const integratedMethodHelp = "Integrated measurement algorithm.\n\nThe document ITU-R BS.1770 specifies how to measure the integrated\nloudness. It has been changed multiple times over the years.\n\nITU-R BS.1770 Rev 1 does neither specify overlapping audio blocks\nnor a gating procedure.\n\nITU-R BS.1770 Rev 2 to 4 all specify the exact same way on how to\ncalculate the integrated loudness. Overlapping audio blocks and a\ngating procedure is used. If in doubt, choose this one.\n\nIt is recommended to set it prior to a measurement.";
    const char* const thresholdHelp = "When clicking the 'adjust to' button, the loudness\nwill only be adjusted if the measured integrated\nloudness is above this threshold.\n\nThanks to this, muted or very quiet tracks won't\nbe boosted to dangerously high levels.";
}

Settings::MiscTab::MiscTab (ViewMirrors& mirrors) : helpTexts (mirrors)
{
    addAndMakeVisible (truePeakGroup);
    truePeakGroup.setColour (juce::GroupComponent::outlineColourId, juce::Colours::black);
    truePeakGroup.setColour (juce::GroupComponent::textColourId, juce::Colours::black);

    // The "1x" item has no id of 0 (the framework's "nothing selected"): the
    // container's mirror turns -1 into the exponent 0 and back.
    oversamplingBox.addItem ("1x", -1);
    // The other ids are the exponents themselves: 2x is 1, 16x is 4.
    oversamplingBox.addItem ("2x", 1);
    oversamplingBox.addItem ("4x", 2);
    oversamplingBox.addItem ("8x", 3);
    oversamplingBox.addItem ("16x", 4);
    // Ids 1 and 2 reach integratedMeasurementMethod through the box's selected-id Value below.
    integratedMethodBox.addItem ("ITU-R BS.1770 Rev 1", 1);
    integratedMethodBox.addItem ("ITU-R BS.1770 Rev 2 to 4", 2);

    for (auto* box : { &oversamplingBox, &integratedMethodBox })
        box->setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xffd3d3d3));

    // These go into the group, so their bounds in resized are relative to truePeakGroup.
    for (auto* child : std::initializer_list<juce::Component*> { &measureTruePeakToggle, &automaticOversamplingToggle,
                                                                 &oversamplingLabel, &oversamplingBox, &deviationLabel,
                                                                 &sampleRateLabel })
        truePeakGroup.addAndMakeVisible (child);

    for (auto* child : std::initializer_list<juce::Component*> { &integratedMethodLabel, &integratedMethodBox, &freezeToggle,
                                                                 &thresholdLabel, &thresholdField, &lock })
        addAndMakeVisible (child);

    // The two read-outs are shown greyed, as disabled labels.
    deviationLabel.setEnabled (false);
    sampleRateLabel.setEnabled (false);

    // Whole values from -70 to 0 with no decimals; the field's empty-entry value is the low end of
    // that range.
    thresholdField.setRange (-70.0, 0.0);
    thresholdField.setInterval (1.0);
    thresholdField.setNumberOfDecimals (0);
    thresholdField.setValueForEmptyEntry (-70.0);
    thresholdField.setForceNegative (true);
    thresholdField.setSuffix (" LUFS");

    measureTruePeakToggle.getToggleStateValue().referTo (mirrors.getMirror (&DorvikAudioProcessor::measureTruePeak));
    automaticOversamplingToggle.getToggleStateValue().referTo (mirrors.getMirror (&DorvikAudioProcessor::automaticOversampling));
    oversamplingBox.getSelectedIdAsValue().referTo (mirrors.getMirror (ViewMirrors::ReadOut::oversamplingFactorId));
    integratedMethodBox.getSelectedIdAsValue().referTo (mirrors.getMirror (&DorvikAudioProcessor::integratedMeasurementMethod));
    freezeToggle.getToggleStateValue().referTo (mirrors.getMirror (&DorvikAudioProcessor::freezeLraOnSilence));
    thresholdField.getValueObject().referTo (mirrors.getMirror (&DorvikAudioProcessor::adjustmentThreshold));

    // Second references to the same mirrors, listened to below; the controls' own Values above are
    // not listened to.
    measureTruePeak.referTo (mirrors.getMirror (&DorvikAudioProcessor::measureTruePeak));
    automaticOversampling.referTo (mirrors.getMirror (&DorvikAudioProcessor::automaticOversampling));
    deviation.referTo (mirrors.getMirror (ViewMirrors::ReadOut::truePeakMaxUnderRead));
    sampleRate.referTo (mirrors.getMirror (ViewMirrors::ReadOut::sampleRate));
    lockValue.referTo (mirrors.getMirror (&DorvikAudioProcessor::lockMiscTab));
    lock.getToggleStateValue().referTo (lockValue);

    // Lets one help text cover a label and its control together.
    const auto add = [this] (std::initializer_list<juce::Component*> components, const juce::String& text)
    {
        helpTexts.add (components, text);
    };

    add ({ &measureTruePeakToggle }, "Enables or disables the true peak calculation.\n\nTo measure the true peak, this needs to be\nenabled before the measurement takes place.\n\nIt is recommended to turn it off when not needed\nbecause the involved oversampling calculations\nare quite CPU intense.");
    add ({ &automaticOversamplingToggle }, "When enabled, the oversampling factor for the\ntrue peak calculation is set automatically,\nin accordance with ITU-R BS.1770-4.");
    add ({ &oversamplingLabel, &oversamplingBox }, oversamplingHelp);
    add ({ &deviationLabel }, "The maximum possible difference between the true peak\nand the peak of the continuous time signal.\n\nThis maximum can only be achieved with a sine wave at\nthe Nyquist frequency with a phase such that the peaks\nwill be aligned exactly between the sampling times of\nthe oversampled signal.");
    add ({ &sampleRateLabel }, "The currently used sample rate.\n\nIt is set by the host application.");
    add ({ &integratedMethodLabel, &integratedMethodBox }, integratedMethodHelp);
    add ({ &freezeToggle }, "When a short measurement is followed by silence, the LRA\nvalue will change. This is in accordance to the definition\nof the LRA.\n\nIf enabled, the LRA value before a silent section will\nbe displayed during the silence.\nThis is especially useful at the end of a measurement,\nwhen you would like to know the exact LRA of your piece\nbut don't want to include the trailing silence in the\nmeasurement.\nThe LRA measurement continues in the background and as\nsoon as the silence is over, the display of the LRA gets\nupdated again.");
    add ({ &thresholdLabel, &thresholdField }, thresholdHelp);
    add ({ &lock }, "Preset load protection.\n\nIf engaged, the misc settings won't be changed\nwhen a preset is loaded.");

    // Five listeners, all removed in the destructor; valueChanged sorts them by source.
    for (auto* value : { &measureTruePeak, &automaticOversampling, &deviation, &sampleRate, &lockValue })
        value->addListener (this);

    // Listeners fire only on later changes, so the starting enablement and read-outs are set here.
    updateEnablement();
    updateInformation();
    setSize (354, 306);
}

Settings::MiscTab::~MiscTab()
{
    for (auto* value : { &measureTruePeak, &automaticOversampling, &deviation, &sampleRate, &lockValue })
        value->removeListener (this);
}

void Settings::MiscTab::resized()
{
    const int w = getWidth();
    // The group spans the width less 3 pixels a side and is 162 high; the true peak rows stack
    // inside it 3 pixels apart, the three lower rows indented 16 further.
    truePeakGroup.setBounds (3, 9, w - 6, 162);
    const int toggleWidth = truePeakGroup.getWidth() - 6;
    measureTruePeakToggle.setBounds (6, 18, toggleWidth, 24);
    automaticOversamplingToggle.setBounds (6, measureTruePeakToggle.getBottom() + 3, toggleWidth, 24);
    oversamplingLabel.setBounds (6 + 16, automaticOversamplingToggle.getBottom() + 3, 141, 24);
    oversamplingBox.setBounds (oversamplingLabel.getRight(), oversamplingLabel.getY(), 80, 24);
    deviationLabel.setBounds (oversamplingLabel.getX(), oversamplingLabel.getBottom() + 3, toggleWidth, 24);
    sampleRateLabel.setBounds (oversamplingLabel.getX(), deviationLabel.getBottom() + 3, toggleWidth, 24);

    integratedMethodLabel.setBounds (3, truePeakGroup.getBottom() + 9, 160, 24);
    // Fills the rest of the row: it starts at 166 and at the constructed width is 354 - 172 = 182
    // wide, ending 6 short of the edge.
    integratedMethodBox.setBounds (integratedMethodLabel.getRight() + 3, integratedMethodLabel.getY(), w - 172, 24);
    freezeToggle.setBounds (3, integratedMethodLabel.getBottom() + 12, w - 9, 24);
    thresholdLabel.setBounds (3, freezeToggle.getBottom() + 12, 150, 24);
    thresholdField.setBounds (thresholdLabel.getRight() + 3, thresholdLabel.getY(), 80, 24);
    lock.setBounds (w - 27, thresholdField.getBottom() + 3, 24, 24);
}

void Settings::MiscTab::valueChanged (juce::Value& value)
{
    // refersToSameSourceAs compares shared sources, so a change arriving through a mirror is
    // matched to the member that refers to it.
    if (value.refersToSameSourceAs (lockValue))
        PresetProtectButton::colourTab (*this, "Misc", (bool) lockValue.getValue());
    else if (value.refersToSameSourceAs (deviation) || value.refersToSameSourceAs (sampleRate))
        updateInformation();
    else
        updateEnablement();
}

void Settings::MiscTab::updateEnablement()
{
    const bool measured = (bool) measureTruePeak.getValue();
    // The manual factor is usable only while true peak is measured and automatic oversampling is
    // off. With measure on and auto off, the box is enabled. With measure off, both the auto
    // toggle and the box are disabled.
    const bool manual = measured && ! (bool) automaticOversampling.getValue();
    automaticOversamplingToggle.setEnabled (measured);
    oversamplingLabel.setEnabled (manual);
    oversamplingBox.setEnabled (manual);
}

void Settings::MiscTab::updateInformation()
{
    // Deviation with three decimals, e.g. 0.691 dB; the rate is rounded to whole hertz, so 44100.0
    // reads "Sample rate: 44100 Hz".
    deviationLabel.setText ("Maximum true peak deviation: " + juce::String ((double) deviation.getValue(), 3) + " dB",
                            juce::dontSendNotification);
    sampleRateLabel.setText ("Sample rate: " + juce::String (juce::roundToInt ((double) sampleRate.getValue())) + " Hz",
                             juce::dontSendNotification);
}
