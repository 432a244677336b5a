#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in window's resize corner applies the user's sizes through this,
// so the window can tell the user's choice from a size a host imposes. A
// host that lays out its own window gives the editor whatever room it has
// (Ardour's VST3 window, through the view's onSize or by resizing the
// editor's X window): that size is shown, but it is no setting of the
// user's, and storing it would mark the host's project as modified each
// time the window opens.
//
// Message thread.
class UserResizeConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    // True while a size the user dragged to is being applied.
    bool isApplyingUserSize() const { return applyingUserSize; }

    void applyBoundsToComponent (juce::Component& component, juce::Rectangle<int> bounds) override;

private:
    bool applyingUserSize = false;
};
