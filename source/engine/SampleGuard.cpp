#include "SampleGuard.h"

#include <cmath>

bool SampleGuard::isClean (const float* samples, int numSamples)
{
    // No early exit: the loop stays branch-free, so the compiler vectorises it.
    // NaN fails every comparison, so !(|x| <= limit) catches it with infinity.
    int outside = 0;

    for (int i = 0; i < numSamples; ++i)
        outside |= ! (std::abs (samples[i]) <= largestMagnitude);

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
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];

        if (! std::isfinite (x))
            samples[i] = 0.0f;
        else if (std::abs (x) > largestMagnitude)
            samples[i] = std::copysign (largestMagnitude, x);
    }
}

void SampleGuard::repair (juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        repair (buffer.getWritePointer (ch), buffer.getNumSamples());
}
