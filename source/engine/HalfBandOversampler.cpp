#include "HalfBandOversampler.h"

HalfBandOversampler::HalfBandOversampler (int numChannels, int exponent, int maximumBlockSize, bool allowWideVectors)
{
    numChannels = juce::jmax (1, numChannels);
    int order = 1;
    stages.reserve ((size_t) juce::jmax (0, exponent));
    stageOutputs.reserve ((size_t) juce::jmax (0, exponent));

    for (int n = 0; n < exponent; ++n)
    {
        // The first stage works closest to Nyquist and gets the narrower
        // transition; later ones work on already oversampled audio and may
        // relax their stopbands. These are the framework's figures.
        const float widening = n == 0 ? 0.5f : 1.0f;
        stages.push_back (std::make_unique<HalfBandInterpolator> (numChannels,
                                                                  0.12f * widening, -70.0f + 8.0f * (float) n,
                                                                  0.15f * widening, -60.0f + 8.0f * (float) n,
                                                                  allowWideVectors));
        order *= 2;
        // Summed in single precision stage by stage, as the framework does,
        // so the rounded-up flush length is the same.
        latency += stages.back()->getLatencyInSamples() / (float) order;
        stageOutputs.emplace_back (numChannels, juce::jmax (1, maximumBlockSize) * order);
        stageOutputs.back().clear();
    }
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
        stage->reset();
}

const float* const* HalfBandOversampler::processSamplesUp (const float* const* input, int numSamples) noexcept
{
    const float* const* samples = input;

    for (size_t n = 0; n < stages.size(); ++n)
    {
        stages[n]->process (samples, stageOutputs[n].getArrayOfWritePointers(), numSamples);
        samples = stageOutputs[n].getArrayOfReadPointers();
        numSamples *= 2;
    }

    return samples;
}
