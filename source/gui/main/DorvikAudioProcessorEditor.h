#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class DorvikAudioProcessor;

// The plug-in window. Shows the current momentary and short-term loudness as
// text until the meter views take its place.
class DorvikAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   private juce::Timer
{
public:
    explicit DorvikAudioProcessorEditor (DorvikAudioProcessor& processor);
    ~DorvikAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;

    DorvikAudioProcessor& dorvikProcessor;
    float momentary = -400.0f;
    float shortTerm = -400.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DorvikAudioProcessorEditor)
};
