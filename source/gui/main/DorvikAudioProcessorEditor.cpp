#include "DorvikAudioProcessorEditor.h"

#include "../../processor/DorvikAudioProcessor.h"

namespace
{
    juce::String formatLoudness (float value)
    {
        return value > -300.0f ? juce::String (value, 1) + " LUFS" : juce::String ("-- LUFS");
    }
}

DorvikAudioProcessorEditor::DorvikAudioProcessorEditor (DorvikAudioProcessor& p)
    : AudioProcessorEditor (p), dorvikProcessor (p)
{
    setSize (862, 415);
    startTimerHz (20);
}

DorvikAudioProcessorEditor::~DorvikAudioProcessorEditor()
{
    stopTimer();
}

void DorvikAudioProcessorEditor::timerCallback()
{
    const float newMomentary = dorvikProcessor.getMomentaryLoudness();
    const float newShortTerm = dorvikProcessor.getShortTermLoudness();

    if (newMomentary != momentary || newShortTerm != shortTerm)
    {
        momentary = newMomentary;
        shortTerm = newShortTerm;
        repaint();
    }
}

void DorvikAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.setFont (20.0f);

    auto area = getLocalBounds().reduced (20);
    g.drawText ("Dorvik 2", area.removeFromTop (30), juce::Justification::centredLeft);
    g.drawText ("Momentary: " + formatLoudness (momentary), area.removeFromTop (30), juce::Justification::centredLeft);
    g.drawText ("Short-term: " + formatLoudness (shortTerm), area.removeFromTop (30), juce::Justification::centredLeft);
}
