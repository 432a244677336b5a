#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One 2x stage of the true-peak oversampler: the half-band equiripple FIR that
// the framework's oversampler designs for the same stage, computed so that it
// gives the same samples for a fraction of the work.
//
// A half-band filter has a zero at every second tap and a centre tap of 0.5,
// so every odd output is a delayed input sample and every even output needs
// only the taps between; those are symmetric and each pair shares one
// multiplication. The history lives in a doubled ring buffer (every sample
// written at two places one ring apart), so the newest samples always read as
// one contiguous run and nothing is ever shifted. Outputs are computed a run
// at a time, eight per channel in registers across all taps, both channels of
// a stereo stage in the same pass over the taps.
class HalfBandInterpolator
{
public:
    // Worker thread: designs the filters and allocates. The decimating
    // filter is designed only for its order, which the framework counts in
    // the stage's latency. Where the processor has AVX the sums run eight
    // to a register, with the very same results, unless allowWideVectors
    // is false (the tests compare both).
    HalfBandInterpolator (int numChannels,
                          float transitionWidth, float stopbandDb,
                          float decimatorTransitionWidth, float decimatorStopbandDb,
                          bool allowWideVectors = true);

    // Audio thread. Writes 2 × numSamples samples per channel; all channels
    // the stage was built for are processed on every call.
    void process (const float* const* input, float* const* output, int numSamples) noexcept;
    void reset() noexcept;

    // In samples at this stage's output rate, as the framework counts it.
    float getLatencyInSamples() const noexcept { return latency; }
    int getNumChannels() const noexcept { return numChannels; }
    bool usesWideVectors() const noexcept { return wide; }

private:
    // Outputs computed per pass over the taps: small enough that the run and
    // the history stay in the first-level cache.
    static constexpr int runLength = 256;

    int numChannels = 0;
    bool wide = false;  // eight floats to a register, where the processor has them
    std::vector<float> foldedTaps;  // the outermost pair first, as the framework sums them
    float centreTap = 0.5f;
    int centreOffset = 0;    // where the odd outputs' sample stands in the history
    int historyLength = 0;   // input samples the even outputs reach back, the newest included
    int ringLength = 0;
    int ringPosition = 0;    // where the next input sample goes
    std::vector<float> rings;  // per channel 2 × ringLength, the input doubled as the framework stores it
    std::vector<float> evenOutputs;  // runLength per channel
    float latency = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalfBandInterpolator)
};
