/*
 * Registers a help label for one component or several, with the container's tooltip help, and
 * records each pair so the destructor can unregister every label and hand it back to the container
 * for deletion.
 */
#include "HelpTexts.h"

#include "GuiContainer.h"

HelpTexts::HelpTexts (GuiContainer& owner) : container (owner)
{
}

HelpTexts::~HelpTexts()
{
    // Each label is unregistered before the container deletes it.
    for (const auto& [component, label] : entries)
    {
        container.getHelp().removeHelpLabel (component);
        container.deleteHelpLabel (label);
    }
}

void HelpTexts::add (juce::Component* component, const juce::String& text)
{
    auto* label = container.createHelpLabel (text);
    container.getHelp().addHelpLabel (component, label);
    entries.emplace_back (component, label);
}

void HelpTexts::add (std::initializer_list<juce::Component*> components, const juce::String& text)
{
    for (auto* component : components)
        add (component, text);
}
