#pragma once

#include "Settings.h"

// The padlock on a settings tab: while it is closed, loading a preset leaves
// the settings of that tab alone. Its toggle state is bound to one lock key.
class Settings::PresetProtectButton : public juce::DrawableButton
{
public:
    PresetProtectButton();

    // The two outlines in a 512 x 512 design box.
    static juce::Path createOpenLock();
    static juce::Path createClosedLock();

    // A locked tab shows its name on gold in the enclosing tabbed
    // component; nothing happens outside one.
    static void colourTab (juce::Component& tab, const juce::String& tabName, bool locked);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetProtectButton)
};
