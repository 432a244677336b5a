#include "SampleGuard.h"

#include <cmath>

bool SampleGuard::isClean (const float* samples, int numSamples)
{
    // No early exit: the loop stays branch-free, so the compiler vectorises it.
    // NaN fails every comparison, so !(|x| <= limit) catches it with infinity.
    int outside = 0;

    for (int i = 0; i < numSamples; ++i)
        outside |= ! isAudio (samples[i]);

    return outside == 0;
}

bool SampleGuard::isClean (const juce::AudioBuffer<float>& buffer)
{
    if (buffer.hasBeenCleared())
        return true;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        if (! isClean (buffer.getReadPointer (ch), buffer.getNumSamples()))
            return false;

    return true;
}

void SampleGuard::repair (float* samples, int numSamples)
{
    // NaN fails the comparison too.
    for (int i = 0; i < numSamples; ++i)
        if (! isAudio (samples[i]))
            samples[i] = 0.0f;
}

void SampleGuard::repair (juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        repair (buffer.getWritePointer (ch), buffer.getNumSamples());
}
