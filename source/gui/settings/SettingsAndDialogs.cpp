/*
 * Owns the settings panel and the four preset dialogs for the main container and keeps them
 * placed. The constructor binds their Values to the mirrors and adds everything hidden. layout()
 * sizes the panel and moves the dialogs into whichever component hosts them now: the container, or
 * the floating window's content. It runs again when the floating flag changes, when the panel
 * reports a floating change, or when the floating content is resized. refresh() turns the
 * processor's one-shot preset flags into Value changes and the can't-save dialog.
 */
#include "SettingsAndDialogs.h"

#include "../../processor/DorvikAudioProcessor.h"
#include "../shared/ViewMirrors.h"

// The dialogs take references into presetValues, which is declared before them and so is already
// built here.
SettingsAndDialogs::SettingsAndDialogs (DorvikAudioProcessor& p, juce::Component& c, ViewMirrors& m)
    : processor (p),
      container (c),
      mirrors (m),
      savePresetDialog (p, presetValues.showSavePresetDialog),
      deletePresetDialog (p, presetValues.showDeletePresetDialog)
{
    presetValues.currentPresetIndexValue.referTo (mirrors.getMirror (ViewMirrors::ReadOut::currentPresetIndex));

    // Hidden until asked for; each comes to the front when it opens.
    for (auto* dialog : std::initializer_list<juce::Component*> { &messageDialog, &savePresetDialog, &deletePresetDialog,
                                                                   &cantSaveDialog })
        container.addChildComponent (dialog);

    panel = std::make_unique<SettingsPanel> (processor, container, mirrors, presetValues);
    container.addChildComponent (*panel);
    // Slid off to the left with only the handle's width still showing, 50 pixels from the top.
    panel->setHiddenPosition (-(panel->getWidth() - SettingsPanel::handleWidth), 50);

    if (! (bool) mirrors.getMirror (&DorvikAudioProcessor::showFloatingSettingsWindow).getValue())
        panel->setVisible (true);

    showFloatingValue.referTo (mirrors.getMirror (&DorvikAudioProcessor::showFloatingSettingsWindow));
    showFloatingValue.addListener (this);
    panel->onFloatingWindowChanged = [this] { layout(); };
    layout();
}

SettingsAndDialogs::~SettingsAndDialogs()
{
    // Listeners and the callback go before the panel is destroyed, so no layout() runs on a
    // half-torn-down object.
    showFloatingValue.removeListener (this);
    panel->onFloatingWindowChanged = nullptr;

    if (auto* host = floatingHost.getComponent())
        host->removeComponentListener (this);

    panel.reset();
}

void SettingsAndDialogs::layout()
{
    const auto area = container.getLocalBounds();
    // Fills the height below the panel's top, less 61 pixels: in a 600-high container with the
    // panel at y 50 that is 489; never negative.
    panel->setSize (panel->getWidth(), juce::jmax (0, area.getHeight() - panel->getY() - 61));

    juce::Component* host = &container;

    if (auto* window = panel->getFloatingWindow(); window != nullptr && window->getContentComponent() != nullptr)
        host = window->getContentComponent();

    // The floating window's size changes with the user's hand, not with the
    // container's.
    if (host != floatingHost.getComponent())
    {
        if (auto* old = floatingHost.getComponent())
            old->removeComponentListener (this);

        floatingHost = host != &container ? host : nullptr;

        if (auto* added = floatingHost.getComponent())
            added->addComponentListener (this);
    }

    for (auto* dialog : std::initializer_list<juce::Component*> { &messageDialog, &savePresetDialog, &deletePresetDialog,
                                                                   &cantSaveDialog })
    {
        if (dialog->getParentComponent() != host)
        {
            const bool wasVisible = dialog->isVisible();
            // Reparenting can leave a dialog behind the host's other children, so an open one is
            // raised again.
            host->addChildComponent (dialog);

            if (wasVisible)
                dialog->toFront (false);
        }

        dialog->setBounds (host->getLocalBounds());
    }
}

void SettingsAndDialogs::refresh()
{
    auto& presets = processor.presets;

    // Every preset row refills on the next count, however many there are.
    if (presets.presetListChanged)
    {
        presets.presetListChanged = false;
        // Bumped as a counter because a Value only notifies when its content changes: 3 becomes 4.
        presetValues.presetListChangedValue = (int) presetValues.presetListChangedValue.getValue() + 1;
    }

    if (presets.presetFileError)
    {
        presets.presetFileError = false;
        cantSaveDialog.setFilePath (presets.presetFileErrorPath);
        cantSaveDialog.setVisible (true);
        cantSaveDialog.toFront (false);
        // Places the dialog in the current host and sizes it before it is seen.
        layout();
    }
}
