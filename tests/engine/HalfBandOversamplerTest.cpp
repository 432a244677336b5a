#include "engine/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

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

    // The true-peak signals of EBU Tech 3341 (cases 15 to 23), synthesised
    // at 48 kHz in both channels, and two sines near the stopbands' edges.
    // Each row's level is its band-limited (true) peak in dBTP.
    struct TruePeakSignal
    {
        const char* name;
        enum Kind { sine, pulses } kind;
        double frequencyRatio;  // of the sample rate
        double phaseDegrees;    // sine: at sample 0; pulses: the peak's offset from a sample, in degrees of one sample
        double levelDb;
    };

    const TruePeakSignal truePeakSignals[] = {
        // Sines whose peaks fall on or halfway between the samples.
        { "3341-15: fs/4, 0 degrees, -6 dBTP", TruePeakSignal::sine, 0.25, 0.0, -6.0 },
        { "3341-16: fs/4, 45 degrees, -6 dBTP", TruePeakSignal::sine, 0.25, 45.0, -6.0 },
        { "3341-17: fs/6, 60 degrees, -6 dBTP", TruePeakSignal::sine, 1.0 / 6.0, 60.0, -6.0 },
        { "3341-18: fs/8, 67.5 degrees, -6 dBTP", TruePeakSignal::sine, 0.125, 67.5, -6.0 },
        { "3341-19: fs/4, 45 degrees, +3 dBTP", TruePeakSignal::sine, 0.25, 45.0, 3.0 },
        // 0 dBTP peaks of wide-band material: band-limited pulses (up to
        // 0.4 fs) whose peak lies 0, 1/4, 1/2 and 3/4 of a sample off the grid.
        { "3341-20: pulses on the samples, 0 dBTP", TruePeakSignal::pulses, 0.4, 0.0, 0.0 },
        { "3341-21: pulses 1/4 sample off, 0 dBTP", TruePeakSignal::pulses, 0.4, 90.0, 0.0 },
        { "3341-22: pulses 1/2 sample off, 0 dBTP", TruePeakSignal::pulses, 0.4, 180.0, 0.0 },
        { "3341-23: pulses 3/4 sample off, 0 dBTP", TruePeakSignal::pulses, 0.4, 270.0, 0.0 },
        // Near the first stage's transition band, where a wrong tap shows most.
        { "0.23 fs, -2 dBTP", TruePeakSignal::sine, 0.23, 10.0, -2.0 },
        { "0.45 fs, -6 dBTP", TruePeakSignal::sine, 0.45, 0.0, -6.0 },
    };

    juce::AudioBuffer<float> synthesise (const TruePeakSignal& s, int numSamples)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        buffer.clear();
        const double amplitude = std::pow (10.0, s.levelDb / 20.0);
        const double phase = juce::degreesToRadians (s.phaseDegrees);

        if (s.kind == TruePeakSignal::sine)
        {
            // Faded in over 10 ms: a sine that starts at full level rings
            // in every interpolator above its own peak.
            constexpr int fade = 480;

            for (int i = 0; i < numSamples; ++i)
            {
                const double gain = i < fade ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * i / fade) : 1.0;
                buffer.setSample (0, i, (float) (gain * amplitude * std::sin (juce::MathConstants<double>::twoPi * s.frequencyRatio * i + phase)));
            }
        }
        else
        {
            // A Hann-windowed sinc every 100 ms, the polarity alternating.
            constexpr int halfLength = 64, spacing = 4800;
            const double offset = s.phaseDegrees / 360.0;

            for (int centre = spacing / 2, sign = 1; centre + halfLength < numSamples; centre += spacing, sign = -sign)
            {
                for (int i = centre - halfLength; i <= centre + halfLength; ++i)
                {
                    const double t = i - centre - offset;
                    const double x = juce::MathConstants<double>::pi * 2.0 * s.frequencyRatio * t;
                    const double sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (x) / x;
                    const double window = 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * t / (halfLength + 1));
                    buffer.setSample (0, i, (float) (sign * amplitude * sinc * window));
                }
            }
        }

        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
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

// The same comparison on the EBU true-peak signals: for every exponent and
// block size the framework's samples and peak, and at the 4x that 48 kHz
// gets, the signal's true peak within the tolerance of Tech 3341.
TEST (HalfBandOversampler, UpsamplesTheTech3341TruePeakSignalsAsTheFramework)
{
    const int blockSizes[] = { 1, 17, 512, 8192 };

    for (const auto& signal : truePeakSignals)
    {
        const auto samples = synthesise (signal, 24000);

        for (int exponent = 0; exponent <= 4; ++exponent)
        {
            for (const int blockSize : blockSizes)
            {
                SCOPED_TRACE (juce::String (signal.name) + ", exponent " + juce::String (exponent) + ", blocks of " + juce::String (blockSize));

                HalfBandOversampler ours (numChannels, exponent, blockSize);
                juce::dsp::Oversampling<float> reference (numChannels, (size_t) exponent,
                                                          juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, false);
                reference.initProcessing ((size_t) blockSize);

                Comparison result;
                compare (ours, reference, samples, blockSize, result);

                EXPECT_LE (result.largestDifference, 1.0e-6f);
                EXPECT_NEAR (toDecibels (result.ourPeak), toDecibels (result.referencePeak), 0.001);

                if (exponent == 2 && std::string (signal.name).rfind ("3341", 0) == 0)
                {
                    EXPECT_LE (toDecibels (result.ourPeak), signal.levelDb + 0.2);
                    EXPECT_GE (toDecibels (result.ourPeak), signal.levelDb - 0.4);
                }
            }
        }
    }
}

// Where the processor has AVX the stages sum eight outputs to a register;
// the samples must be the four-wide code's to the last bit, or the true
// peak would depend on the machine. Block sizes that leave the wide groups
// a remainder, and one and two channels, which run in different lanes.
TEST (HalfBandOversampler, WideVectorsGiveTheSameSamplesToTheLastBit)
{
    for (int channels = 1; channels <= 2; ++channels)
    {
        for (int exponent = 1; exponent <= 4; ++exponent)
        {
            for (const int blockSize : { 1, 17, 100, 512, 4096 })
            {
                SCOPED_TRACE ("channels " + std::to_string (channels) + ", exponent " + std::to_string (exponent)
                              + ", blocks of " + std::to_string (blockSize));

                HalfBandOversampler wide (channels, exponent, blockSize, true);
                HalfBandOversampler narrow (channels, exponent, blockSize, false);
                ASSERT_FALSE (narrow.usesWideVectors());

                if (exponent == 1 && blockSize == 1 && ! wide.usesWideVectors())
                    std::cout << "This processor has no AVX: only the four-wide code runs here." << std::endl;

                const auto signal = noise (juce::jmax (3000, blockSize * 3), channels * 1000 + exponent * 100 + blockSize);
                int64_t compared = 0;

                for (int position = 0; position < signal.getNumSamples(); position += blockSize)
                {
                    const int n = juce::jmin (blockSize, signal.getNumSamples() - position);
                    const float* input[numChannels] = { signal.getReadPointer (0, position), signal.getReadPointer (1, position) };
                    const float* const* a = wide.processSamplesUp (input, n);
                    const float* const* b = narrow.processSamplesUp (input, n);

                    for (int ch = 0; ch < channels; ++ch)
                    {
                        for (int i = 0; i < n << exponent; ++i)
                            ASSERT_EQ (a[ch][i], b[ch][i]) << "channel " << ch << ", sample " << (position << exponent) + i;

                        compared += n << exponent;
                    }
                }

                EXPECT_GT (compared, 0);
            }
        }
    }
}
