#include "engine/LoudnessEngine.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

using TestSignals::feed;
using TestSignals::sine;

namespace
{
    constexpr double rate48k = 48000.0;

    std::unique_ptr<LoudnessEngine> makeEngine (double sampleRate, int channels, int blockSize = 512)
    {
        auto engine = std::make_unique<LoudnessEngine>();
        engine->prepareToPlay (sampleRate, channels, blockSize);
        return engine;
    }

    void measure (LoudnessEngine& engine, const juce::AudioBuffer<float>& signal, int blockSize = 512)
    {
        feed (signal, 0, signal.getNumSamples(), blockSize, [&] (const auto& block) { engine.processBlock (block); });
    }
}

// Callers get values, never a handle on what the engine holds and rewrites
// when it is prepared again.
static_assert (std::is_same_v<decltype (std::declval<const LoudnessEngine&>().getChannelMomentaryLoudness()),
                              std::vector<float>>);

// BS.1770: a 1 kHz sine at 0 dBFS in one channel reads -3.01 LKFS, so
// -20 dBFS reads -23.01.
TEST (LoudnessEngine, OneKilohertzSineInOneChannelReadsMinus23)
{
    auto engine = makeEngine (rate48k, 2);
    measure (*engine, sine (2, { 0 }, 1000.0, -20.0, rate48k, 3 * 48000));

    EXPECT_NEAR (engine->getMomentaryLoudness(), -23.0f, 0.05f);
    EXPECT_NEAR (engine->getShortTermLoudness(), -23.0f, 0.05f);
    EXPECT_NEAR (engine->getMeasurementDuration(), 3.0f, 1.0e-4f);

    const auto& perChannel = engine->getChannelMomentaryLoudness();
    ASSERT_EQ (perChannel.size(), 2u);
    EXPECT_NEAR (perChannel[0], -23.0f, 0.05f);
    EXPECT_EQ (perChannel[1], LoudnessEngine::noValue);
}

TEST (LoudnessEngine, ResultsDoNotDependOnTheHostBlockSize)
{
    const auto signal = sine (2, { 0, 1 }, 997.0, -18.0, rate48k, 4 * 48000 + 123);
    const int checkpoints[] = { 100, 480, 4799, 19200, 96000, 144001, signal.getNumSamples() };

    struct Reading
    {
        float momentary, shortTerm, maxMomentary, maxShortTerm, integrated;
        int blocks, intoBlock;
    };

    const auto readingsFor = [&] (int blockSize)
    {
        auto engine = makeEngine (rate48k, 2, blockSize);
        std::vector<Reading> readings;
        int position = 0;

        for (int checkpoint : checkpoints)
        {
            feed (signal, position, checkpoint, blockSize, [&] (const auto& block) { engine->processBlock (block); });
            position = checkpoint;
            readings.push_back ({ engine->getMomentaryLoudness(), engine->getShortTermLoudness(),
                                  engine->getMaximumMomentaryLoudness(), engine->getMaximumShortTermLoudness(),
                                  engine->getIntegratedLoudness(), engine->getBlockCount(),
                                  engine->getSamplesIntoCurrentBlock() });
        }

        return readings;
    };

    const auto reference = readingsFor (1);

    for (int blockSize : { 64, 441, 8192 })
    {
        const auto readings = readingsFor (blockSize);

        for (size_t i = 0; i < readings.size(); ++i)
        {
            SCOPED_TRACE ("block size " + std::to_string (blockSize) + " at sample " + std::to_string (checkpoints[i]));
            // Sums are added in other groupings; they agree to float precision.
            EXPECT_NEAR (readings[i].momentary, reference[i].momentary, 1.0e-4f);
            EXPECT_NEAR (readings[i].shortTerm, reference[i].shortTerm, 1.0e-4f);
            EXPECT_NEAR (readings[i].maxMomentary, reference[i].maxMomentary, 1.0e-4f);
            EXPECT_NEAR (readings[i].maxShortTerm, reference[i].maxShortTerm, 1.0e-4f);
            EXPECT_NEAR (readings[i].integrated, reference[i].integrated, 1.0e-4f);
            EXPECT_EQ (readings[i].blocks, reference[i].blocks);
            EXPECT_EQ (readings[i].intoBlock, reference[i].intoBlock);
        }
    }
}

TEST (LoudnessEngine, SubBlockLengthFollowsTheSampleRate)
{
    const std::pair<double, int> cases[] = { { 44100.0, 441 }, { 48000.0, 480 }, { 22050.0, 220 }, { 96000.0, 960 },
                                             { 0.0, 1 }, { std::nan (""), 1 }, { 1.0e12, 10000000 } };

    for (const auto& [sampleRate, expected] : cases)
        EXPECT_EQ (makeEngine (sampleRate, 2)->getSamplesPerSubBlock(), expected) << sampleRate;
}

TEST (LoudnessEngine, SilenceKeepsEveryValueEmptyButCountsTime)
{
    auto engine = makeEngine (rate48k, 2);
    juce::AudioBuffer<float> silence (2, 5 * 48000);
    silence.clear();
    measure (*engine, silence);

    EXPECT_EQ (engine->getMomentaryLoudness(), LoudnessEngine::noValue);
    EXPECT_EQ (engine->getShortTermLoudness(), LoudnessEngine::noValue);
    EXPECT_EQ (engine->getMaximumMomentaryLoudness(), LoudnessEngine::noValue);
    EXPECT_EQ (engine->getMaximumShortTermLoudness(), LoudnessEngine::noValue);
    EXPECT_EQ (engine->getIntegratedLoudness(), LoudnessEngine::noValue);
    EXPECT_EQ (engine->getLoudnessRangeStart(), LoudnessEngine::noValue);
    EXPECT_EQ (engine->getBlockCount(), 50);
}

TEST (LoudnessEngine, SurroundChannelsAreWeightedAndTheSixthIgnored)
{
    const auto single = makeEngine (rate48k, 1);
    measure (*single, sine (1, { 0 }, 1000.0, -20.0, rate48k, 3 * 48000));

    const auto fiveChannels = makeEngine (rate48k, 5);
    measure (*fiveChannels, sine (5, { 0, 1, 2, 3, 4 }, 1000.0, -20.0, rate48k, 3 * 48000));

    const auto sixChannels = makeEngine (rate48k, 6);
    measure (*sixChannels, sine (6, { 0, 1, 2, 3, 4, 5 }, 1000.0, -20.0, rate48k, 3 * 48000));

    const float expectedGain = 10.0f * std::log10 (3.0f + 2.0f * 1.41f);
    EXPECT_NEAR (fiveChannels->getShortTermLoudness() - single->getShortTermLoudness(), expectedGain, 1.0e-3f);
    EXPECT_NEAR (sixChannels->getShortTermLoudness(), fiveChannels->getShortTermLoudness(), 1.0e-4f);
    EXPECT_EQ (sixChannels->getChannelMomentaryLoudness()[5], LoudnessEngine::noValue);
}

TEST (LoudnessEngine, MaximaHoldUntilReset)
{
    auto engine = makeEngine (rate48k, 2);
    measure (*engine, sine (2, { 0, 1 }, 1000.0, -10.0, rate48k, 4 * 48000));
    const float loudMomentary = engine->getMaximumMomentaryLoudness();
    const float loudShortTerm = engine->getMaximumShortTermLoudness();

    measure (*engine, sine (2, { 0, 1 }, 1000.0, -40.0, rate48k, 4 * 48000));
    EXPECT_EQ (engine->getMaximumMomentaryLoudness(), loudMomentary);
    EXPECT_EQ (engine->getMaximumShortTermLoudness(), loudShortTerm);
    EXPECT_LT (engine->getShortTermLoudness(), loudShortTerm - 20.0f);

    engine->reset();
    EXPECT_EQ (engine->getMaximumMomentaryLoudness(), LoudnessEngine::noValue);
    EXPECT_EQ (engine->getMaximumShortTermLoudness(), LoudnessEngine::noValue);
    EXPECT_EQ (engine->getMeasurementDuration(), 0.0f);
    EXPECT_EQ (engine->getSamplesIntoCurrentBlock(), 0);
}

TEST (LoudnessEngine, SamplesIntoCurrentBlockFollowTheHundredMillisecondGrid)
{
    auto engine = makeEngine (rate48k, 2);
    const auto signal = sine (2, { 0 }, 1000.0, -20.0, rate48k, 4800 * 3 + 1234);
    measure (*engine, signal, 100);
    EXPECT_EQ (engine->getSamplesIntoCurrentBlock(), 1234);
    EXPECT_EQ (engine->getBlockCount(), 3);
}

TEST (LoudnessEngine, RepreparationRestartsTheWindowsButContinuesTheProgramme)
{
    for (bool gated : { true, false })
    {
        SCOPED_TRACE (gated ? "gated" : "ungated");
        auto engine = makeEngine (rate48k, 2);
        engine->setUseGating (gated);
        measure (*engine, sine (2, { 0, 1 }, 1000.0, -23.0, rate48k, 10 * 48000));
        EXPECT_NEAR (engine->getIntegratedLoudness(), -23.0f, 0.1f);

        engine->prepareToPlay (44100.0, 2, 512);
        EXPECT_EQ (engine->getMeasurementDuration(), 10.0f);

        // The windows start from silence again ...
        measure (*engine, sine (2, { 0, 1 }, 1000.0, -23.0, 44100.0, 4410 * 2));
        EXPECT_LT (engine->getShortTermLoudness(), -30.0f);

        // ... while the programme loudness goes on over both periods.
        measure (*engine, sine (2, { 0, 1 }, 1000.0, -23.0, 44100.0, 10 * 44100));
        EXPECT_NEAR (engine->getMeasurementDuration(), 20.2f, 1.0e-3f);
        EXPECT_NEAR (engine->getIntegratedLoudness(), -23.0f, 0.1f);
    }
}

// A few anchors of the gated measurements; the full EBU conformance cases
// have their own suite.
TEST (LoudnessEngine, GatedIntegratedLoudnessAndRangeOfSteppedTones)
{
    struct Segment
    {
        double levelDb, seconds;
    };

    struct Case
    {
        const char* name;
        std::vector<Segment> segments;
        std::optional<float> integrated, range;
    };

    const Case cases[] = {
        { "Tech 3341 case 1", { { -23.0, 20.0 } }, -23.0f, {} },
        { "Tech 3341 case 3", { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }, -23.0f, {} },
        { "Tech 3342 case 1", { { -20.0, 20.0 }, { -30.0, 20.0 } }, {}, 10.0f },
        { "Tech 3342 case 3", { { -40.0, 20.0 }, { -20.0, 20.0 } }, {}, 20.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto engine = makeEngine (rate48k, 2);
        int64_t offset = 0;

        for (const auto& segment : c.segments)
        {
            const int n = (int) (segment.seconds * rate48k);
            juce::AudioBuffer<float> buffer (2, n);
            TestSignals::writeSine (buffer, { 0, 1 }, 1000.0, segment.levelDb, rate48k, offset);
            measure (*engine, buffer);
            offset += n;
        }

        if (c.integrated)
        {
            EXPECT_NEAR (engine->getIntegratedLoudness(), *c.integrated, 0.1f);
        }

        if (c.range)
        {
            EXPECT_NEAR (engine->getLoudnessRange(), *c.range, 0.1f);
        }
    }
}

namespace
{
    bool isFiniteOrNoValue (float value) { return std::isfinite (value) && value >= LoudnessEngine::noValue; }

    void expectEveryValueFiniteOrNoValue (LoudnessEngine& engine)
    {
        EXPECT_TRUE (isFiniteOrNoValue (engine.getMomentaryLoudness()));
        EXPECT_TRUE (isFiniteOrNoValue (engine.getShortTermLoudness()));
        EXPECT_TRUE (isFiniteOrNoValue (engine.getMaximumMomentaryLoudness()));
        EXPECT_TRUE (isFiniteOrNoValue (engine.getMaximumShortTermLoudness()));
        EXPECT_TRUE (isFiniteOrNoValue (engine.getIntegratedLoudness()));
        EXPECT_TRUE (isFiniteOrNoValue (engine.getLoudnessRangeStart()));
        EXPECT_TRUE (isFiniteOrNoValue (engine.getLoudnessRangeEnd()));

        for (float value : engine.getChannelMomentaryLoudness())
            EXPECT_TRUE (isFiniteOrNoValue (value));
    }
}

// A broken plug-in earlier in the chain delivers a few bad samples; the meter
// must neither stop nor publish nonsense, and must come back by itself within
// one short-term window.
TEST (LoudnessEngine, BadSamplesNeverStopTheMeter)
{
    struct Case
    {
        const char* name;
        float bad;
        float measuredAs;  // not audio (non-finite, above +100 dBFS): silence
    };

    const Case cases[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { "+inf", std::numeric_limits<float>::infinity(), 0.0f },
        { "-inf", -std::numeric_limits<float>::infinity(), 0.0f },
        { "1e30", 1.0e30f, 0.0f },
        { "-1e30", -1.0e30f, 0.0f },
        { "just above +100 dBFS", 100001.0f, 0.0f },
        { "+100 dBFS, still audio", 100000.0f, 100000.0f },
    };

    const auto clean = sine (2, { 0, 1 }, 1000.0, -20.0, rate48k, 16 * 48000);
    const int badFrom = 2 * 48000, badTo = badFrom + 1500;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto damaged = clean;
        auto replaced = clean;

        for (int i = badFrom; i < badTo; i += 3)
        {
            damaged.setSample (0, i, c.bad);
            replaced.setSample (0, i, c.measuredAs);
        }

        auto engine = makeEngine (rate48k, 2);
        bool checkedRightAfter = false;

        feed (damaged, 0, damaged.getNumSamples(), 512, [&] (const auto& block)
        {
            engine->processBlock (block);

            if (! checkedRightAfter && engine->getBlockCount() * 4800 > badTo)
            {
                checkedRightAfter = true;
                expectEveryValueFiniteOrNoValue (*engine);
            }
        });

        expectEveryValueFiniteOrNoValue (*engine);

        // A short-term window (3 s) and more after the bad samples: back to
        // what an undamaged measurement reads.
        auto reference = makeEngine (rate48k, 2);
        measure (*reference, clean);
        EXPECT_NEAR (engine->getMomentaryLoudness(), reference->getMomentaryLoudness(), 0.01f);
        EXPECT_NEAR (engine->getShortTermLoudness(), reference->getShortTermLoudness(), 0.01f);

        // The programme values are exactly those of the repaired signal.
        auto repaired = makeEngine (rate48k, 2);
        measure (*repaired, replaced);
        EXPECT_EQ (engine->getIntegratedLoudness(), repaired->getIntegratedLoudness());
        EXPECT_EQ (engine->getLoudnessRange(), repaired->getLoudnessRange());
        EXPECT_EQ (engine->getMaximumMomentaryLoudness(), repaired->getMaximumMomentaryLoudness());
        EXPECT_EQ (engine->getMaximumShortTermLoudness(), repaired->getMaximumShortTermLoudness());
    }
}

// BS.1770 Rev 1 integrates without gates: the quiet parts of Tech 3341
// case 3 pull the result below the gated -23.
TEST (LoudnessEngine, UngatedIntegrationAndASwitchOfMethodMidway)
{
    const auto signal = TestSignals::segments (2, rate48k, { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } });
    // A stereo 1 kHz sine reads its peak level in LUFS, so the ungated result
    // is the energy mean of the three levels: -24.18 LUFS.
    const double meanEnergy = (20.0 * std::pow (10.0, -3.6) + 60.0 * std::pow (10.0, -2.3)) / 80.0;
    const auto ungated = (float) (10.0 * std::log10 (meanEnergy));

    auto gatedEngine = makeEngine (rate48k, 2);
    measure (*gatedEngine, signal);
    EXPECT_NEAR (gatedEngine->getIntegratedLoudness(), -23.0f, 0.1f);

    auto ungatedEngine = makeEngine (rate48k, 2);
    ungatedEngine->setUseGating (false);
    measure (*ungatedEngine, signal);
    EXPECT_NEAR (ungatedEngine->getIntegratedLoudness(), ungated, 0.1f);

    // Switched after the measurement: the next block reads the whole
    // programme ungated, because the sums were kept all along.
    gatedEngine->setUseGating (false);
    measure (*gatedEngine, TestSignals::segments (2, rate48k, { { -36.0, 0.1 } }));
    EXPECT_NEAR (gatedEngine->getIntegratedLoudness(), ungated, 0.1f);
}

// With the freeze on, a stop of the music (digital silence) does not let the
// fading short-term values stretch the loudness range.
TEST (LoudnessEngine, LoudnessRangeFreezesOnSilenceOnlyWhenAskedTo)
{
    const auto programme = TestSignals::segments (2, rate48k, { { -20.0, 10.0 }, { -30.0, 10.0 } });
    juce::AudioBuffer<float> silence (2, 6 * 48000);
    silence.clear();

    for (bool freeze : { true, false })
    {
        SCOPED_TRACE (freeze ? "frozen" : "not frozen");
        auto engine = makeEngine (rate48k, 2);
        engine->setFreezeLraOnSilence (freeze);
        measure (*engine, programme);
        const float rangeBefore = engine->getLoudnessRange();
        ASSERT_NEAR (rangeBefore, 10.0f, 0.2f);

        measure (*engine, silence);

        if (freeze)
            EXPECT_EQ (engine->getLoudnessRange(), rangeBefore);
        else
            EXPECT_GT (engine->getLoudnessRange(), rangeBefore + 1.0f);
    }
}

// Ten minutes make 6000 blocks at every rate, also where 10 ms are not a
// whole number of samples (a block of 2200 samples at 22050 Hz would make
// 6013 and put the end of the programme 1.4 s late).
TEST (LoudnessEngine, TenMinutesAreSixThousandBlocksAtEveryRate)
{
    for (const double rate : { 22050.0, 11025.0, 47952.0, 44100.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        auto engine = makeEngine (rate, 1);
        juce::AudioBuffer<float> silence (1, (int) rate * 600);
        silence.clear();
        measure (*engine, silence, 4096);
        EXPECT_EQ (engine->getBlockCount(), 6000);
        EXPECT_EQ (engine->getSamplesIntoCurrentBlock(), 0);
        EXPECT_NEAR (engine->getMeasurementDuration(), 600.0f, 1.0e-3f);
    }
}

namespace
{
    // The measurement as the textbook writes it, for one channel at a time:
    // both K-weighting filters one after the other, sample by sample (direct
    // form II, the value between them stored as float), the squares taken in
    // single precision and summed in double. Returns the running sum at every
    // block boundary.
    std::vector<double> referenceSumsOfSquares (const float* samples, double sampleRate, const std::vector<int>& boundaries)
    {
        SecondOrderIIRFilter pre { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
        SecondOrderIIRFilter rlb { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
        pre.prepareToPlay (sampleRate, 1);
        rlb.prepareToPlay (sampleRate, 1);
        const SecondOrderIIRFilter::Coefficients stages[] = { pre.getCoefficients(), rlb.getCoefficients() };

        double state[2][2] = {};
        std::vector<double> sums { 0.0 };
        double sum = 0.0;
        size_t next = 1;

        for (int i = 0; i < boundaries.back(); ++i)
        {
            double x = samples[i];

            for (int stage = 0; stage < 2; ++stage)
            {
                const auto& k = stages[stage];
                double& w1 = state[stage][0];
                double& w2 = state[stage][1];
                const double w = x - k.a1 * w1 - k.a2 * w2;
                x = (double) (float) (k.b0 * w + k.b1 * w1 + k.b2 * w2);
                w2 = w1;
                w1 = w;
            }

            const auto y = (float) x;
            sum += (double) (y * y);

            if (i + 1 == boundaries[next])
            {
                sums.push_back (sum);
                ++next;
            }
        }

        return sums;
    }
}

// The engine filters several channels together; every 100 ms its momentary
// and short-term loudness must equal, to 1e-4 LU, the one-channel-at-a-time
// measurement of the same EBU conformance signals. The channels differ in
// level, so that channels swapped or mixed inside the engine show; three of
// them, so that channels go both in pairs and alone.
TEST (LoudnessEngine, ChannelsFilteredTogetherReadAsEachChannelAlone)
{
    struct Case
    {
        const char* name;
        std::vector<TestSignals::Segment> segments;
        bool atEveryRate = false;
    };

    const Case cases[] = {
        { "3341-1", { { -23.0, 20.0 } } },
        { "3341-2", { { -33.0, 20.0 } } },
        { "3341-3", { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } } },
        { "3341-4", { { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } } },
        { "3341-5", { { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }, true },
        { "3342-1", { { -20.0, 20.0 }, { -30.0, 20.0 } } },
        { "3342-2", { { -20.0, 20.0 }, { -15.0, 20.0 } } },
        { "3342-3", { { -40.0, 20.0 }, { -20.0, 20.0 } }, true },
        { "3342-4", { { -50.0, 20.0 }, { -35.0, 20.0 }, { -20.0, 20.0 }, { -35.0, 20.0 }, { -50.0, 20.0 } } },
    };

    constexpr int channels = 3;

    // 22050 and 11025 Hz: blocks of 2205 and 1102 or 1103 samples, made of
    // sub-blocks one sample apart in length.
    for (const double sampleRate : { 48000.0, 44100.0, 96000.0, 192000.0, 22050.0, 11025.0 })
    {
        for (const auto& c : cases)
        {
            // Every case at the rate of the published coefficients; at the
            // others, to keep the run short, two with loudness steps.
            if (sampleRate != 48000.0 && ! c.atEveryRate)
                continue;

            SCOPED_TRACE (juce::String (c.name) + ", " + juce::String (sampleRate) + " Hz");
            const auto mono = TestSignals::segments (1, sampleRate, c.segments);

            // The 100 ms blocks end at whole samples nearest below k / 10 s.
            std::vector<int> boundaries { 0 };

            for (int64_t k = 1; (int64_t) std::floor ((double) k * sampleRate / 10.0) <= mono.getNumSamples(); ++k)
                boundaries.push_back ((int) std::floor ((double) k * sampleRate / 10.0));

            const int numSamples = boundaries.back();
            const int shortestSubBlock = (int) sampleRate / 100;
            juce::AudioBuffer<float> signal (channels, numSamples);
            std::vector<double> sums[channels];

            for (int ch = 0; ch < channels; ++ch)
            {
                const float gain = TestSignals::dbToGain (-1.5 * ch);
                signal.copyFromWithRamp (ch, 0, mono.getReadPointer (0), numSamples, gain, gain);
                sums[ch] = referenceSumsOfSquares (signal.getReadPointer (ch), sampleRate, boundaries);
            }

            // Over the last `blocks` 100 ms blocks up to block `end`, divided
            // by the samples they hold; the time before the start counts as
            // silence, in sub-blocks of the shortest length.
            const auto referenceLoudness = [&] (int end, int blocks)
            {
                const int begin = juce::jmax (0, end - blocks);
                const double length = boundaries[(size_t) end] - boundaries[(size_t) begin]
                                      + (double) (blocks - (end - begin)) * LoudnessEngine::subBlocksPerBlock * shortestSubBlock;
                double sum = 0.0;

                for (const auto& s : sums)
                    sum += (s[(size_t) end] - s[(size_t) begin]) / length;

                return sum > 0.0 ? 10.0 * std::log10 (sum) - 0.691 : (double) LoudnessEngine::noValue;
            };

            auto engine = makeEngine (sampleRate, channels, (int) sampleRate / 10 + 1);
            double largestDifference = 0.0;
            juce::AudioBuffer<float> block (channels, (int) sampleRate / 10 + 1);

            // Host blocks that end where the engine's blocks end, so that the
            // values read after each are those of a whole block.
            for (size_t b = 1; b < boundaries.size(); ++b)
            {
                const int n = boundaries[b] - boundaries[b - 1];
                block.setSize (channels, n, false, false, true);

                for (int ch = 0; ch < channels; ++ch)
                    block.copyFrom (ch, 0, signal, ch, boundaries[b - 1], n);

                engine->processBlock (block);
                const int end = engine->getBlockCount();
                ASSERT_EQ (end, (int) b);
                largestDifference = juce::jmax (largestDifference,
                                                std::abs ((double) engine->getMomentaryLoudness() - referenceLoudness (end, 4)),
                                                std::abs ((double) engine->getShortTermLoudness() - referenceLoudness (end, 30)));
            }

            EXPECT_LE (largestDifference, 1.0e-4);
        }
    }
}
