#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The X keyboard between a host's window and the editor inside it. A host
// that embeds the editor owns the top-level window, and a GTK host (Ardour)
// keeps its X focus on a small window of its own, so keys reach the editor
// only while it holds the X focus itself. A click into a number field takes
// it for the editor's window; Return, Escape or a click elsewhere ends the
// editing and gives it back to the window that had it before. A key the
// editor does not use (space for the host's transport) is sent on to the
// host's focus window, as if the editor had never seen it. A key that comes
// while a field is open but without the keyboard (seen in Ardour's VST3
// window under load) goes into that field: it is the one the user sees open
// and types into.
//
// Only for an editor embedded in a window of another's (a plug-in's); a
// window of its own on the desktop (the standalone program) keeps the
// framework's handling. Message thread.
class HostKeyboard : private juce::FocusChangeListener,
                     private juce::MouseListener,
                     private juce::KeyListener
{
public:
    explicit HostKeyboard (juce::Component& editor);
    ~HostKeyboard() override;

    // To be called when the editor's parents change: unused keys are taken
    // from the top of the editor's window.
    void followTopLevel();

private:
    void globalFocusChanged (juce::Component* focused) override;
    void mouseEnter (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    bool isEditingText (juce::Component* focused) const;
    juce::TextEditor* openTextField() const;
    void rememberHostFocus();
    void takeFocus();
    void giveFocusBack();

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> topLevel;
    unsigned long hostFocus = 0; // an X window of the host's, 0 for none known
    bool editingText = false;
    juce::KeyPress lastSent;
    juce::uint32 lastSentAt = 0;
    static constexpr juce::uint32 echoMilliseconds = 100;

    JUCE_DECLARE_NON_COPYABLE (HostKeyboard)
};
