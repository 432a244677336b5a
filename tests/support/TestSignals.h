#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <vector>

// Signal generators and a block feeder shared by the engine and processor
// tests.
namespace TestSignals
{
    inline float dbToGain (double decibels) { return (float) std::pow (10.0, decibels / 20.0); }

    // A sine of the given peak level (dBFS) written into the listed channels
    // of buffer from startSample on; phase continues from sampleOffset.
    inline void writeSine (juce::AudioBuffer<float>& buffer, std::initializer_list<int> channels, double frequency,
                           double levelDb, double sampleRate, int64_t sampleOffset = 0)
    {
        const double amplitude = std::pow (10.0, levelDb / 20.0);

        for (int ch : channels)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency
                                                                        * (double) (sampleOffset + i) / sampleRate)));
    }

    inline juce::AudioBuffer<float> sine (int numChannels, std::initializer_list<int> channels, double frequency,
                                          double levelDb, double sampleRate, int numSamples)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        buffer.clear();
        writeSine (buffer, channels, frequency, levelDb, sampleRate);
        return buffer;
    }

    // Feeds samples [from, to) of signal in pieces of at most blockSize.
    template <typename Consumer>
    void feed (const juce::AudioBuffer<float>& signal, int from, int to, int blockSize, Consumer&& consume)
    {
        juce::AudioBuffer<float> block (signal.getNumChannels(), blockSize);

        for (int position = from; position < to; position += blockSize)
        {
            const int n = juce::jmin (blockSize, to - position);
            block.setSize (signal.getNumChannels(), n, false, false, true);

            for (int ch = 0; ch < signal.getNumChannels(); ++ch)
                block.copyFrom (ch, 0, signal, ch, position, n);

            consume (block);
        }
    }
}

namespace TestSignals
{
    struct Segment
    {
        double levelDb;   // peak level of the sine in dBFS; below -300 is silence
        double seconds;
    };

    // Consecutive 1 kHz (or other) sine segments with continuous phase, the
    // same in every channel: the EBU Tech 3341/3342 test signals.
    inline juce::AudioBuffer<float> segments (int numChannels, double sampleRate, const std::vector<Segment>& parts,
                                              double frequency = 1000.0)
    {
        int64_t total = 0;
        for (const auto& part : parts)
            total += (int64_t) std::llround (part.seconds * sampleRate);

        juce::AudioBuffer<float> buffer (numChannels, (int) total);
        int64_t position = 0;

        for (const auto& part : parts)
        {
            const auto n = (int64_t) std::llround (part.seconds * sampleRate);
            const double amplitude = part.levelDb > -300.0 ? std::pow (10.0, part.levelDb / 20.0) : 0.0;

            for (int64_t i = position; i < position + n; ++i)
            {
                const auto value = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency
                                                                  * (double) i / sampleRate));
                for (int ch = 0; ch < numChannels; ++ch)
                    buffer.setSample (ch, (int) i, value);
            }

            position += n;
        }

        return buffer;
    }
}
