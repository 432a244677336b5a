#pragma once

#include "processor/DorvikAudioProcessor.h"

#include "TestSignals.h"

#include <memory>
#include <vector>

// Measures a whole signal through a fresh DorvikAudioProcessor the way a host
// runs it (mono or stereo layout, the given sample rate and block size) and
// returns what the meter shows at the end.
namespace ProcessorRun
{
    struct Readings
    {
        float integrated, loudnessRange, maximumMomentary, maximumShortTerm, maximumTruePeak;
        float momentary, shortTerm;
    };

    inline Readings measure (const juce::AudioBuffer<float>& signal, double sampleRate, int blockSize,
                             int integratedMethod = 2)
    {
        auto processor = std::make_unique<DorvikAudioProcessor>();
        const auto set = signal.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor->setBusesLayout (layout);
        processor->integratedMeasurementMethod = integratedMethod;
        processor->prepareToPlay (sampleRate, blockSize);
        processor->timerCallback();

        // The true-peak worker builds its oversampler in the background.
        processor->getTruePeakMeter().waitUntilReady();

        juce::MidiBuffer midi;
        TestSignals::feed (signal, 0, signal.getNumSamples(), blockSize, [&] (const auto& block)
        {
            juce::AudioBuffer<float> copy (block);
            processor->processBlock (copy, midi);
        });

        return { processor->getIntegratedLoudness (true), processor->getLoudnessRange(),
                 processor->getMaximumMomentaryLoudness (true), processor->getMaximumShortTermLoudness (true),
                 processor->getMaximumTruePeak (true), processor->getMomentaryLoudness(), processor->getShortTermLoudness() };
    }
}
