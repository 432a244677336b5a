/*
 * Raises the user-size flag only for the length of the base class's bounds application.
 */
#include "UserResizeConstrainer.h"

void UserResizeConstrainer::applyBoundsToComponent (juce::Component& component, juce::Rectangle<int> bounds)
{
    const juce::ScopedValueSetter<bool> applying (applyingUserSize, true);
    juce::ComponentBoundsConstrainer::applyBoundsToComponent (component, bounds);
}
