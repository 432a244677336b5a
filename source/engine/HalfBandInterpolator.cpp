#include "HalfBandInterpolator.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

HalfBandInterpolator::HalfBandInterpolator (int newNumChannels,
                                            float transitionWidth, float stopbandDb,
                                            float decimatorTransitionWidth, float decimatorStopbandDb)
    : numChannels (juce::jmax (1, newNumChannels))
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
    evenOutputs.assign ((size_t) runLength, 0.0f);

    latency = static_cast<float> (coefficients->getFilterOrder() + decimator->getFilterOrder()) * 0.5f;
}

void HalfBandInterpolator::reset() noexcept
{
    std::fill (rings.begin(), rings.end(), 0.0f);
    ringPosition = 0;
}

void HalfBandInterpolator::process (const float* const* input, float* const* output, int numSamples) noexcept
{
    const int numTaps = (int) foldedTaps.size();
    const float* const taps = foldedTaps.data();
    float* const evens = evenOutputs.data();

    for (int start = 0; start < numSamples; start += runLength)
    {
        const int count = juce::jmin (runLength, numSamples - start);
        int position = ringPosition;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* const ring = rings.data() + (size_t) (ch * 2 * ringLength);
            const float* const in = input[ch] + start;
            position = ringPosition;

            for (int i = 0; i < count; ++i)
            {
                // Stored doubled, as the framework does, so that the sums
                // below round exactly as its sums do.
                const float value = 2.0f * in[i];
                ring[position] = value;
                ring[position + ringLength] = value;

                if (++position == ringLength)
                    position = 0;
            }

            // The newest sample sits one ring above the next write position,
            // the run's history as one contiguous stretch before it.
            const float* const history = ring + position + ringLength - (count + historyLength - 1);

            std::fill (evens, evens + count, 0.0f);

            for (int j = 0; j < numTaps; ++j)
            {
                const float tap = taps[j];
                const float* const older = history + j;
                const float* const newer = history + historyLength - 1 - j;

                for (int i = 0; i < count; ++i)
                    evens[i] += (older[i] + newer[i]) * tap;
            }

            const float* const delayed = history + centreOffset;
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
