// EBU conformance through the whole plug-in processor: the synthesisable test
// signals of EBU Tech 3341 (loudness, true peak) and Tech 3342 (loudness
// range) at the sample rates, channel layouts and block sizes hosts use.

#include "support/ProcessorRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using TestSignals::Segment;

namespace
{
    struct LoudnessCase
    {
        const char* name;
        std::vector<Segment> segments;
        std::optional<float> integrated, range;
        float rangeTolerance = 0.1f;
    };

    const LoudnessCase tech3341Cases[] = {
        { "3341-1 -23 dBFS 20 s", { { -23.0, 20.0 } }, -23.0f, {} },
        { "3341-2 -33 dBFS 20 s", { { -33.0, 20.0 } }, -33.0f, {} },
        { "3341-3 -36/-23/-36", { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }, -23.0f, {} },
        { "3341-4 -72/-36/-23/-36/-72", { { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } }, -23.0f, {} },
        { "3341-5 -26/-20/-26", { { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }, -23.0f, {} },
        // Tech 3342 allows ±1 LU; the meter is expected to be far closer.
        { "3342-1 -20/-30", { { -20.0, 20.0 }, { -30.0, 20.0 } }, {}, 10.0f, 0.1f },
        { "3342-2 -20/-15", { { -20.0, 20.0 }, { -15.0, 20.0 } }, {}, 5.0f, 0.1f },
        { "3342-3 -40/-20", { { -40.0, 20.0 }, { -20.0, 20.0 } }, {}, 20.0f, 0.1f },
        { "3342-4 -50/-35/-20/-35/-50", { { -50.0, 20.0 }, { -35.0, 20.0 }, { -20.0, 20.0 }, { -35.0, 20.0 }, { -50.0, 20.0 } }, {}, 15.0f, 0.1f },
    };

    struct Format
    {
        double sampleRate;
        int blockSize;
    };

    const Format formats[] = { { 44100.0, 441 }, { 48000.0, 512 }, { 96000.0, 1024 }, { 192000.0, 4096 } };

    juce::String describe (const Format& f, int channels)
    {
        return juce::String (f.sampleRate / 1000.0, 1) + " kHz, " + (channels == 1 ? "mono" : "stereo") + ", blocks of "
             + juce::String (f.blockSize);
    }
}

TEST (Conformance, Tech3341IntegratedAndTech3342LoudnessRange)
{
    for (const auto& format : formats)
    {
        for (const auto& c : tech3341Cases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + describe (format, 2));
            const auto r = ProcessorRun::measure (TestSignals::segments (2, format.sampleRate, c.segments),
                                                  format.sampleRate, format.blockSize);

            if (c.integrated)
            {
                EXPECT_NEAR (r.integrated, *c.integrated, 0.1f);
            }

            if (c.range)
            {
                EXPECT_NEAR (r.loudnessRange, *c.range, c.rangeTolerance);
            }
        }
    }
}

TEST (Conformance, MonoCountsOneChannel)
{
    // A mono signal is one channel of weight 1: 3.01 dB below the same sine
    // in both channels of a stereo signal.
    for (const auto& format : formats)
    {
        SCOPED_TRACE (describe (format, 1));
        const auto r = ProcessorRun::measure (TestSignals::segments (1, format.sampleRate, { { -20.0, 20.0 } }),
                                              format.sampleRate, format.blockSize);
        EXPECT_NEAR (r.integrated, -23.01f, 0.1f);
        EXPECT_NEAR (r.maximumShortTerm, -23.01f, 0.1f);
    }
}

TEST (Conformance, MaximumMomentaryAndShortTerm)
{
    for (const auto& format : formats)
    {
        SCOPED_TRACE (describe (format, 2));

        // A steady tone: both maxima equal its loudness.
        const auto steady = ProcessorRun::measure (TestSignals::segments (2, format.sampleRate, { { -23.0, 20.0 } }),
                                                   format.sampleRate, format.blockSize);
        EXPECT_NEAR (steady.maximumMomentary, -23.0f, 0.1f);
        EXPECT_NEAR (steady.maximumShortTerm, -23.0f, 0.1f);

        // A 400 ms burst in silence fills the momentary window exactly once
        // and 2/15 of the short-term window.
        const auto burst = ProcessorRun::measure (TestSignals::segments (2, format.sampleRate,
                                                                        { { -400.0, 2.0 }, { -20.0, 0.4 }, { -400.0, 4.0 } }),
                                                  format.sampleRate, format.blockSize);
        EXPECT_NEAR (burst.maximumMomentary, -20.0f, 0.1f);
        EXPECT_NEAR (burst.maximumShortTerm, -20.0f + 10.0f * std::log10 (0.4f / 3.0f), 0.1f);
    }
}

TEST (Conformance, TruePeakOfInterSamplePeaks)
{
    // Sines whose peaks fall between samples. The band-limited peak is the
    // sine's amplitude; Tech 3341 allows +0.2 / -0.4 dB at 48 kHz with 4x.
    struct Case
    {
        const char* name;
        double frequencyRatio, phaseDegrees, levelDb;
    };

    const Case cases[] = {
        { "fs/4, 45 degrees, 0 dBFS", 0.25, 45.0, 0.0 },
        { "fs/4, 45 degrees, -6 dBFS", 0.25, 45.0, -6.0 },
        { "fs/4, 22.5 degrees, -3 dBFS", 0.25, 22.5, -3.0 },
        { "fs/6, 30 degrees, -1 dBFS", 1.0 / 6.0, 30.0, -1.0 },
        { "0.23 fs, -2 dBFS", 0.23, 10.0, -2.0 },
        { "997 Hz, -0.5 dBFS", -1.0, 0.0, -0.5 },
    };

    for (const auto& format : formats)
    {
        for (const auto& c : cases)
        {
            for (int channels : { 1, 2 })
            {
                SCOPED_TRACE (juce::String (c.name) + ", " + describe (format, channels));
                const double frequency = c.frequencyRatio > 0.0 ? c.frequencyRatio * format.sampleRate : 997.0;

                // The automatic oversampling is chosen for the audio band:
                // 20 kHz. Above it (fs/4 at 192 kHz is 48 kHz) nothing is promised.
                if (frequency > 20000.0)
                    continue;

                const auto numSamples = (int) format.sampleRate;
                juce::AudioBuffer<float> signal (channels, numSamples);
                const double amplitude = std::pow (10.0, c.levelDb / 20.0);

                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < numSamples; ++i)
                        signal.setSample (ch, i, (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / format.sampleRate
                                                                                + c.phaseDegrees * juce::MathConstants<double>::pi / 180.0)));

                const auto r = ProcessorRun::measure (signal, format.sampleRate, format.blockSize);
                EXPECT_LE (r.maximumTruePeak, c.levelDb + 0.2);
                EXPECT_GE (r.maximumTruePeak, c.levelDb - 0.4);
            }
        }
    }
}

TEST (Conformance, TruePeakWithoutOversamplingReadsTheSamples)
{
    // The same fs/4 sine at 1x: only the samples at ±0.707 are seen.
    auto processor = std::make_unique<DorvikAudioProcessor>();
    processor->automaticOversampling = false;
    processor->oversamplingExponent = 0;
    processor->prepareToPlay (48000.0, 512);
    processor->timerCallback();

    ASSERT_TRUE (processor->getTruePeakMeter().waitUntilReady());

    ASSERT_EQ (processor->getTruePeakMeter().getExponent(), 0);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (int b = 0; b < 100; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, (float) std::sin (juce::MathConstants<double>::halfPi * (b * 512 + i) + juce::MathConstants<double>::pi / 4.0));

        processor->processBlock (block, midi);
    }

    EXPECT_NEAR (processor->getMaximumTruePeak (true), -3.01f, 0.02f);
}
