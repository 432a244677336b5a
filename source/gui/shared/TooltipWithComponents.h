#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>

// Help mode: the "help" button, and while it is on, a speech bubble that
// explains the documented component the mouse rests on. Components are
// documented with addHelpLabel; a child without a text of its own shows its
// parent's.
class TooltipWithComponents : public juce::Component,
                              private juce::Value::Listener,
                              private juce::Button::Listener,
                              private juce::Timer
{
public:
    // What one tick looks at; the timer reads it from the desktop, tests
    // make it up.
    struct MouseState
    {
        juce::Component* underMouse = nullptr;
        juce::Point<float> position;
        int clickCounter = 0;
        int wheelCounter = 0;
        bool isMouse = true;
        juce::uint32 now = 0;
    };

    explicit TooltipWithComponents (juce::Component& mainContainer);
    ~TooltipWithComponents() override;

    juce::TextButton& getButton() { return button; }
    juce::Value& getHelpOnColourValue() { return helpOnColour; }
    juce::Value& getHelpOffColourValue() { return helpOffColour; }

    void addHelpLabel (juce::Component* component, juce::Label* label);
    // For a component that goes before the help overlay does (the floating
    // settings window's): a new component at its address must not show its
    // text.
    void removeHelpLabel (juce::Component* component);
    size_t getNumberOfHelpLabels() const { return registry.size(); }

    // One step of the help timer.
    void tick (const MouseState& state);
    juce::Label* getShownLabel() const { return box != nullptr ? shownLabel : nullptr; }

    void resized() override { button.setBounds (getLocalBounds()); }
    void paint (juce::Graphics&) override {}

    static constexpr int tickMilliseconds = 123;
    static constexpr juce::uint32 restDelay = 700;

private:
    void valueChanged (juce::Value&) override { updateButtonColour(); }
    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override {}
    void timerCallback() override { tick (currentMouseState()); }

    static MouseState currentMouseState();
    void updateButtonColour();
    void show (juce::Label* label);
    void hide (juce::uint32 now);
    juce::Label* lookUp (juce::Component* component) const;
    bool isInsideBox (juce::Component* component) const;

    juce::Component& container;
    juce::TextButton button { "help" };
    juce::Value helpOnColour { juce::var ("ffd3d3d3") };
    juce::Value helpOffColour { juce::var ("ff555555") };
    std::unique_ptr<juce::CallOutBox> box;
    std::unordered_map<juce::Component*, juce::Label*> registry;
    juce::Component* lastComponent = nullptr;
    juce::Label* lastLabel = nullptr;
    juce::Label* shownLabel = nullptr;
    int lastClickCounter = 0;
    int lastWheelCounter = 0;
    juce::Point<float> lastPosition;
    juce::uint32 lastActivityTime = 0;
    juce::uint32 lastHiddenTime = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipWithComponents)
};
