/*
 * Runs help mode: a toggle button and a timer that samples the mouse every tickMilliseconds and
 * feeds tick. tick finds the registered label for the component under the mouse (or its direct
 * parent), tracks clicks, wheel turns and movement as activity, and opens or closes a call-out box
 * pointing at the button. show and hide are the only places that set shownLabel, and hide stamps
 * lastHiddenTime, which lets a follow-up bubble open without the rest delay. removeHelpLabel
 * clears every pointer tick kept to a departing component or label.
 */
#include "TooltipWithComponents.h"

TooltipWithComponents::TooltipWithComponents (juce::Component& mainContainer) : container (mainContainer)
{
    registry.reserve (101);
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    button.addListener (this);
    helpOnColour.addListener (this);
    helpOffColour.addListener (this);
    button.getToggleStateValue().addListener (this);
    addAndMakeVisible (button);
    // Help mode starts on, with notification, so its listeners hear the state.
    button.setToggleState (true, juce::sendNotification);
    updateButtonColour();
}

TooltipWithComponents::~TooltipWithComponents()
{
    stopTimer();
    box.reset();
    button.getToggleStateValue().removeListener (this);
    helpOnColour.removeListener (this);
    helpOffColour.removeListener (this);
    button.removeListener (this);
}

void TooltipWithComponents::addHelpLabel (juce::Component* component, juce::Label* label)
{
    // A second registration for the same component replaces the first label.
    registry[component] = label;
}

void TooltipWithComponents::removeHelpLabel (juce::Component* component)
{
    // The label may go with its component: the bubble must not show it on.
    if (const auto entry = registry.find (component); entry != registry.end())
    {
        // Hiding here also starts the short window in which a nearby component shows its bubble at
        // once.
        if (box != nullptr && shownLabel == entry->second)
            hide (juce::Time::getMillisecondCounter());

        if (lastLabel == entry->second)
            lastLabel = nullptr;

        registry.erase (entry);
    }

    // Cleared even for an unregistered component, since lastComponent may be an unregistered child
    // of a registered one.
    if (lastComponent == component)
        lastComponent = nullptr;
}

void TooltipWithComponents::updateButtonColour()
{
    const auto& colour = button.getToggleState() ? helpOnColour : helpOffColour;
    // The stored text is hex ARGB, as in the defaults such as "ffd3d3d3".
    const auto parsed = juce::Colour::fromString (colour.toString());
    button.setColour (juce::TextButton::textColourOffId, parsed);
    button.setColour (juce::TextButton::textColourOnId, parsed);
}

void TooltipWithComponents::buttonClicked (juce::Button*)
{
    updateButtonColour();

    if (button.getToggleState())
    {
        // The timer runs only where the main pointer can hover, since a touch-only device has
        // nothing to rest on.
        if (juce::Desktop::getInstance().getMainMouseSource().canHover())
            startTimer (tickMilliseconds);
    }
    else
    {
        stopTimer();
        box.reset();
    }
}

TooltipWithComponents::MouseState TooltipWithComponents::currentMouseState()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto source = desktop.getMainMouseSource();
    MouseState state;
    state.isMouse = source.isMouse();
    // A touch or pen source reports no component, so tick finds no candidate.
    state.underMouse = state.isMouse ? source.getComponentUnderMouse() : nullptr;
    state.position = source.getScreenPosition();
    state.clickCounter = desktop.getMouseButtonClickCounter();
    state.wheelCounter = desktop.getMouseWheelMoveCounter();
    state.now = juce::Time::getMillisecondCounter();
    return state;
}

juce::Label* TooltipWithComponents::lookUp (juce::Component* component) const
{
    if (component == nullptr)
        return nullptr;

    if (const auto found = registry.find (component); found != registry.end())
        return found->second;

    // One level up only: a grandchild shows nothing.
    if (const auto parent = registry.find (component->getParentComponent()); parent != registry.end())
        return parent->second;

    return nullptr;
}

bool TooltipWithComponents::isInsideBox (juce::Component* component) const
{
    return box != nullptr && component != nullptr && (component == box.get() || box->isParentOf (component));
}

void TooltipWithComponents::tick (const MouseState& state)
{
    if (! button.getToggleState())
    {
        stopTimer();
        box.reset();
        shownLabel = nullptr;
        return;
    }

    auto* candidate = state.isMouse ? state.underMouse : nullptr;

    // Hovering the box keeps it.
    if (isInsideBox (candidate))
        candidate = lastComponent;

    auto* label = lookUp (candidate);
    const bool changed = label != lastLabel || candidate != lastComponent;
    lastComponent = candidate;
    lastLabel = label;

    bool clicked = false;

    // Counters that rose since the last tick mean a click or wheel turn: activity that also closes
    // an open bubble.
    if (state.clickCounter > lastClickCounter || state.wheelCounter > lastWheelCounter)
    {
        lastActivityTime = state.now;
        clicked = true;
    }
    else if (changed || state.position.getDistanceFrom (lastPosition) > 12.0f)
    {
        lastActivityTime = state.now;
    }

    lastClickCounter = state.clickCounter;
    lastWheelCounter = state.wheelCounter;
    lastPosition = state.position;

    // The box points at the help button: while the narrow layout hides the
    // button, no box may stay or open.
    if (! isVisible())
    {
        if (box != nullptr)
            hide (state.now);

        return;
    }

    if (box != nullptr)
    {
        // While a bubble is open it closes on a click or on leaving documented ground, and
        // switches at once to a newly pointed-at label.
        if (label == nullptr || candidate == nullptr || clicked)
            hide (state.now);
        else if (changed)
            show (label);

        return;
    }

    // Normally the mouse must rest longer than restDelay: after activity at 1000 ms the bubble
    // opens on the first tick after 1700 ms. Within 500 ms of a hide, pointing at another
    // documented component opens it immediately.
    if (state.now - lastHiddenTime >= 500)
    {
        if (label != nullptr && lastActivityTime + restDelay < state.now)
            show (label);
    }
    else if (label != nullptr && candidate != nullptr && ! clicked && changed)
    {
        show (label);
    }
}

void TooltipWithComponents::show (juce::Label* label)
{
    // Only one box exists at a time; the old one goes before the new one is made.
    box.reset();
    shownLabel = label;
    // The box holds the label as its content and points at this component's bounds, converted into
    // the container's coordinates.
    box = std::make_unique<juce::CallOutBox> (*label, container.getLocalArea (this, getLocalBounds()), &container);
}

void TooltipWithComponents::hide (juce::uint32 now)
{
    box.reset();
    shownLabel = nullptr;
    lastHiddenTime = now;
}
