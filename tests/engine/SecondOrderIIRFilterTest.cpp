/*
 * Checks a biquad filter built from its 48 kHz coefficients. The first tests check that
 * prepareToPlay recomputes those coefficients for other rates to within 1e-9 of reference rows,
 * and that the Q, prewarped corner and gains it reports match the analogue prototype. The next
 * tests check per-channel processing, and that both reset and repeated preparation clear the
 * state. The last test compares the one-pass sumSquaresInSeries path, which feeds a pre filter
 * into an RLB filter, with a second pair of filters run block by block over the same input. Every
 * test builds fresh filters from the two factory functions and prepares them before processing.
 */
#include "engine/SecondOrderIIRFilter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // The pre-filter in its 48 kHz form, in the order b0, b1, b2, a1, a2 that the Coefficients
    // fields are compared in below.
    SecondOrderIIRFilter makePreFilter()
    {
        return { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
    }

    // The numerator 1, -2, 1 sums to zero, which is why this high-pass has a gain of exactly 0 at
    // DC.
    SecondOrderIIRFilter makeRlbFilter() { return { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 }; }

    struct CoefficientCase
    {
        const char* filter;
        double sampleRate;
        SecondOrderIIRFilter::Coefficients expected;
    };

    // The 48 kHz rows are the published BS.1770 values; the others are the
    // same analogue prototypes transformed for the other rates, except that
    // the RLB high-pass keeps its published numerator 1, -2, 1 (as
    // libebur128 and ffmpeg do) and only its poles move.
    const CoefficientCase coefficientCases[] = {
        { "pre", 48000.0, { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 } },
        { "rlb", 48000.0, { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 } },
        { "pre", 44100.0, { 1.53084123005035, -2.65097999515473, 1.16907907992159, -1.66365511325602, 0.71259542807323 } },
        { "rlb", 44100.0, { 1.0, -2.0, 1.0, -1.98916967362980, 0.98919903578704 } },
        { "rlb", 8000.0, { 1.0, -2.0, 1.0, -1.94101334282922, 0.94188430416850 } },
        { "pre", 96000.0, { 1.55971422897580, -2.92674157825108, 1.37826120231582, -1.84460946989011, 0.85584332293064 } },
    };
}

TEST (SecondOrderIIRFilter, CoefficientsMatchTheReferenceAtEachRate)
{
    for (const auto& c : coefficientCases)
    {
        SCOPED_TRACE (std::string (c.filter) + " at " + std::to_string (c.sampleRate));
        // Each case starts from a fresh 48 kHz filter, so the result depends only on the rate
        // given here and not on an earlier preparation.
        auto filter = std::string (c.filter) == "pre" ? makePreFilter() : makeRlbFilter();
        filter.prepareToPlay (c.sampleRate, 2);
        const auto actual = filter.getCoefficients();
        EXPECT_NEAR (actual.b0, c.expected.b0, 1.0e-9);
        EXPECT_NEAR (actual.b1, c.expected.b1, 1.0e-9);
        EXPECT_NEAR (actual.b2, c.expected.b2, 1.0e-9);
        EXPECT_NEAR (actual.a1, c.expected.a1, 1.0e-9);
        EXPECT_NEAR (actual.a2, c.expected.a2, 1.0e-9);
    }
}

TEST (SecondOrderIIRFilter, RecoversTheAnaloguePrototype)
{
    const auto pre = makePreFilter();
    // These values are read from the 48 kHz coefficients without calling prepareToPlay.
    // Multiplying the angle by 48000/pi turns it into hertz: about 1682 Hz for the pre-filter and
    // 38 Hz for the high-pass.
    EXPECT_NEAR (pre.getQ(), 0.70718, 1.0e-5);
    EXPECT_NEAR (pre.getPrewarpedCornerAngle() * 48000.0 / juce::MathConstants<double>::pi, 1681.97, 0.01);
    EXPECT_NEAR (pre.getGainAtDc(), 1.0, 1.0e-4);
    // A gain of 1.58486 at Nyquist is about +4 dB (20·log10), against unity at DC.
    EXPECT_NEAR (pre.getGainAtNyquist(), 1.58486, 1.0e-5);

    const auto rlb = makeRlbFilter();
    EXPECT_NEAR (rlb.getQ(), 0.50033, 1.0e-5);
    EXPECT_NEAR (rlb.getPrewarpedCornerAngle() * 48000.0 / juce::MathConstants<double>::pi, 38.135, 0.001);
    EXPECT_DOUBLE_EQ (rlb.getGainAtDc(), 0.0);
}

TEST (SecondOrderIIRFilter, ChannelsBeyondThePreparedOnesPassUnchanged)
{
    auto filter = makePreFilter();
    // Only channel 0 is prepared, so channels 1 and 2 must come through bit-identical while
    // channel 0 changes.
    filter.prepareToPlay (48000.0, 1);

    juce::AudioBuffer<float> buffer (3, 64);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, 0.5f);

    filter.processBlock (buffer);

    EXPECT_NE (buffer.getSample (0, 1), 0.5f);
    for (int ch = 1; ch < 3; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), 0.5f);
}

TEST (SecondOrderIIRFilter, DcSettlesAtTheGainAtZeroHertz)
{
    struct Case
    {
        bool rlb;
        float expected;
        float tolerance;
    };

    // After two seconds of a constant 0.25, the pre-filter's unit DC gain leaves 0.25, while the
    // high-pass output has decayed to 0.
    for (const auto& c : { Case { false, 0.25f, 1.0e-4f }, Case { true, 0.0f, 1.0e-4f } })
    {
        auto filter = c.rlb ? makeRlbFilter() : makePreFilter();
        filter.prepareToPlay (48000.0, 1);
        juce::AudioBuffer<float> buffer (1, 48000 * 2);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, buffer.getNumSamples());
        filter.processBlock (buffer);
        EXPECT_NEAR (buffer.getSample (0, buffer.getNumSamples() - 1), c.expected, c.tolerance) << (c.rlb ? "rlb" : "pre");
    }
}

TEST (SecondOrderIIRFilter, ResetAndPreparationClearTheState)
{
    auto filter = makeRlbFilter();
    filter.prepareToPlay (48000.0, 1);

    // Each call sends a new unit impulse through the same filter object, so any state left from
    // the previous call would alter the response.
    const auto impulseResponse = [&filter]
    {
        juce::AudioBuffer<float> buffer (1, 16);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        filter.processBlock (buffer);
        return std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + 16);
    };

    const auto first = impulseResponse();
    filter.reset();
    // Equal responses after reset and after a second prepareToPlay show that both clear the
    // ringing left by the previous 16 samples.
    EXPECT_EQ (impulseResponse(), first);
    filter.prepareToPlay (48000.0, 1);
    EXPECT_EQ (impulseResponse(), first);
}

// The measurement's loop keeps the filtered values in double precision: the
// squares it sums per channel are those of the two filters run one after the
// other, to the rounding of the float outputs those give.
TEST (SecondOrderIIRFilter, SummedSquaresInSeriesAreThoseOfTheFiltersOneAfterTheOther)
{
    for (int channels : { 1, 2, 3, 4 })
    {
        SCOPED_TRACE (channels);
        // The A pair feeds the reference path and the B pair feeds the series call. Each pair
        // keeps its own state from the first piece into the second.
        auto preA = makePreFilter(), rlbA = makeRlbFilter(), preB = makePreFilter(), rlbB = makeRlbFilter();

        for (auto* f : { &preA, &rlbA, &preB, &rlbB })
            f->prepareToPlay (44100.0, channels);

        juce::Random random (7);

        // Two pieces of different lengths, so that the carried-over state is
        // compared too.
        for (int length : { 1000, 37 })
        {
            // This buffer has one channel more than the filters were prepared for, filled with
            // random values in [-0.5, 0.5).
            juce::AudioBuffer<float> a (channels + 1, length);

            for (int ch = 0; ch <= channels; ++ch)
                for (int i = 0; i < length; ++i)
                    a.setSample (ch, i, random.nextFloat() - 0.5f);

            // One input more than the filters were prepared for: it sums to 0.
            std::vector<const float*> inputs;
            for (int ch = 0; ch <= channels; ++ch)
                inputs.push_back (a.getReadPointer (ch));

            // The sums are seeded with -1 so that any entry the call leaves unwritten fails,
            // including the extra channel expected to be 0.
            std::vector<double> sums ((size_t) channels + 1, -1.0);
            SecondOrderIIRFilter::sumSquaresInSeries (preB, rlbB, inputs.data(), channels + 1, length, sums.data());

            juce::AudioBuffer<float> reference (channels, length);
            for (int ch = 0; ch < channels; ++ch)
                reference.copyFrom (ch, 0, a, ch, 0, length);

            preA.processBlock (reference);
            rlbA.processBlock (reference);

            for (int ch = 0; ch < channels; ++ch)
            {
                double expected = 0.0;

                for (int i = 0; i < length; ++i)
                    expected += (double) reference.getSample (ch, i) * (double) reference.getSample (ch, i);

                // A relative tolerance of 1e-6 allows for the reference path rounding each
                // filter's output to float between stages.
                EXPECT_NEAR (sums[(size_t) ch], expected, 1.0e-6 * expected) << "channel " << ch << ", " << length;
            }

            EXPECT_EQ (sums[(size_t) channels], 0.0);
        }
    }
}
