// Cost of the measurement per second of 48 kHz stereo audio in 512-sample
// blocks, for the engine alone and for the whole processor (gain stages
// included). "realtime_factor" is seconds of audio measured per second of CPU.

#include "processor/DorvikAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int blocksPerSecond = 48000 / blockSize; // 93 blocks, 0.992 s

    juce::AudioBuffer<float> makeSignal()
    {
        juce::AudioBuffer<float> buffer (2, blockSize * blocksPerSecond);
        juce::Random random (42);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.3f * std::sin ((float) i * 0.0654f) + 0.05f * (random.nextFloat() - 0.5f));

        return buffer;
    }

    template <typename Process>
    void runSecondOfAudio (benchmark::State& state, Process&& process)
    {
        const auto signal = makeSignal();
        juce::AudioBuffer<float> block (2, blockSize);

        for (auto _ : state)
        {
            for (int b = 0; b < blocksPerSecond; ++b)
            {
                block.copyFrom (0, 0, signal, 0, b * blockSize, blockSize);
                block.copyFrom (1, 0, signal, 1, b * blockSize, blockSize);
                process (block);
            }

            benchmark::ClobberMemory();
        }

        const double audioSeconds = (double) state.iterations() * blocksPerSecond * blockSize / sampleRate;
        state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    }
}

static void engineProcessing (benchmark::State& state)
{
    LoudnessEngine engine;
    engine.prepareToPlay (sampleRate, 2, blockSize);
    runSecondOfAudio (state, [&] (juce::AudioBuffer<float>& block) { engine.processBlock (block); });
}
BENCHMARK (engineProcessing)->Unit (benchmark::kMillisecond);

static void processorProcessing (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    DorvikAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    *processor.adjustmentGainParameter = 3.0f;
    processor.handleUpdateNowIfNeeded();
    juce::MidiBuffer midi;
    runSecondOfAudio (state, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
}
BENCHMARK (processorProcessing)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
