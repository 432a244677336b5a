#include "HalfBandInterpolator.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstring>

namespace
{
    bool processorHasAvx() noexcept
    {
       #if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
        // Also asks whether the system saves the wide registers.
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx");
       #else
        return false;
       #endif
    }
}

HalfBandInterpolator::HalfBandInterpolator (int newNumChannels,
                                            float transitionWidth, float stopbandDb,
                                            float decimatorTransitionWidth, float decimatorStopbandDb,
                                            bool allowWideVectors)
    : numChannels (juce::jmax (1, newNumChannels)),
      wide (allowWideVectors && processorHasAvx())
{
    using Design = juce::dsp::FilterDesign<float>;
    const auto coefficients = Design::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDb);
    const auto decimator = Design::designFIRLowpassHalfBandEquirippleMethod (decimatorTransitionWidth, decimatorStopbandDb);

    const int length = (int) coefficients->getFilterOrder() + 1;
    const int centre = length / 2;
    const float* fir = coefficients->getRawCoefficients();

    // The design always gives an odd length with the centre at an odd index,
    // so the non-zero taps besides it sit at even indices.
    jassert (length % 2 == 1 && centre % 2 == 1);

    for (int k = 0; k < centre; k += 2)
        foldedTaps.push_back (fir[k]);

    centreTap = fir[centre];
    historyLength = 2 * (int) foldedTaps.size();
    centreOffset = (centre + 1) / 2;
    ringLength = historyLength - 1 + runLength;
    rings.assign ((size_t) (numChannels * 2 * ringLength), 0.0f);
    evenOutputs.assign ((size_t) (numChannels * runLength), 0.0f);

    latency = static_cast<float> (coefficients->getFilterOrder() + decimator->getFilterOrder()) * 0.5f;
}

void HalfBandInterpolator::reset() noexcept
{
    std::fill (rings.begin(), rings.end(), 0.0f);
    ringPosition = 0;
}

namespace
{
    // The even outputs i = 0 ... count-1 of up to two channels at once:
    // each output is the sum over the folded taps, the outermost pair first
    // and in the same order as the framework's sum. Groups of eight outputs
    // per channel keep their sums in registers for the whole pass over the
    // taps, and each tap is read once for all channels, so the sums no longer
    // go through memory once per tap.
    using Float4 = float __attribute__ ((vector_size (4 * sizeof (float))));

    Float4 load (const float* p) noexcept
    {
        Float4 v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    template <int numLanes>
    void computeEvenOutputs (const float* const* histories, float* const* evens, int count,
                             const float* taps, int numTaps, int historyLength) noexcept
    {
        constexpr int group = 8;
        int i = 0;

        for (; i + group <= count; i += group)
        {
            Float4 sums[numLanes][2] = {};

            for (int j = 0; j < numTaps; ++j)
            {
                const Float4 tap = { taps[j], taps[j], taps[j], taps[j] };

                for (int lane = 0; lane < numLanes; ++lane)
                {
                    const float* const older = histories[lane] + i + j;
                    const float* const newer = histories[lane] + i + historyLength - 1 - j;
                    sums[lane][0] += (load (older) + load (newer)) * tap;
                    sums[lane][1] += (load (older + 4) + load (newer + 4)) * tap;
                }
            }

            for (int lane = 0; lane < numLanes; ++lane)
                std::memcpy (evens[lane] + i, sums[lane], sizeof (sums[lane]));
        }

        for (; i < count; ++i)
        {
            for (int lane = 0; lane < numLanes; ++lane)
            {
                const float* const older = histories[lane] + i;
                const float* const newer = histories[lane] + i + historyLength - 1;
                float sum = 0.0f;

                for (int j = 0; j < numTaps; ++j)
                    sum += (older[j] + newer[-j]) * taps[j];

                evens[lane][i] = sum;
            }
        }
    }
}

namespace
{
    // The same sums eight outputs to a register where the processor has
    // AVX: the same operations in the same order on every output, so the
    // same samples, for half the instructions. Sixteen outputs per channel
    // in registers; what is left over goes through the four-wide code.
    // Without FMA among the target's features the compiler cannot fuse a
    // product into its sum, which would round differently.
    using Float8 = float __attribute__ ((vector_size (8 * sizeof (float))));

    template <int numLanes>
    __attribute__ ((target ("avx")))
    void computeEvenOutputsWide (const float* const* histories, float* const* evens, int count,
                                 const float* taps, int numTaps, int historyLength) noexcept
    {
        constexpr int group = 16;
        int i = 0;

        for (; i + group <= count; i += group)
        {
            Float8 sums[numLanes][2] = {};

            for (int j = 0; j < numTaps; ++j)
            {
                const float t = taps[j];
                const Float8 tap = { t, t, t, t, t, t, t, t };

                for (int lane = 0; lane < numLanes; ++lane)
                {
                    const float* const older = histories[lane] + i + j;
                    const float* const newer = histories[lane] + i + historyLength - 1 - j;
                    Float8 o0, n0, o1, n1;
                    std::memcpy (&o0, older, sizeof (o0));
                    std::memcpy (&n0, newer, sizeof (n0));
                    std::memcpy (&o1, older + 8, sizeof (o1));
                    std::memcpy (&n1, newer + 8, sizeof (n1));
                    sums[lane][0] += (o0 + n0) * tap;
                    sums[lane][1] += (o1 + n1) * tap;
                }
            }

            for (int lane = 0; lane < numLanes; ++lane)
                std::memcpy (evens[lane] + i, sums[lane], sizeof (sums[lane]));
        }

        if (i < count)
        {
            const float* rest[numLanes];
            float* restEvens[numLanes];

            for (int lane = 0; lane < numLanes; ++lane)
            {
                rest[lane] = histories[lane] + i;
                restEvens[lane] = evens[lane] + i;
            }

            computeEvenOutputs<numLanes> (rest, restEvens, count - i, taps, numTaps, historyLength);
        }
    }
}

void HalfBandInterpolator::process (const float* const* input, float* const* output, int numSamples) noexcept
{
    const int numTaps = (int) foldedTaps.size();
    const float* const taps = foldedTaps.data();

    for (int start = 0; start < numSamples; start += runLength)
    {
        const int count = juce::jmin (runLength, numSamples - start);
        int position = ringPosition;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* const ring = rings.data() + (size_t) (ch * 2 * ringLength);
            const float* const in = input[ch] + start;
            position = ringPosition;

            // In stretches up to the ring's end, each a plain loop the
            // compiler turns into vector code; a run wraps at most once.
            for (int done = 0; done < count;)
            {
                const int stretch = juce::jmin (count - done, ringLength - position);
                float* const first = ring + position;
                float* const second = first + ringLength;
                const float* const from = in + done;

                for (int i = 0; i < stretch; ++i)
                {
                    // Stored doubled, as the framework does, so that the
                    // sums below round exactly as its sums do.
                    const float value = 2.0f * from[i];
                    first[i] = value;
                    second[i] = value;
                }

                done += stretch;
                position += stretch;

                if (position == ringLength)
                    position = 0;
            }
        }

        // The newest sample sits one ring above the next write position,
        // the run's history as one contiguous stretch before it.
        const auto historyOf = [&] (int ch)
        {
            return rings.data() + (size_t) (ch * 2 * ringLength) + position + ringLength - (count + historyLength - 1);
        };

        const auto evensOf = [&] (int ch) { return evenOutputs.data() + (size_t) (ch * runLength); };

        int ch = 0;

        for (; ch + 1 < numChannels; ch += 2)
        {
            const float* const histories[] = { historyOf (ch), historyOf (ch + 1) };
            float* const evens[] = { evensOf (ch), evensOf (ch + 1) };
            if (wide)
                computeEvenOutputsWide<2> (histories, evens, count, taps, numTaps, historyLength);
            else
                computeEvenOutputs<2> (histories, evens, count, taps, numTaps, historyLength);
        }

        for (; ch < numChannels; ++ch)
        {
            const float* const histories[] = { historyOf (ch) };
            float* const evens[] = { evensOf (ch) };
            if (wide)
                computeEvenOutputsWide<1> (histories, evens, count, taps, numTaps, historyLength);
            else
                computeEvenOutputs<1> (histories, evens, count, taps, numTaps, historyLength);
        }

        for (ch = 0; ch < numChannels; ++ch)
        {
            const float* const evens = evensOf (ch);
            const float* const delayed = historyOf (ch) + centreOffset;
            float* const out = output[ch] + 2 * start;

            for (int i = 0; i < count; ++i)
            {
                out[2 * i] = evens[i];
                out[2 * i + 1] = delayed[i] * centreTap;
            }
        }

        ringPosition = position;
    }
}
