#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The band-limited (true) peak of a sampled signal, found by evaluating the
// ideal reconstruction between samples with a Hann-windowed sinc of ±256 taps
// at 32 points per sample interval. Independent of any oversampling meter.
// Between two samples the reconstruction can only rise well above both where
// both are large, so the 2000 sample pairs with the largest magnitude sum are
// searched.
namespace BandLimitedPeak
{
    inline double decibels (const juce::AudioBuffer<float>& signal)
    {
        constexpr int half = 256;
        constexpr int phases = 32;
        constexpr size_t candidatesPerChannel = 2000;
        double best = 0.0;

        for (int ch = 0; ch < signal.getNumChannels(); ++ch)
        {
            const float* x = signal.getReadPointer (ch);
            const int n = signal.getNumSamples();
            std::vector<std::pair<float, int>> pairs;

            for (int i = half; i < n - half - 1; ++i)
            {
                best = juce::jmax (best, (double) std::abs (x[i]));
                pairs.emplace_back (std::abs (x[i]) + std::abs (x[i + 1]), i);
            }

            const auto count = std::min (candidatesPerChannel, pairs.size());
            std::partial_sort (pairs.begin(), pairs.begin() + (std::ptrdiff_t) count, pairs.end(),
                               [] (const auto& a, const auto& b) { return a.first > b.first; });

            for (size_t c = 0; c < count; ++c)
            {
                const int i = pairs[c].second;

                for (int p = 1; p < phases; ++p)
                {
                    const double t = (double) p / phases;
                    double value = 0.0;

                    for (int k = -half; k <= half + 1; ++k)
                    {
                        const double d = (double) k - t;
                        const double sinc = std::sin (juce::MathConstants<double>::pi * d) / (juce::MathConstants<double>::pi * d);
                        const double window = 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * d / (half + 2));
                        value += (double) x[i + k] * sinc * window;
                    }

                    best = juce::jmax (best, std::abs (value));
                }
            }
        }

        return 20.0 * std::log10 (best);
    }
}
