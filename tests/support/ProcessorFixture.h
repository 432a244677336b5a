#pragma once

#include "processor/DorvikAudioProcessor.h"

#include "FreshUserFolder.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <memory>

// A prepared DorvikAudioProcessor driven the way a host drives it, with a
// play head whose transport state the test sets, and the message-thread work
// (async updates, timer ticks) run on demand instead of waiting for it.
class ProcessorFixture : public ::testing::Test
{
protected:
    class TestPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! hasPosition)
                return {};

            PositionInfo info;
            info.setIsPlaying (playing);
            info.setTimeInSamples (timeInSamples);
            info.setTimeInSeconds ((double) timeInSamples / sampleRate);
            return info;
        }

        bool hasPosition = true;
        bool playing = false;
        int64_t timeInSamples = 0;
    };

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    void SetUp() override
    {
        FreshUserFolder::clear();
        processor = std::make_unique<DorvikAudioProcessor>();
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (sampleRate, blockSize);
        tick();
    }

    void TearDown() override
    {
        processor.reset();
        FreshUserFolder::clear();
    }

    // One tick of the processor's 50 ms timer plus any pending async update.
    void tick()
    {
        processor->handleUpdateNowIfNeeded();
        processor->timerCallback();
        processor->handleUpdateNowIfNeeded();
    }

    void setGain (float decibels)
    {
        *processor->adjustmentGainParameter = decibels;
        processor->handleUpdateNowIfNeeded();
    }

    void setEnabled (bool enabled)
    {
        *processor->enableAdjustmentParameter = enabled;
        tick();
    }

    juce::AudioBuffer<float> process (juce::AudioBuffer<float> buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        playHead.timeInSamples += buffer.getNumSamples();
        return buffer;
    }

    // Runs signal through the processor block by block and returns the output.
    juce::AudioBuffer<float> processAll (const juce::AudioBuffer<float>& signal)
    {
        juce::AudioBuffer<float> output (signal.getNumChannels(), signal.getNumSamples());
        int position = 0;
        TestSignals::feed (signal, 0, signal.getNumSamples(), blockSize, [&] (const auto& block)
        {
            const auto processed = process (block);
            for (int ch = 0; ch < signal.getNumChannels(); ++ch)
                output.copyFrom (ch, position, processed, ch, 0, processed.getNumSamples());
            position += processed.getNumSamples();
        });
        return output;
    }

    juce::AudioBuffer<float> sine (double levelDb, double seconds, double frequency = 1000.0)
    {
        return TestSignals::sine (2, { 0, 1 }, frequency, levelDb, sampleRate, (int) (seconds * sampleRate));
    }

    std::unique_ptr<DorvikAudioProcessor> processor;
    TestPlayHead playHead;
};
