#include "SampleGuard.h"

#include <cmath>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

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

#if defined (__SSE2__)
namespace
{
    float largestOf (__m128 values)
    {
        values = _mm_max_ps (values, _mm_movehl_ps (values, values));
        values = _mm_max_ss (values, _mm_shuffle_ps (values, values, 1));
        return _mm_cvtss_f32 (values);
    }

    __m128 magnitudes (const float* samples)
    {
        return _mm_and_ps (_mm_loadu_ps (samples), _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
    }
}
#endif

bool SampleGuard::isClean (const float* samples, int numSamples, float& largest)
{
    // The compiler does not turn a maximum of floats into vector code by
    // itself (it must keep the order in which NaN is passed on), so the
    // four lanes are written out. "Not less or equal" holds for NaN too,
    // as isAudio fails for it.
    int i = 0;
    bool outside = false;
    largest = 0.0f;

   #if defined (__SSE2__)
    // Two sets of lanes, so that neither maximum waits for the other.
    const __m128 limit = _mm_set1_ps (largestMagnitude);
    __m128 outsideLanes[2] = { _mm_setzero_ps(), _mm_setzero_ps() };
    __m128 largestLanes[2] = { _mm_setzero_ps(), _mm_setzero_ps() };

    for (; i + 8 <= numSamples; i += 8)
    {
        for (int k = 0; k < 2; ++k)
        {
            const __m128 m = magnitudes (samples + i + 4 * k);
            outsideLanes[k] = _mm_or_ps (outsideLanes[k], _mm_cmpnle_ps (m, limit));
            largestLanes[k] = _mm_max_ps (m, largestLanes[k]);
        }
    }

    outside = _mm_movemask_ps (_mm_or_ps (outsideLanes[0], outsideLanes[1])) != 0;
    largest = largestOf (_mm_max_ps (largestLanes[0], largestLanes[1]));
   #endif

    for (; i < numSamples; ++i)
    {
        const float m = std::abs (samples[i]);
        outside |= ! (m <= largestMagnitude);
        largest = m > largest ? m : largest;
    }

    return ! outside;
}

float SampleGuard::peakOfRepaired (const float* samples, int numSamples)
{
    int i = 0;
    float largest = 0.0f;

   #if defined (__SSE2__)
    const __m128 limit = _mm_set1_ps (largestMagnitude);
    __m128 largestLanes[2] = { _mm_setzero_ps(), _mm_setzero_ps() };

    for (; i + 8 <= numSamples; i += 8)
    {
        for (int k = 0; k < 2; ++k)
        {
            const __m128 m = magnitudes (samples + i + 4 * k);
            // NaN and what lies beyond the limit fail the comparison and count as 0.
            largestLanes[k] = _mm_max_ps (largestLanes[k], _mm_and_ps (m, _mm_cmple_ps (m, limit)));
        }
    }

    largest = largestOf (_mm_max_ps (largestLanes[0], largestLanes[1]));
   #endif

    for (; i < numSamples; ++i)
        if (isAudio (samples[i]))
            largest = juce::jmax (largest, std::abs (samples[i]));

    return largest;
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
