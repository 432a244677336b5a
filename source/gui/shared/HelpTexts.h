#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

class ViewMirrors;

// The help texts one part of the window registers, taken back with it. Parts
// come and go while the window stays (the floating settings window's tabs
// with every open): their texts would pile up, and a stale one would answer
// for whatever component later takes the same address.
class HelpTexts
{
public:
    explicit HelpTexts (ViewMirrors& mirrors);
    ~HelpTexts();

    void add (juce::Component* component, const juce::String& text);
    void add (std::initializer_list<juce::Component*> components, const juce::String& text);

private:
    ViewMirrors& mirrors;
    std::vector<std::pair<juce::Component*, juce::Label*>> entries;

    JUCE_DECLARE_NON_COPYABLE (HelpTexts)
};
