#pragma once

#include "../../processor/state/SettingsTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TooltipWithComponents;

// What every view of an instance shares: the Values that mirror its settings
// and read-outs, and help mode's texts. The main view holds them; the
// settings tabs and dialogs see them through this, so they come and go (in
// the floating window, too) without knowing the main view.
class ViewMirrors
{
public:
    // Read-outs besides the settings, and requests that act on the
    // processor (the target and the sync group go to their parameters, the
    // preset choice to the preset manager).
    enum class ReadOut
    {
        stateLoadToggle,
        adjustmentTarget,
        outputGainFactor,
        effectiveTruePeakTolerance,
        truePeakMaxUnderRead,
        syncGroup,
        currentPresetIndex,
        numberOfPresets,
        presetListChanged,
        presetFileError,
        sampleRate,
        oversamplingFactorId,
        copyrightNoticeRequested,
    };

    virtual ~ViewMirrors() = default;

    // The Value mirroring a setting, named by its member:
    // getMirror (&InstanceSettings::showTruePeak).
    virtual juce::Value& getMirror (const SettingsTable::Entry::Member& setting) = 0;
    virtual juce::Value& getMirror (ReadOut readOut) = 0;

    // Help mode, and the labels that hold its texts: they live as long as
    // the window, while the parts that register them may not.
    virtual TooltipWithComponents& getHelp() = 0;
    virtual juce::Label* createHelpLabel (const juce::String& text) = 0;
    virtual void deleteHelpLabel (juce::Label* label) = 0;
};
