/*
 * Keeps each component-and-label pair it registers with the shared help overlay, so that the
 * destructor can unregister every component and hand its label back to the mirrors for deletion.
 */
#include "HelpTexts.h"

#include "TooltipWithComponents.h"
#include "ViewMirrors.h"

HelpTexts::HelpTexts (ViewMirrors& owner) : mirrors (owner)
{
}

HelpTexts::~HelpTexts()
{
    for (const auto& [component, label] : entries)
    {
        mirrors.getHelp().removeHelpLabel (component);
        mirrors.deleteHelpLabel (label);
    }
}

void HelpTexts::add (juce::Component* component, const juce::String& text)
{
    auto* label = mirrors.createHelpLabel (text);
    mirrors.getHelp().addHelpLabel (component, label);
    entries.emplace_back (component, label);
}

void HelpTexts::add (std::initializer_list<juce::Component*> components, const juce::String& text)
{
    // Each component gets a label of its own, even though they all carry the same text.
    for (auto* component : components)
        add (component, text);
}
