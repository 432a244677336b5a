#include "DorvikAudioProcessorEditor.h"

#include "../shared/QueuedXEvents.h"
#include "XErrorsKeptFromHost.h"
#include "../../processor/DorvikAudioProcessor.h"

#include <cmath>

DorvikAudioProcessorEditor::DorvikAudioProcessorEditor (DorvikAudioProcessor& p)
    : juce::AudioProcessorEditor (p), dorvikProcessor (p), container (p)
{
    // Before the window exists: a host may destroy it before it closes us.
    XErrorsKeptFromHost::keepWhileFrameworkDisplayIsOpen();

    setOpaque (true);
    addAndMakeVisible (container);
    constrainer.setMinimumSize (10, 250);
    constrainer.setMaximumSize (maximumWindowSide, maximumWindowSide);
    addAndMakeVisible (resizeCorner);

    {
        // A host may set the state from another thread meanwhile.
        const juce::ScopedLock lock (dorvikProcessor.getStateLock());
        cachedWidth = dorvikProcessor.editorWidth;
        cachedHeight = dorvikProcessor.editorHeight;
        cachedScale = dorvikProcessor.interfaceSizeInPercent;
    }

    applyScale (scaleThatFits (cachedScale));
    applySize();
    startTimerHz (20);
}

juce::Rectangle<int> DorvikAudioProcessorEditor::screenArea() const
{
    if (screenAreaOverride.has_value())
        return *screenAreaOverride;

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();

    // No display at all (a host without one): nothing to fit.
    return display != nullptr ? display->userArea : juce::Rectangle<int> (maximumWindowSide, maximumWindowSide);
}

double DorvikAudioProcessorEditor::scaleThatFits (double scale) const
{
    const auto area = screenArea();
    const double widthFit = (area.getWidth() - frameAllowance) * 100.0 / juce::jmax (1, cachedWidth);
    const double heightFit = (area.getHeight() - frameAllowance) * 100.0 / juce::jmax (1, cachedHeight);

    // Never below the smallest interface size the settings offer.
    return juce::jmin (scale, juce::jmax (50.0, std::floor (juce::jmin (widthFit, heightFit))));
}

void DorvikAudioProcessorEditor::applyScale (double scale)
{
    if (scale == appliedScale)
        return;

    appliedScale = scale;
    container.setTransform (scale == 100.0 ? juce::AffineTransform() : juce::AffineTransform::scale ((float) (scale / 100.0)));
}

void DorvikAudioProcessorEditor::setScreenArea (std::optional<juce::Rectangle<int>> area)
{
    screenAreaOverride = area;
    applyScale (scaleThatFits (cachedScale));
    applySize();
}

bool DorvikAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // The way back from an interface size that hides the settings.
    if (key == juce::KeyPress ('0', juce::ModifierKeys::commandModifier, 0))
    {
        {
            const juce::ScopedLock lock (dorvikProcessor.getStateLock());
            dorvikProcessor.interfaceSizeInPercent = 100.0;
        }

        followProcessor();
        return true;
    }

    return false;
}

void DorvikAudioProcessorEditor::parentHierarchyChanged()
{
    hostKeyboard.followTopLevel();
}

DorvikAudioProcessorEditor::~DorvikAudioProcessorEditor()
{
    stopTimer();
}

juce::Point<int> DorvikAudioProcessorEditor::windowSizeFor (int width, int height, double scale)
{
    const double factor = scale / 100.0;
    const auto side = [factor] (int size)
    {
        return (int) juce::jlimit (1.0, (double) maximumWindowSide, std::floor (size * factor));
    };

    return { side (width), side (height) };
}

void DorvikAudioProcessorEditor::applySize()
{
    const auto size = windowSizeFor (cachedWidth, cachedHeight, appliedScale);
    setSize (size.x, size.y);
}

void DorvikAudioProcessorEditor::resized()
{
    // Whatever asks for it (the corner, the host, a state), a window past
    // the limit would make the framework's repaint image too large to
    // allocate.
    if (getWidth() > maximumWindowSide || getHeight() > maximumWindowSide)
    {
        setSize (juce::jmin (getWidth(), maximumWindowSide), juce::jmin (getHeight(), maximumWindowSide));
        return;
    }

    const double scale = appliedScale;
    const double factor = scale / 100.0;
    const auto applied = windowSizeFor (cachedWidth, cachedHeight, scale);
    const auto contentSide = [factor] (int windowSide, int appliedSide, int storedSide)
    {
        // floor on the way out and ceil on the way back do not meet at every
        // scale: a side that is still the applied one keeps the stored size.
        return windowSide == appliedSide && (int) std::floor (storedSide * factor) == appliedSide
                   ? storedSide
                   : (int) std::ceil (windowSide / factor);
    };
    const int contentWidth = contentSide (getWidth(), applied.x, cachedWidth);
    const int contentHeight = contentSide (getHeight(), applied.y, cachedHeight);

    // Only the user's resize changes the state: opening the window, and the
    // room a host's own window gives it, must not mark the project as
    // modified.
    if (constrainer.isApplyingUserSize() && (getWidth() != applied.x || getHeight() != applied.y))
    {
        {
            // A host may load or save the state on its own thread meanwhile.
            const juce::ScopedLock lock (dorvikProcessor.getStateLock());
            dorvikProcessor.editorWidth = cachedWidth = contentWidth;
            dorvikProcessor.editorHeight = cachedHeight = contentHeight;
        }

        dorvikProcessor.notifyHostOfStateChange();
    }

    container.setBounds (0, 0, contentWidth, contentHeight);

    const int corner = (int) (scale * 16.0 / 100.0);
    resizeCorner.setBounds (getWidth() - corner, getHeight() - corner, corner, corner);
}

void DorvikAudioProcessorEditor::timerCallback()
{
    // The floating settings' window included: they share the connection.
    QueuedXEvents::handOver (*this);

    // A host may set the state from another thread meanwhile.
    const juce::ScopedLock lock (dorvikProcessor.getStateLock());
    followProcessor();
}

void DorvikAudioProcessorEditor::followProcessor()
{
    const int width = dorvikProcessor.editorWidth;
    const int height = dorvikProcessor.editorHeight;
    const double scale = dorvikProcessor.interfaceSizeInPercent;

    if (width == cachedWidth && height == cachedHeight && scale == cachedScale)
        return;

    cachedWidth = width;
    cachedHeight = height;
    cachedScale = scale;
    applyScale (scaleThatFits (scale));
    applySize();
    dorvikProcessor.notifyHostOfStateChange();
}

//==============================================================================
// The processor's one reference to the GUI, defined here rather than with the
// processor: the processor library then builds and links without any of our
// views, and programs that run it headless define it to return no editor
// (tests/support/ProcessorWithoutEditor.cpp).
juce::AudioProcessorEditor* DorvikAudioProcessor::createEditor()
{
    // The editor reads the state as it builds itself.
    const juce::ScopedLock lock (stateLock);
    return new DorvikAudioProcessorEditor (*this);
}

// The plug-in's entry point, which the framework's wrappers call, is in the
// same object file as createEditor(): the linker takes this file out of the
// GUI library for the entry point, before the processor library, whose
// processor needs createEditor(), comes up on the link line. With the entry
// point in the processor library, nothing would ask for this file in time.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DorvikAudioProcessor();
}
