#include "engine/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr int numChannels = 2;

    // Full-scale white noise: every frequency up to Nyquist, the hardest
    // input for the stopbands and the one that shows any wrong tap.
    juce::AudioBuffer<float> noise (int numSamples, int seed)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        juce::Random random (seed);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);

        return buffer;
    }

    // Sines whose peaks fall between samples, as in the true-peak
    // conformance cases, at the relative frequencies that reach the
    // stopbands' edges.
    juce::AudioBuffer<float> interSamplePeaks (int numSamples, double frequencyRatio, double phaseDegrees, double levelDb)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        const double amplitude = std::pow (10.0, levelDb / 20.0);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequencyRatio * i
                                                                        + juce::degreesToRadians (phaseDegrees))));

        return buffer;
    }

    double toDecibels (float peak) { return 20.0 * std::log10 ((double) peak); }

    struct Comparison
    {
        float largestDifference = 0.0f;
        float ourPeak = 0.0f;
        float referencePeak = 0.0f;
        int64_t samplesCompared = 0;
    };

    // Both oversamplers see the same blocks; a block may be shorter than the
    // capacity, as the last one of a stream is.
    void compare (HalfBandOversampler& ours, juce::dsp::Oversampling<float>& reference,
                  const juce::AudioBuffer<float>& signal, int blockSize, Comparison& result)
    {
        const int total = signal.getNumSamples();
        const int factor = (int) reference.getOversamplingFactor();

        for (int position = 0; position < total; position += blockSize)
        {
            const int n = juce::jmin (blockSize, total - position);
            const float* input[numChannels] = { signal.getReadPointer (0, position), signal.getReadPointer (1, position) };

            const float* const* upsampled = ours.processSamplesUp (input, n);
            const auto expected = reference.processSamplesUp (juce::dsp::AudioBlock<const float> (input, numChannels, (size_t) n));
            EXPECT_EQ ((int) expected.getNumSamples(), n * factor);

            for (int ch = 0; ch < numChannels; ++ch)
            {
                const float* theirs = expected.getChannelPointer ((size_t) ch);

                for (int i = 0; i < n * factor; ++i)
                {
                    result.largestDifference = juce::jmax (result.largestDifference, std::abs (upsampled[ch][i] - theirs[i]));
                    result.ourPeak = juce::jmax (result.ourPeak, std::abs (upsampled[ch][i]));
                    result.referencePeak = juce::jmax (result.referencePeak, std::abs (theirs[i]));
                    ++result.samplesCompared;
                }
            }
        }
    }
}

// The framework's oversampler is the reference: the same samples (to 1e-6 of
// full scale), the same true peak (to 0.001 dB) and the same latency, for
// every exponent and for blocks from one sample to the largest a host sends.
TEST (HalfBandOversampler, UpsamplesAsTheFrameworksEquirippleOversampler)
{
    const int blockSizes[] = { 1, 17, 64, 512, 4096, 8192 };

    for (int exponent = 0; exponent <= 4; ++exponent)
    {
        for (const int blockSize : blockSizes)
        {
            SCOPED_TRACE ("exponent " + std::to_string (exponent) + ", blocks of " + std::to_string (blockSize));

            HalfBandOversampler ours (numChannels, exponent, blockSize);
            juce::dsp::Oversampling<float> reference (numChannels, (size_t) exponent,
                                                      juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, false);
            reference.initProcessing ((size_t) blockSize);

            EXPECT_EQ (ours.getExponent(), exponent);
            EXPECT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());

            // Two and a half blocks, at least long enough to fill every
            // stage's history several times over.
            const auto signal = noise (juce::jmax (2000, blockSize * 5 / 2), exponent * 100 + blockSize);
            Comparison result;
            compare (ours, reference, signal, blockSize, result);

            // After a reset both start again from silence.
            ours.reset();
            reference.reset();
            compare (ours, reference, noise (juce::jmax (700, blockSize + blockSize / 3), blockSize + 1), blockSize, result);

            EXPECT_GT (result.samplesCompared, 0);
            EXPECT_LE (result.largestDifference, 1.0e-6f);
            EXPECT_NEAR (toDecibels (result.ourPeak), toDecibels (result.referencePeak), 0.001);
        }
    }
}

TEST (HalfBandOversampler, FindsTheFrameworksPeakOfInterSamplePeakSines)
{
    struct Case
    {
        const char* name;
        double frequencyRatio, phaseDegrees, levelDb;
    };

    const Case cases[] = {
        { "fs/4, 45 degrees, 0 dBFS", 0.25, 45.0, 0.0 },
        { "fs/4, 22.5 degrees, -3 dBFS", 0.25, 22.5, -3.0 },
        { "fs/6, 30 degrees, -1 dBFS", 1.0 / 6.0, 30.0, -1.0 },
        { "0.23 fs, -2 dBFS", 0.23, 10.0, -2.0 },
        { "0.45 fs, -6 dBFS", 0.45, 0.0, -6.0 },
    };

    for (const auto& c : cases)
    {
        for (int exponent = 0; exponent <= 4; ++exponent)
        {
            SCOPED_TRACE (juce::String (c.name) + ", exponent " + juce::String (exponent));
            constexpr int blockSize = 512;

            HalfBandOversampler ours (numChannels, exponent, blockSize);
            juce::dsp::Oversampling<float> reference (numChannels, (size_t) exponent,
                                                      juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, false);
            reference.initProcessing ((size_t) blockSize);

            Comparison result;
            compare (ours, reference, interSamplePeaks (4800, c.frequencyRatio, c.phaseDegrees, c.levelDb), blockSize, result);

            EXPECT_LE (result.largestDifference, 1.0e-6f);
            EXPECT_NEAR (toDecibels (result.ourPeak), toDecibels (result.referencePeak), 0.001);
        }
    }
}
