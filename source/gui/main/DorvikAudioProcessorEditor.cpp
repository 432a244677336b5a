#include "DorvikAudioProcessorEditor.h"

#include "../../processor/DorvikAudioProcessor.h"

#include <cmath>

DorvikAudioProcessorEditor::DorvikAudioProcessorEditor (DorvikAudioProcessor& p)
    : juce::AudioProcessorEditor (p), dorvikProcessor (p), container (p)
{
    setOpaque (true);
    addAndMakeVisible (container);
    constrainer.setMinimumSize (10, 250);
    constrainer.setMaximumSize (maximumWindowSide, maximumWindowSide);
    addAndMakeVisible (resizeCorner);

    cachedWidth = dorvikProcessor.editorWidth;
    cachedHeight = dorvikProcessor.editorHeight;
    cachedScale = dorvikProcessor.interfaceSizeInPercent;

    if (cachedScale != 100.0)
        container.setTransform (juce::AffineTransform::scale ((float) (cachedScale / 100.0)));

    applySize();
    startTimerHz (20);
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
    const auto size = windowSizeFor (cachedWidth, cachedHeight, cachedScale);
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

    const double scale = cachedScale;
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

    // Only a resize by the user or the host changes the state: opening the
    // window must not mark the project as modified.
    if (getWidth() != applied.x || getHeight() != applied.y)
    {
        dorvikProcessor.editorWidth = cachedWidth = contentWidth;
        dorvikProcessor.editorHeight = cachedHeight = contentHeight;
        dorvikProcessor.notifyHostOfStateChange();
    }

    container.setBounds (0, 0, contentWidth, contentHeight);

    const int corner = (int) (scale * 16.0 / 100.0);
    resizeCorner.setBounds (getWidth() - corner, getHeight() - corner, corner, corner);
}

void DorvikAudioProcessorEditor::timerCallback()
{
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

    if (scale != cachedScale)
        container.setTransform (juce::AffineTransform::scale ((float) (scale / 100.0)));

    cachedWidth = width;
    cachedHeight = height;
    cachedScale = scale;
    applySize();
    dorvikProcessor.notifyHostOfStateChange();
}
