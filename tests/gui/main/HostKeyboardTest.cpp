// The keyboard of an editor that lies inside a window of the host's, as a
// plug-in's does: what the user types into a field goes into the field, and
// Return gives the X keyboard focus back to the host.

// The test framework first: Xlib's macros (None) would rename its names.
#include <gtest/gtest.h>

// The framework's X11 declarations come with its GUI header only when asked
// for before it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "MainViewFixture.h"
#include "gui/main/AdjustmentComponent.h"
#include "gui/main/AdjustmentController.h"
#include "gui/shared/TextSlider.h"
#include "support/HostXWindow.h"

namespace
{
    using HostX::display;
    using HostX::HostWindow;
    using HostX::isViewable;

    ::Window focusedWindow()
    {
        ::Window focus = 0;
        int revert = 0;
        juce::X11Symbols::getInstance()->xGetInputFocus (display(), &focus, &revert);
        return focus;
    }
}

// Seen in Ardour's VST3 window under load: the field is open, the X focus
// is the editor's, but no component of the editor has the keyboard. Typed keys then reached the editor's top level only and were
// passed on to the host; the field stayed open with its old text, and the
// keyboard stayed with the editor.
TEST_F (MainView, KeysTypedIntoAnOpenFieldThatLostTheKeyboardGoIntoIt)
{
    if (display() == nullptr)
        GTEST_SKIP() << "no X display";

    HostWindow host;
    ASSERT_TRUE (Snapshot::waitUntil ([&] { return isViewable (host.window); }));

    editor = std::make_unique<DorvikAudioProcessorEditor> (*processor);
    editor->setScreenArea (juce::Rectangle<int> (0, 0, 1 << 16, 1 << 16));
    editor->setVisible (true);
    editor->addToDesktop (0, (void*) host.window);
    container().refresh();
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto own = (::Window) peer->getNativeHandle();
    ASSERT_TRUE (Snapshot::waitUntil ([&] { return isViewable (own); }));

    auto& field = container().getAdjustment().getComponent().getTargetField();
    auto& label = field.getLabel();

    // The field opens while the editor's window cannot take the X focus
    // (here: the host's window is unmapped for the moment), so no component
    // gets the keyboard; then the window has the X focus again, as the
    // framework takes it for a click.
    // The pointer comes over the editor on the way to the field, while the
    // host has the keyboard.
    host.takeFocus();
    const auto at = editor->getLocalPoint (&label, label.getLocalBounds().getCentre()).toFloat();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    host.setMapped (false);
    ASSERT_TRUE (Snapshot::waitUntil ([&] { return ! isViewable (own); }));
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());
    host.setMapped (true);
    ASSERT_TRUE (Snapshot::waitUntil ([&] { return isViewable (own); }));
    juce::X11Symbols::getInstance()->xSetInputFocus (display(), own, RevertToParent, CurrentTime);
    HostX::sync();
    Snapshot::deliverMessages();
    ASSERT_TRUE (label.isBeingEdited());
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);

    // What the X server hands the editor's window when the user types.
    for (const auto& key : { juce::KeyPress ('-', {}, '-'), juce::KeyPress ('2', {}, '2'), juce::KeyPress ('0', {}, '0'),
                            juce::KeyPress (juce::KeyPress::returnKey) })
    {
        peer->handleKeyPress (key);
        Snapshot::deliverMessages();
    }

    EXPECT_FALSE (label.isBeingEdited());
    EXPECT_DOUBLE_EQ (field.getValue(), -20.0);
    EXPECT_TRUE (Snapshot::waitUntil ([&] { return focusedWindow() == host.window; }, 5000))
        << "the X focus is on " << focusedWindow() << ", the host's window is " << host.window;

    editor->removeFromDesktop();
}
