/*
 * Builds the sliding grey settings card and manages its floating counterpart. The constructor
 * creates the docked Settings frame and the two header buttons, then binds showFloatingValue to
 * the showFloatingSettingsWindow mirror. The show/hide button animates the card between hiddenX
 * and hiddenX + frameWidth. The detach button only turns the key on. Each change of the key
 * reaches followFloatingValue. That method either hides the card and opens or reshows the floating
 * window, or destroys the window and returns the card slid in; onFloatingWindowChanged is called
 * in both cases.
 */
#include "SettingsPanel.h"

#include "EditorOnScreen.h"

#include "../../processor/DorvikAudioProcessor.h"
#include "../shared/ViewMirrors.h"

SettingsPanel::SettingsPanel (DorvikAudioProcessor& p, juce::Component& c, ViewMirrors& m,
                              Settings::PresetValues& values)
    : processor (p), container (c), mirrors (m), presetValues (values), helpTexts (m), windowStateText (p.floatingSettingsWindowState)
{
    detachButton.addListener (this);
    addAndMakeVisible (detachButton);
    showOrHideButton.addListener (this);
    addAndMakeVisible (showOrHideButton);

    // The docked frame gets the main view as its container; the floating frame in
    // openFloatingWindow gets nullptr.
    settings = std::make_unique<Settings> (processor, mirrors, &container, presetValues);
    settings->setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (*settings);
    // 407 = frameWidth 380 + handleWidth 27.
    setSize (407, 268);

    helpTexts.add (&detachButton, "Opens the settings panel in a separate window.");
    helpTexts.add (&showOrHideButton, "Shows or hides the settings panel.");

    showFloatingValue.referTo (mirrors.getMirror (&DorvikAudioProcessor::showFloatingSettingsWindow));
    showFloatingValue.addListener (this);

    // A key that is already on, for example from a restored host state, sends no change
    // notification, so the floating window is opened here directly.
    if ((bool) showFloatingValue.getValue())
    {
        setVisible (false);
        openFloatingWindow();
    }
}

SettingsPanel::~SettingsPanel()
{
    // Closing the editor takes the window with it but leaves the key on, so
    // the next editor opens it again.
    showFloatingValue.removeListener (this);
    floatingWindow.reset();
    // Stops a slide that is still running, so the animator keeps no pointer to this component.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    // Unhooks the docked frame from the lookAndFeel member before these members are destroyed.
    settings->setLookAndFeel (nullptr);
}

void SettingsPanel::setHiddenPosition (int x, int y)
{
    setTopLeftPosition (x, y);
    // Only x is remembered. Sliding and re-docking keep the current y.
    hiddenX = x;
}

void SettingsPanel::slideTo (bool show)
{
    isShown = show;
    // Example: with hiddenX = -380, the card slides out to x = 0, where the whole 380-pixel frame
    // is visible. Slid in, only the 27-pixel handle shows.
    const int targetX = show ? hiddenX + frameWidth : hiddenX;
    // The slide takes 300 ms, ends fully opaque, uses no proxy and has zero start and end speeds.
    juce::Desktop::getInstance().getAnimator().animateComponent (this, getBounds().withX (targetX), 1.0f, 300, false,
                                                                 0.0, 0.0);
}

void SettingsPanel::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    juce::Path card;
    // The body stops short of the handle column. The plain rectangle squares off the body's left
    // corners. The 30-pixel rounded strip spans the full width and forms the handle's tab.
    card.addRoundedRectangle (0.0f, 0.0f, w - (float) handleWidth, h, 6.0f);
    card.addRectangle (0.0f, 0.0f, 6.0f, h);
    card.addRoundedRectangle (0.0f, 0.0f, w, 30.0f, 6.0f);
    g.setColour (juce::Colour (127, 127, 127));
    g.fillPath (card);
}

void SettingsPanel::resized()
{
    const int w = getWidth();
    detachButton.setBounds (3, 3, 32, 24);
    // The button spans from x = 35 to 3 pixels before the right edge, so it covers the header and
    // the handle tab.
    showOrHideButton.setBounds (35, 3, w - 38, 24);
    settings->setBounds (0, 27, frameWidth, juce::jmax (0, getHeight() - 27));
}

bool SettingsPanel::hitTest (int x, int y)
{
    // Below the handle the strip lets clicks through to the meters.
    if (y >= getHeight())
        return false;

    // In the handle column only the top 30 pixels, the tab, take clicks.
    if (x >= getWidth() - handleWidth)
        return y < 30;

    return true;
}

void SettingsPanel::buttonClicked (juce::Button* button)
{
    if (button == &showOrHideButton)
        slideTo (! isShown);
    else if (button == &detachButton)
        showFloatingValue = true;
}

void SettingsPanel::followFloatingValue()
{
    if ((bool) showFloatingValue.getValue())
    {
        setVisible (false);

        if (floatingWindow == nullptr)
            openFloatingWindow();
        else
            floatingWindow->setVisible (true); // closed and opened again before this call

        if (onFloatingWindowChanged)
            onFloatingWindowChanged();

        return;
    }

    // Also when a host state or a preset turned the key off: the window
    // goes, and the settings are docked again.
    floatingWindow.reset();

    if (onFloatingWindowChanged)
        onFloatingWindowChanged();

    if (! isVisible())
    {
        // Cancels any slide, then re-docks the card at its slid-in place with isShown cleared, so
        // the next handle click slides it out.
        juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
        setTopLeftPosition (hiddenX, getY());
        isShown = false;
        setVisible (true);
    }
}

void SettingsPanel::openFloatingWindow()
{
    // The floating frame has no container, unlike the docked one.
    auto frame = std::make_unique<Settings> (processor, mirrors, nullptr, presetValues);
    frame->setLookAndFeel (&lookAndFeel);
    frame->setSize (frameWidth, FloatingToolWindow::defaultHeight);
    // The window shares showFloatingValue with the panel. The lambda reports whether this panel's
    // editor is on screen.
    floatingWindow = std::make_unique<FloatingToolWindow> (std::move (frame), showFloatingValue, windowStateText,
                                                           processor.getStateLock(), lookAndFeel,
                                                           [this] { return EditorOnScreen::isShown (*this); });
}
