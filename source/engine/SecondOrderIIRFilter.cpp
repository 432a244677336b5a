#include "SecondOrderIIRFilter.h"

#include <cmath>

SecondOrderIIRFilter::SecondOrderIIRFilter (double b0, double b1, double b2, double a1, double a2)
    : reference { b0, b1, b2, a1, a2 },
      current { b0, b1, b2, a1, a2 }
{
    const double K = std::sqrt ((1.0 + a1 + a2) / (1.0 - a1 + a2));
    Q = K / ((2.0 - 2.0 * a2) / (1.0 - a1 + a2));
    omega = std::atan (K);
    GB = (b0 - b2) / (1.0 - a2);
    GN = (b0 - b1 + b2) / (1.0 - a1 + a2);
    G0 = (b0 + b1 + b2) / (1.0 + a1 + a2);
}

void SecondOrderIIRFilter::prepareToPlay (double sampleRate, int newNumChannels)
{
    numChannels = juce::jmax (0, newNumChannels);
    state1.assign ((size_t) numChannels, 0.0);
    state2.assign ((size_t) numChannels, 0.0);

    // The reference rate keeps the published coefficients bit for bit.
    if (sampleRate == 48000.0)
    {
        current = reference;
        return;
    }

    const double k = std::tan (omega * 48000.0 / sampleRate);
    const double kk = k * k;
    const double d = 1.0 / (kk + k / Q + 1.0);

    current.a1 = 2.0 * d * (kk - 1.0);
    current.a2 = d * (kk - k / Q + 1.0);

    // A pure high-pass (the RLB filter): BS.1770 gives its numerator as the
    // integers 1, -2, 1, and the reference meters keep them at every rate,
    // moving only the poles. Transforming a fixed prototype instead keeps the
    // gain at Nyquist at its 48 kHz value, which reads up to 0.2 LU low at
    // 8 kHz and 0.04 LU high at 384 kHz.
    if (G0 == 0.0 && GB == 0.0)
    {
        current.b0 = reference.b0;
        current.b1 = reference.b1;
        current.b2 = reference.b2;
        return;
    }

    current.b0 = d * (G0 * kk + GB * k / Q + GN);
    current.b1 = 2.0 * d * (G0 * kk - GN);
    current.b2 = d * (G0 * kk - GB * k / Q + GN);
}

void SecondOrderIIRFilter::processBlock (juce::AudioBuffer<float>& buffer)
{
    const int channels = juce::jmin (buffer.getNumChannels(), numChannels);
    const int numSamples = buffer.getNumSamples();
    const auto c = current;

    for (int ch = 0; ch < channels; ++ch)
    {
        // getWritePointer marks the buffer as not cleared, as it must: a
        // filtered cleared buffer may ring.
        float* samples = buffer.getWritePointer (ch);
        double w1 = state1[(size_t) ch];
        double w2 = state2[(size_t) ch];

        for (int i = 0; i < numSamples; ++i)
        {
            const double w = (double) samples[i] - c.a1 * w1 - c.a2 * w2;
            samples[i] = (float) (c.b0 * w + c.b1 * w1 + c.b2 * w2);
            w2 = w1;
            w1 = w;
        }

        state1[(size_t) ch] = w1;
        state2[(size_t) ch] = w2;
    }
}

namespace
{
    using Pair = double __attribute__ ((vector_size (2 * sizeof (double))));

    // One direct form II section, on one channel (double) or on two side by
    // side, one per lane (Pair), which costs the same instructions.
    template <typename Value>
    struct SquaringSection
    {
        Value b0, b1, b2, a1, a2;
        Value w1, w2;

        SquaringSection (const SecondOrderIIRFilter::Coefficients& k, Value state1, Value state2)
            : b0 (Value {} + k.b0), b1 (Value {} + k.b1), b2 (Value {} + k.b2), a1 (Value {} + k.a1), a2 (Value {} + k.a2),
              w1 (state1), w2 (state2)
        {
        }

        Value run (Value x)
        {
            // The older state goes first: from one sample to the next the
            // recursion then waits for one multiplication and one
            // subtraction instead of a multiplication and two subtractions,
            // which is what bounds this loop.
            const Value w = (x - a2 * w2) - a1 * w1;
            const Value y = b0 * w + b1 * w1 + b2 * w2;
            w2 = w1;
            w1 = w;
            return y;
        }
    };
}

void SecondOrderIIRFilter::sumSquaresInSeries (SecondOrderIIRFilter& first, SecondOrderIIRFilter& second,
                                               const float* const* input, int numChannels, int numSamples, double* sums)
{
    const int channels = juce::jmin (numChannels, first.numChannels, second.numChannels);

    for (int ch = juce::jmax (0, channels); ch < numChannels; ++ch)
        sums[ch] = 0.0;

    int ch = 0;

    // The second section does not wait for the first one's recursion, only
    // for its output, so the processor runs both sections of a sample and
    // of the next ones at the same time; the squares are summed as they
    // come, in one lane per channel.
    for (; ch + 1 < channels; ch += 2)
    {
        const float* const left = input[ch];
        const float* const right = input[ch + 1];
        const auto c0 = (size_t) ch, c1 = (size_t) ch + 1;
        SquaringSection<Pair> p (first.current, Pair { first.state1[c0], first.state1[c1] },
                                 Pair { first.state2[c0], first.state2[c1] });
        SquaringSection<Pair> q (second.current, Pair { second.state1[c0], second.state1[c1] },
                                 Pair { second.state2[c0], second.state2[c1] });
        Pair sum {};

        for (int i = 0; i < numSamples; ++i)
        {
            const Pair y = q.run (p.run (Pair { (double) left[i], (double) right[i] }));
            sum += y * y;
        }

        sums[ch] = sum[0];
        sums[ch + 1] = sum[1];
        first.state1[c0] = p.w1[0];  first.state1[c1] = p.w1[1];
        first.state2[c0] = p.w2[0];  first.state2[c1] = p.w2[1];
        second.state1[c0] = q.w1[0]; second.state1[c1] = q.w1[1];
        second.state2[c0] = q.w2[0]; second.state2[c1] = q.w2[1];
    }

    for (; ch < channels; ++ch)
    {
        const float* const samples = input[ch];
        const auto c0 = (size_t) ch;
        SquaringSection<double> p (first.current, first.state1[c0], first.state2[c0]);
        SquaringSection<double> q (second.current, second.state1[c0], second.state2[c0]);
        double sum = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            const double y = q.run (p.run ((double) samples[i]));
            sum += y * y;
        }

        sums[ch] = sum;
        first.state1[c0] = p.w1;  first.state2[c0] = p.w2;
        second.state1[c0] = q.w1; second.state2[c0] = q.w2;
    }
}

void SecondOrderIIRFilter::reset()
{
    std::fill (state1.begin(), state1.end(), 0.0);
    std::fill (state2.begin(), state2.end(), 0.0);
}
