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

    current.b0 = d * (G0 * kk + GB * k / Q + GN);
    current.b1 = 2.0 * d * (G0 * kk - GN);
    current.b2 = d * (G0 * kk - GB * k / Q + GN);
    current.a1 = 2.0 * d * (kk - 1.0);
    current.a2 = d * (kk - k / Q + 1.0);
}

void SecondOrderIIRFilter::processBlock (juce::AudioBuffer<float>& buffer)
{
    const int channels = juce::jmin (buffer.getNumChannels(), numChannels);
    const int numSamples = buffer.getNumSamples();
    const auto c = current;

    for (int ch = 0; ch < channels; ++ch)
    {
        // getWritePointer marks the buffer as not cleared, which is what we
        // want: the filtered signal of a cleared buffer may ring.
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

void SecondOrderIIRFilter::reset()
{
    std::fill (state1.begin(), state1.end(), 0.0);
    std::fill (state2.begin(), state2.end(), 0.0);
}
