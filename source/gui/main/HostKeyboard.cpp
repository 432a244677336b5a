// The framework's X11 declarations (its display and its table of Xlib
// functions) come with its GUI header only when asked for before it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "HostKeyboard.h"

#include <utility>

#if JUCE_LINUX || JUCE_BSD

namespace
{
    struct XWindowPlace
    {
        ::Window window = 0;
        ::Window parent = 0;
        ::Window root = 0;
    };

    ::Display* frameworkDisplay() { return juce::XWindowSystem::getInstance()->getDisplay(); }

    XWindowPlace placeOf (::Display* display, ::Window window)
    {
        XWindowPlace place { window };
        ::Window* children = nullptr;
        unsigned int count = 0;

        if (juce::X11Symbols::getInstance()->xQueryTree (display, window, &place.root, &place.parent, &children, &count) == 0)
            return {};

        if (children != nullptr)
            juce::X11Symbols::getInstance()->xFree (children);

        return place;
    }

    bool isWithin (::Display* display, ::Window window, ::Window ancestor)
    {
        while (window != 0)
        {
            if (window == ancestor)
                return true;

            const auto place = placeOf (display, window);
            window = place.parent == place.root ? 0 : place.parent;
        }

        return false;
    }

    // The editor's own X window, when it lies inside a host's window. The
    // standalone program's window lies inside its window manager's frame,
    // which is no host to hand keys to.
    ::Window embeddedWindowOf (const juce::Component& editor)
    {
        if (juce::JUCEApplicationBase::isStandaloneApp())
            return 0;

        auto* peer = editor.getPeer();
        auto* display = frameworkDisplay();

        if (peer == nullptr || display == nullptr)
            return 0;

        const auto window = (::Window) peer->getNativeHandle();
        const auto place = placeOf (display, window);
        return place.parent != 0 && place.parent != place.root ? window : 0;
    }

    ::Window currentFocus (::Display* display)
    {
        ::Window focus = 0;
        int revert = 0;
        juce::X11Symbols::getInstance()->xGetInputFocus (display, &focus, &revert);

        // None and PointerRoot name no window to give the keys to.
        return focus == None || focus == PointerRoot ? 0 : focus;
    }

    ::Window topLevelOf (::Display* display, ::Window window)
    {
        auto place = placeOf (display, window);

        while (place.parent != 0 && place.parent != place.root)
            place = placeOf (display, place.parent);

        return place.window;
    }

    // The framework's key code back to the key's X symbol.
    KeySym keySymOf (const juce::KeyPress& key)
    {
        constexpr int extendedKey = 0x10000000;
        const auto code = key.getKeyCode();

        if ((code & extendedKey) != 0)
            return (KeySym) (0xff00 | (code & 0xff));

        if (code == juce::KeyPress::tabKey || code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey
            || code == juce::KeyPress::backspaceKey)
            return (KeySym) (0xff00 | code);

        return code < 0x100 ? (KeySym) code : (KeySym) (0x01000000 | code);
    }

    unsigned int stateOf (juce::ModifierKeys modifiers)
    {
        return (modifiers.isShiftDown() ? ShiftMask : 0u) | (modifiers.isCtrlDown() ? ControlMask : 0u)
             | (modifiers.isAltDown() ? Mod1Mask : 0u);
    }
}

HostKeyboard::HostKeyboard (juce::Component& e) : editor (e)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    editor.addMouseListener (this, true);
}

HostKeyboard::~HostKeyboard()
{
    if (topLevel != nullptr)
        topLevel->removeKeyListener (this);

    editor.removeMouseListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void HostKeyboard::followTopLevel()
{
    auto* top = editor.getTopLevelComponent();

    if (top == topLevel.getComponent())
        return;

    if (topLevel != nullptr)
        topLevel->removeKeyListener (this);

    topLevel = top;

    if (top != nullptr)
        top->addKeyListener (this);
}

bool HostKeyboard::isEditingText (juce::Component* focused) const
{
    auto* text = dynamic_cast<juce::TextEditor*> (focused);
    return text != nullptr && ! text->isReadOnly() && editor.isParentOf (text);
}

juce::TextEditor* HostKeyboard::openTextField() const
{
    // Breadth first through the editor's components: few, and a field's
    // editor sits a few levels down.
    juce::Array<juce::Component*> next { &editor };

    for (int i = 0; i < next.size(); ++i)
    {
        auto* component = next.getUnchecked (i);

        if (auto* text = dynamic_cast<juce::TextEditor*> (component); text != nullptr && ! text->isReadOnly()
                                                                      && text->isShowing())
            return text;

        next.addArray (component->getChildren());
    }

    return nullptr;
}

void HostKeyboard::globalFocusChanged (juce::Component* focused)
{
    if (isEditingText (focused))
        takeFocus();
    else
        giveFocusBack();
}

// The host's focus before a click could move it: the framework takes the X
// focus for a field before the field hears of the click.
void HostKeyboard::mouseEnter (const juce::MouseEvent&)
{
    rememberHostFocus();
}

void HostKeyboard::rememberHostFocus()
{
    const auto own = embeddedWindowOf (editor);
    auto* display = frameworkDisplay();

    if (own == 0)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto focus = currentFocus (display);

    if (focus != 0 && ! isWithin (display, focus, own))
        hostFocus = focus;
}

void HostKeyboard::takeFocus()
{
    rememberHostFocus();
    editingText = true;
    const auto own = embeddedWindowOf (editor);
    auto* display = frameworkDisplay();

    if (own == 0)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock lock;

    if (! isWithin (display, currentFocus (display), own))
        juce::X11Symbols::getInstance()->xSetInputFocus (display, own, RevertToParent, CurrentTime);
}

void HostKeyboard::giveFocusBack()
{
    // Only the end of an edit gives the keyboard back: a menu or a dialog of
    // the editor's takes it for keys of its own.
    if (! std::exchange (editingText, false))
        return;

    const auto own = embeddedWindowOf (editor);
    auto* display = frameworkDisplay();

    if (own == 0 || hostFocus == 0)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // A window of the host's that has gone since answers with an error,
    // which stays on the framework's connection (XErrorsKeptFromHost).
    if (isWithin (display, currentFocus (display), own))
        juce::X11Symbols::getInstance()->xSetInputFocus (display, hostFocus, RevertToParent, CurrentTime);
}

bool HostKeyboard::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto own = embeddedWindowOf (editor);
    auto* display = frameworkDisplay();

    if (own == 0)
        return false;

    // A field open without the keyboard: the key went past it. One the
    // field has no use for goes on to the host as any other.
    if (auto* field = openTextField(); field != nullptr && ! field->hasKeyboardFocus (false))
    {
        field->grabKeyboardFocus();
        takeFocus();

        // Return closes the field and deletes it.
        if (field->keyPressed (key))
            return true;
    }

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    const auto code = x->xKeysymToKeycode (display, keySymOf (key));

    if (code == 0)
        return false;

    // The host's focus now if it is elsewhere (its top-level window, with
    // the pointer over the editor), else the one it had before the editor
    // took it.
    auto target = currentFocus (display);

    if (target == 0 || isWithin (display, target, own))
        target = hostFocus != 0 ? hostFocus : topLevelOf (display, own);

    if (target == 0 || target == own)
        return false;

    // A host that hands the keys of its focus to the editor (as GTK's
    // socket does) would send the key straight back: the key that comes
    // back at once is taken, not sent again.
    const auto now = juce::Time::getMillisecondCounter();

    if (key == lastSent && now - lastSentAt < echoMilliseconds)
        return true;

    lastSent = key;
    lastSentAt = now;

    XEvent event {};
    event.xkey.type = 2; // KeyPress, a name the framework takes back from Xlib
    event.xkey.display = display;
    event.xkey.window = target;
    event.xkey.root = placeOf (display, own).root;
    event.xkey.time = CurrentTime;
    event.xkey.state = stateOf (key.getModifiers());
    event.xkey.keycode = code;
    event.xkey.same_screen = True;
    x->xSendEvent (display, target, True, KeyPressMask, &event);

    event.xkey.type = KeyRelease;
    x->xSendEvent (display, target, True, KeyReleaseMask, &event);
    x->xFlush (display);
    return true;
}

#else

HostKeyboard::HostKeyboard (juce::Component& e) : editor (e) {}
HostKeyboard::~HostKeyboard() = default;
void HostKeyboard::followTopLevel() {}
bool HostKeyboard::isEditingText (juce::Component*) const { return false; }
juce::TextEditor* HostKeyboard::openTextField() const { return nullptr; }
void HostKeyboard::globalFocusChanged (juce::Component*) {}
void HostKeyboard::mouseEnter (const juce::MouseEvent&) {}
void HostKeyboard::rememberHostFocus() {}
void HostKeyboard::takeFocus() {}
void HostKeyboard::giveFocusBack() {}
bool HostKeyboard::keyPressed (const juce::KeyPress&, juce::Component*) { return false; }

#endif
