#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

class Settings;

// The settings frame in a window of its own, always on top. Its place and
// size follow the state text every 100 ms, so it reopens where it was. The
// close button and Escape turn the show Value off; the settings panel owns
// the window and deletes it when it sees that. It lives as long as the
// editor, and is shown while the editor is: a host that closes a plug-in
// window by hiding its own (Ardour) leaves the editor alive, and the window
// goes and comes back, where it was, with the host's.
class FloatingToolWindow : public juce::DialogWindow,
                           private juce::Timer
{
public:
    // isEditorShown tells whether the host shows the editor, nothing when it
    // cannot tell (EditorOnScreen).
    FloatingToolWindow (std::unique_ptr<Settings> content, juce::Value& showFloatingValue,
                        juce::String& windowStateText, const juce::CriticalSection& stateLock,
                        juce::LookAndFeel& lookAndFeel, std::function<std::optional<bool>()> isEditorShown);
    ~FloatingToolWindow() override;

    void closeButtonPressed() override;
    void setVisible (bool shouldBeVisible) override;
    void parentHierarchyChanged() override;
    void focusGained (FocusChangeType cause) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    // Writes the window's place and size into the state text (every 100 ms,
    // once a restored place has settled). Called from outside, it ends the
    // wait for the restored place: the place written is the one that holds.
    void storeWindowState();

    // Whether enough of the title bar lies within a display's user area for
    // the window to be grabbed and moved.
    bool isTitleBarOnScreen() const;

    // Gives the keyboard to a component that asks for it in code (a dialog
    // opening), and a floating window keeps it as the one to have the
    // keyboard back when the window server's focus reaches the window later:
    // the framework then gives the keyboard to the window itself, and a move
    // of the focus from one component to another inside the window is not
    // reported to the window.
    static void giveKeyboardFocus (juce::Component& inside);

    static constexpr int contentWidth = 380;
    static constexpr int minimumHeight = 52;
    static constexpr int maximumHeight = 100000;
    static constexpr int defaultHeight = 700;

protected:
    bool escapeKeyPressed() override;

private:
    void timerCallback() override;
    void restorePlace();
    void updateResizeLimits();
    void followEditor();
    void keepRestoredPlace (bool placeIsCurrent);
    void storeSettledWindowState();
    static std::optional<juce::Rectangle<int>> placeIn (const juce::String& windowState);
    static bool isOffByTheFrame (juce::Rectangle<int> place, juce::Rectangle<int> wanted, juce::BorderSize<int> frame);

    juce::Value showValue;
    juce::String& windowStateText;
    // The host may take the state text on a thread of its own.
    const juce::CriticalSection& stateLock;
    // The frame the size limits were set for, none while it is not known.
    std::optional<juce::BorderSize<int>> appliedFrame;
    bool limitsApplied = false;
    // More than the sides of any window manager's frame.
    static constexpr int anyFrameSides = 64;
    std::function<std::optional<bool>()> isEditorShown;
    bool hiddenWithEditor = false;

    // The place just restored, until the window manager has put the window
    // there (keepRestoredPlace), in ticks of the 100 ms timer.
    static constexpr int ticksToSettle = 10;
    static constexpr int ticksAtPlaceToSettle = 3;
    std::optional<juce::Rectangle<int>> placeToKeep;
    int ticksToKeepPlace = 0;
    int ticksAtPlace = 0;
    bool waitedForEvents = false;
    // What inside the window had the keyboard last, to have it back when the
    // window itself is given the keyboard.
    juce::Component::SafePointer<juce::Component> lastFocusedInside;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingToolWindow)
};
