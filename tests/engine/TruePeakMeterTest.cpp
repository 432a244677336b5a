#include "engine/LoudnessHistoryData.h"
#include "engine/TruePeakMeter.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace
{
    // A full-scale sine at a quarter of the sample rate whose samples fall
    // 45 degrees off its peaks: every sample is ±0.7071, the peak between
    // them is 1.0.
    juce::AudioBuffer<float> quarterRateSine (int channels, int numSamples, float amplitude = 1.0f)
    {
        juce::AudioBuffer<float> buffer (channels, numSamples);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::halfPi * i
                                                                       + juce::MathConstants<double>::pi / 4.0));

        return buffer;
    }

    void measure (TruePeakMeter& meter, const juce::AudioBuffer<float>& signal, int blockSize)
    {
        TestSignals::feed (signal, 0, signal.getNumSamples(), blockSize, [&] (const auto& block) { meter.process (block); });
    }
}

TEST (TruePeakMeter, AutomaticOversamplingFollowsTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        int exponent;
        double underRead;
    };

    const Case cases[] = {
        { 22050.0, 3, 0.5631 }, { 32000.0, 3, 0.2643 }, { 44100.0, 2, 0.5631 }, { 48000.0, 2, 0.4736 },
        { 88200.0, 1, 0.5631 }, { 96000.0, 1, 0.4736 }, { 176400.0, 0, 0.5631 }, { 192000.0, 0, 0.4736 },
        { 352800.0, 0, 0.1385 }, { 384000.0, 0, 0.1168 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        const int exponent = TruePeakMeter::automaticOversamplingExponent (c.sampleRate, 0.564);
        EXPECT_EQ (exponent, c.exponent);
        EXPECT_NEAR (TruePeakMeter::maximumUnderReadDb (c.sampleRate, exponent), c.underRead, 1.0e-4);
    }

    EXPECT_EQ (TruePeakMeter::automaticOversamplingExponent (0.0, 0.564), 0);
}

TEST (TruePeakMeter, UnderReadStaysFiniteWhereTwentyKilohertzIsNotBelowNyquist)
{
    for (double rate : { 22050.0, 32000.0, 40000.0 })
    {
        const double underRead = TruePeakMeter::maximumUnderReadDb (rate, 0);
        EXPECT_TRUE (std::isfinite (underRead)) << rate;
        EXPECT_NEAR (underRead, 16.11, 0.01) << rate;
    }

    // Just above 40 kHz the plain formula holds again.
    EXPECT_NEAR (TruePeakMeter::maximumUnderReadDb (44100.0, 0), -20.0 * std::log10 (std::cos (juce::MathConstants<double>::pi * 20000.0 / 44100.0)), 1.0e-9);
}

TEST (TruePeakMeter, InterSamplePeakOfAQuarterRateSine)
{
    struct Case
    {
        int exponent;
        double expectedDb, tolerance;
    };

    // Without oversampling the meter sees only the samples (-3.01 dB); 4x
    // oversampling finds the peak between them (Tech 3341 allows 0.4 dB
    // under / 0.2 dB over at this rate).
    for (const auto& c : { Case { 0, -3.01, 0.02 }, Case { 2, 0.0, 0.3 }, Case { 4, 0.0, 0.2 } })
    {
        SCOPED_TRACE (c.exponent);
        TruePeakMeter meter;
        meter.prepare (48000.0, c.exponent, 2, 512);
        ASSERT_TRUE (meter.waitUntilReady());
        measure (meter, quarterRateSine (2, 48000), 512);
        EXPECT_NEAR (meter.getMaximumTruePeakDb(), c.expectedDb, c.tolerance);
    }
}

TEST (TruePeakMeter, FlushBringsTheLastSamplesThroughTheOversampler)
{
    struct Case
    {
        const char* name;
        std::vector<float> ending; // the last samples of a second of silence
        double samplePeakDb;
    };

    // The true peak is never below the sample peak, however late the peak comes.
    const Case cases[] = { { "click", { 1.0f }, 0.0 },
                           { "fast rise", { 0.25f, 0.5f, 0.75f, 0.99f }, -0.09 },
                           { "half", { 0.5f }, -6.02 } };

    for (const auto& c : cases)
    {
        for (const int exponent : { 1, 2, 3 })
        {
            SCOPED_TRACE (juce::String (c.name) + ", 2^" + juce::String (exponent));
            TruePeakMeter meter;
            meter.prepare (48000.0, exponent, 1, 512);
            ASSERT_TRUE (meter.waitUntilReady());

            juce::AudioBuffer<float> signal (1, 48000 + (int) c.ending.size());
            signal.clear();

            for (size_t i = 0; i < c.ending.size(); ++i)
                signal.setSample (0, 48000 + (int) i, c.ending[i]);

            measure (meter, signal, 512);
            EXPECT_LT (meter.getMaximumTruePeakDb(), c.samplePeakDb - 10.0); // held back by the filters
            meter.flush ({});
            EXPECT_GE (meter.getMaximumTruePeakDb(), c.samplePeakDb - 0.01);
        }
    }
}

TEST (TruePeakMeter, ResetWithOrWithoutTheMaximum)
{
    TruePeakMeter meter;
    meter.prepare (48000.0, 2, 2, 512);
    ASSERT_TRUE (meter.waitUntilReady());
    EXPECT_EQ (meter.getMaximumTruePeakDb(), -400.0);

    measure (meter, quarterRateSine (2, 4800, 0.5f), 512);
    const double peak = meter.getMaximumTruePeakDb();
    EXPECT_NEAR (peak, -6.02, 0.3);

    meter.requestReset (false);
    measure (meter, quarterRateSine (2, 4800, 0.1f), 512);
    EXPECT_EQ (meter.getMaximumTruePeakDb(), peak);

    meter.requestReset (true);
    ASSERT_TRUE (meter.waitUntilReady());
    EXPECT_EQ (meter.getMaximumTruePeakDb(), -400.0);
    measure (meter, quarterRateSine (2, 4800, 0.1f), 512);
    EXPECT_NEAR (meter.getMaximumTruePeakDb(), -20.0, 0.3);
}

TEST (TruePeakMeter, LongerBlocksThanPreparedGetABiggerOversampler)
{
    TruePeakMeter meter;
    meter.prepare (48000.0, 2, 2, 64);
    ASSERT_TRUE (meter.waitUntilReady());
    EXPECT_EQ (meter.getOversamplerCapacity(), 256);

    // The first long block is skipped while the worker rebuilds; measuring
    // then goes on with the same exponent.
    const auto signal = quarterRateSine (2, 4096, 0.5f);
    meter.process (signal);
    ASSERT_TRUE (meter.waitUntilReady());
    EXPECT_GE (meter.getOversamplerCapacity(), 4096);
    EXPECT_EQ (meter.getExponent(), 2);
    meter.process (signal);
    EXPECT_NEAR (meter.getMaximumTruePeakDb(), -6.02, 0.3);
}

// A 1 kHz sine's peak falls within 0.02 dB of its samples at 48 kHz, so a
// reading above its level is the oversampler ringing, not the signal. Every
// case breaks the stream where the sine stands at -0.87 of its peak.
TEST (TruePeakMeter, BreaksInTheMeasuringNeverReadAboveTheSignal)
{
    struct Case
    {
        const char* name;
        // Returns the samples of the stream that went by meanwhile.
        std::function<int (TruePeakMeter&, const juce::AudioBuffer<float>&)> interrupt;
    };

    const Case cases[] = {
        { "full reset", [] (TruePeakMeter& meter, const auto&) { meter.requestReset (true); return 0; } },
        { "partial reset", [] (TruePeakMeter& meter, const auto&) { meter.requestReset (false); return 0; } },
        { "a block skipped for a bigger oversampler",
          [] (TruePeakMeter& meter, const auto& longBlock)
          {
              meter.process (longBlock);
              EXPECT_TRUE (meter.waitUntilReady());
              EXPECT_GE (meter.getOversamplerCapacity(), longBlock.getNumSamples()); // it was skipped, not measured
              return longBlock.getNumSamples();
          } },
    };

    for (const auto& c : cases)
    {
        for (const int exponent : { 1, 2, 4 })
        {
            SCOPED_TRACE (juce::String (c.name) + ", 2^" + juce::String (exponent));
            TruePeakMeter meter;
            meter.prepare (48000.0, exponent, 2, 512);
            ASSERT_TRUE (meter.waitUntilReady());

            juce::AudioBuffer<float> sine (2, 48000);
            TestSignals::writeSine (sine, { 0, 1 }, 1000.0, -20.0, 48000.0);
            // Longer than the 4 x 512 the oversampler holds; the stream
            // goes on after it where the sine stands at -0.87 again.
            juce::AudioBuffer<float> longBlock (2, 3072);
            TestSignals::writeSine (longBlock, { 0, 1 }, 1000.0, -20.0, 48000.0, 5120);

            TestSignals::feed (sine, 0, 5120, 512, [&] (const auto& block) { meter.process (block); });
            const int goneBy = c.interrupt (meter, longBlock);
            TestSignals::feed (sine, 5120 + goneBy, 48000, 512, [&] (const auto& block) { meter.process (block); });

            EXPECT_NEAR (meter.getMaximumTruePeakDb(), -20.0, 0.02);
        }
    }
}

// A meter at 48 kHz writing into a history that already holds some records.
class TruePeakMeterWithHistory : public ::testing::Test
{
protected:
    void start (int records)
    {
        for (int i = 0; i < records; ++i)
            history.appendLoudness (-23.0f, -23.0f, -23.0f, -24.0f, -22.0f);

        meter.setHistory (&history);
        meter.prepare (48000.0, 2, 2, 480);
        ASSERT_TRUE (meter.waitUntilReady());
    }

    LoudnessHistoryData history;
    TruePeakMeter meter;
};

TEST_F (TruePeakMeterWithHistory, WritesOneValuePerHundredMillisecondsIntoTheHistory)
{
    start (10);

    // 0.25 s: two complete windows, the third still open.
    measure (meter, quarterRateSine (2, 12000, 0.5f), 480);
    EXPECT_NEAR (history.getRecord (0).truePeak, -6.02f, 0.3f);
    EXPECT_NEAR (history.getRecord (1).maximumTruePeak, -6.02f, 0.3f);
    EXPECT_EQ (history.getRecord (2).truePeak, HistoryRecord::emptyValue);
}

TEST (TruePeakMeter, AudioThreadAndRequestsFromOtherThreadsNeverOverlap)
{
    // The audio thread measures without pause while another thread keeps
    // asking for new oversamplers and resets. Run under ThreadSanitizer this
    // shows that the two never touch the oversampler at the same time; here
    // it shows that measuring goes on and nothing is lost for good.
    TruePeakMeter meter;
    meter.prepare (48000.0, 2, 2, 512);
    ASSERT_TRUE (meter.waitUntilReady());

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    const auto signal = quarterRateSine (2, 512, 0.5f);

    std::thread audio ([&]
    {
        while (! done.load())
        {
            meter.process (signal);
            blocks.fetch_add (1);
        }
    });

    for (int i = 0; i < 40; ++i)
    {
        if (i % 4 == 0)
            meter.prepare (48000.0, (i / 4) % 5, 2, 512);
        else
            meter.requestReset (i % 2 == 0);

        (void) meter.getMaximumTruePeakDb();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    meter.prepare (48000.0, 2, 2, 512);
    ASSERT_TRUE (meter.waitUntilReady());
    meter.requestReset (true);

    // Give the audio thread time to serve the reset and measure again.
    for (int i = 0; i < 2000 && ! (meter.getMaximumTruePeakDb() > -7.0); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    done = true;
    audio.join();

    EXPECT_GT (blocks.load(), 100);
    EXPECT_NEAR (meter.getMaximumTruePeakDb(), -6.02, 0.3);
}

namespace
{
    // Feeds the meter as the processor does: every buffer with the position
    // of the engine's 100 ms grid at its first sample.
    class GridFeeder
    {
    public:
        explicit GridFeeder (TruePeakMeter& m) : meter (m) {}

        void feed (const juce::AudioBuffer<float>& signal, int blockSize = 480)
        {
            TestSignals::feed (signal, 0, signal.getNumSamples(), blockSize, [&] (const auto& block)
            {
                meter.process (block, { (int) (fed % 4800), (int) (fed / 4800) });
                fed += block.getNumSamples();
            });
        }

    private:
        TruePeakMeter& meter;
        int64_t fed = 0;
    };
}

// A reset that keeps the maximum still starts the window in progress again:
// the peak heard before it does not reappear in that window's record.
TEST_F (TruePeakMeterWithHistory, APartialResetRestartsTheWindowAndKeepsTheMaximum)
{
    start (3);
    GridFeeder feeder (meter);

    feeder.feed (quarterRateSine (2, 2400, 0.5f));  // -6 dB TP in the first half of block 0
    meter.requestReset (false);
    feeder.feed (quarterRateSine (2, 2400 + 4800, 0.01f));  // -40 dB TP

    EXPECT_NEAR (history.getRecord (0).truePeak, -40.0f, 0.5f);
    EXPECT_NEAR (history.getRecord (1).truePeak, -40.0f, 0.5f);
    EXPECT_NEAR (history.getRecord (1).maximumTruePeak, -6.02f, 0.3f);
    EXPECT_NEAR (meter.getMaximumTruePeakDb(), -6.02, 0.3);
}

TEST (TruePeakMeter, BadSamplesNeitherStopNorInflateTheMeter)
{
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), 1.0e30f };

    for (const float bad : badValues)
    {
        SCOPED_TRACE (bad);
        TruePeakMeter meter;
        meter.prepare (48000.0, 2, 2, 512);
        ASSERT_TRUE (meter.waitUntilReady());

        auto damaged = quarterRateSine (2, 4800, 0.1f);
        damaged.setSample (1, 1000, bad);
        measure (meter, damaged, 512);

        const double peak = meter.getMaximumTruePeakDb();
        EXPECT_TRUE (std::isfinite (peak));

        // Samples that are not audio count as silence.
        EXPECT_NEAR (peak, -20.0, 2.0);

        // The input itself is left alone.
        EXPECT_EQ (std::isfinite (damaged.getSample (1, 1000)), std::isfinite (bad));

        // Measuring goes on afterwards.
        meter.requestReset (true);
        ASSERT_TRUE (meter.waitUntilReady());
        measure (meter, quarterRateSine (2, 4800, 0.5f), 512);
        EXPECT_NEAR (meter.getMaximumTruePeakDb(), -6.02, 0.3);
    }
}
