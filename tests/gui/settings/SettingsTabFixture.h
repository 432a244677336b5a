#pragma once

// A settings tab on its own: the main view of a prepared processor supplies
// the mirrored Values, the tab sits in a parent of its own and is driven with
// mouse and key events.

#include "gui/main/MainViewFixture.h"
#include "gui/shared/TextSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

class SettingsTab : public MainView
{
protected:
    void SetUp() override
    {
        MainView::SetUp();
        processor->setRateAndBufferSizeDetails (48000.0, 512); // as a host does before it prepares
        editorOnScreen = true; // a docked tab types into the editor
        openEditor();
    }

    void TearDown() override
    {
        tab.reset();
        window.reset();
        MainView::TearDown();
    }

    template <typename Tab, typename... Arguments>
    Tab& showTab (Arguments&&... arguments)
    {
        auto created = std::make_unique<Tab> (std::forward<Arguments> (arguments)...);
        auto& result = *created;
        window = std::make_unique<juce::Component>();
        window->setSize (result.getWidth(), result.getHeight());
        window->addAndMakeVisible (result);
        OnScreen::show (*window);
        tab = std::move (created);
        Snapshot::deliverMessages();
        return result;
    }

    // Press and release the left button over a component, after checking
    // that the point is not covered by another one.
    void click (juce::Component& component, std::optional<juce::Point<int>> where = {})
    {
        const auto local = where.value_or (component.getLocalBounds().getCentre()).toFloat();
        auto* top = component.getTopLevelComponent();
        auto* hit = top->getComponentAt (top->getLocalPoint (&component, local).roundToInt());
        EXPECT_TRUE (hit == &component || component.isParentOf (hit)) << component.getName();

        component.mouseDown (Snapshot::mouseEvent (component, local, local));
        component.mouseUp (Snapshot::mouseEvent (component, local, local));
        Snapshot::deliverMessages();
    }

    // The same through the window, as the display delivers it: a modal box
    // that is open gets the press first.
    void clickThroughTheWindow (juce::Component& component)
    {
        auto* peer = component.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = peer->getComponent().getLocalPoint (&component, component.getLocalBounds().getCentre()).toFloat();
        const auto source = juce::MouseInputSource::InputSourceType::mouse;

        // The framework asks the display where the pointer is, not the event.
        juce::Desktop::setMousePosition (component.getScreenBounds().getCentre());
        EXPECT_TRUE (Snapshot::waitUntil ([&]
        {
            return juce::Desktop::getMousePosition() == component.getScreenBounds().getCentre();
        }));
        peer->handleMouseEvent (source, at, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                0.0f, clickTime += 300);
        peer->handleMouseEvent (source, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, clickTime += 50);
        Snapshot::deliverMessages();
    }

    juce::int64 clickTime = juce::Time::currentTimeMillis();

    static void drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to)
    {
        component.mouseDown (Snapshot::mouseEvent (component, from, from));

        for (int step = 1; step <= 4; ++step)
            component.mouseDrag (Snapshot::mouseEvent (component, from + (to - from) * (float) step / 4.0f, from));

        component.mouseUp (Snapshot::mouseEvent (component, to, from));
        Snapshot::deliverMessages();
    }

    // Types a text into a number field and confirms it with Return.
    static void type (TextSlider& field, const juce::String& text)
    {
        auto& label = field.getLabel();
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (text, true);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        Snapshot::deliverMessages();
    }

    // The container's tick and the processor's, as the timers would run them.
    void tick()
    {
        Snapshot::deliverMessages();
        processor->timerCallback();
        container().refresh();
        Snapshot::deliverMessages();
    }

    // What the host would save now.
    std::unique_ptr<juce::XmlElement> hostState()
    {
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    }

    juce::String hostStateOf (const juce::String& key)
    {
        const auto state = hostState();
        return state != nullptr ? state->getStringAttribute (key, "(absent)") : juce::String ("(no state)");
    }

    // Runs an edit made through a widget and checks what the host would save
    // for its key afterwards; "!" expects the opposite of the value before.
    void expectEdit (const char* key, const std::function<void()>& edit, const juce::String& expected)
    {
        const auto before = hostStateOf (key);
        edit();
        tick();
        EXPECT_EQ (hostStateOf (key), expected == "!" ? juce::String (before.getIntValue() != 0 ? "0" : "1") : expected);
    }

    struct EditCase
    {
        const char* control;
        std::function<void()> edit;
        const char* key;
        const char* expected;
    };

    template <size_t numberOfCases>
    void expectEdits (const EditCase (&cases)[numberOfCases])
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.control);
            expectEdit (c.key, c.edit, c.expected);
        }
    }

    // What help mode says once the mouse has rested on a component.
    juce::String helpTextOf (juce::Component& component)
    {
        auto& help = container().getHelp();
        TooltipWithComponents::MouseState state;
        state.underMouse = &component;
        state.position = { 5.0f, 5.0f };
        state.now = helpTime += 10000;
        state.clickCounter = helpClicks;

        for (int i = 0; i < 8; ++i, state.now += TooltipWithComponents::tickMilliseconds)
            help.tick (state);

        const auto text = help.getShownLabel() != nullptr ? help.getShownLabel()->getText() : juce::String ("(none)");
        state.clickCounter = ++helpClicks; // a click closes it
        help.tick (state);
        return text;
    }

    juce::Image renderTab (float scale)
    {
        Snapshot::deliverMessages();
        return window->createComponentSnapshot (window->getLocalBounds(), true, scale);
    }

    juce::Image renderMainView()
    {
        container().refresh();
        return Snapshot::render (container());
    }

    std::unique_ptr<juce::Component> window;
    std::unique_ptr<juce::Component> tab;
    juce::uint32 helpTime = 100000;
    int helpClicks = 0;

};
