#pragma once

#include "HalfBandInterpolator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

// The true-peak meter's oversampler: 2^exponent times, upsampling only, in
// 2x half-band stages with the transition widths and stopbands the
// framework's equiripple oversampler chooses (not its maximum quality), so
// the upsampled signal and the latency are the framework's.
class HalfBandOversampler
{
public:
    // Worker thread: designs the stages and allocates for blocks of up to
    // maximumBlockSize input samples. allowWideVectors: see
    // HalfBandInterpolator.
    HalfBandOversampler (int numChannels, int exponent, int maximumBlockSize, bool allowWideVectors = true);

    // Audio thread. Returns numSamples << exponent samples per channel,
    // valid until the next call; at exponent 0 that is the input itself.
    const float* const* processSamplesUp (const float* const* input, int numSamples) noexcept;
    void reset() noexcept;

    // In input samples, as the framework counts it: the decimating filters
    // the framework would pair with each stage are included.
    float getLatencyInSamples() const noexcept { return latency; }
    int getExponent() const noexcept { return (int) stages.size(); }
    bool usesWideVectors() const noexcept { return ! stages.empty() && stages.front()->usesWideVectors(); }

private:
    std::vector<std::unique_ptr<HalfBandInterpolator>> stages;
    std::vector<juce::AudioBuffer<float>> stageOutputs;
    float latency = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalfBandOversampler)
};
