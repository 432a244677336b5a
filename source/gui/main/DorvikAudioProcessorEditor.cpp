#include "DorvikAudioProcessorEditor.h"

#include "../../processor/DorvikAudioProcessor.h"

#include <cmath>

DorvikAudioProcessorEditor::DorvikAudioProcessorEditor (DorvikAudioProcessor& p)
    : juce::AudioProcessorEditor (p), dorvikProcessor (p), container (p)
{
    setOpaque (true);
    addAndMakeVisible (container);
    constrainer.setMinimumSize (10, 250);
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

void DorvikAudioProcessorEditor::applySize()
{
    const double factor = cachedScale / 100.0;
    setSize ((int) std::floor (cachedWidth * factor), (int) std::floor (cachedHeight * factor));
}

void DorvikAudioProcessorEditor::resized()
{
    const double scale = dorvikProcessor.interfaceSizeInPercent;
    const double factor = scale / 100.0;

    // The size at 100 % goes into the state; the container lays itself out
    // at that size and its transform scales it.
    dorvikProcessor.editorWidth = (int) std::ceil (getWidth() / factor);
    dorvikProcessor.editorHeight = (int) std::ceil (getHeight() / factor);
    container.setBounds (0, 0, dorvikProcessor.editorWidth, dorvikProcessor.editorHeight);

    const int corner = (int) (scale * 16.0 / 100.0);
    resizeCorner.setBounds (getWidth() - corner, getHeight() - corner, corner, corner);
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
