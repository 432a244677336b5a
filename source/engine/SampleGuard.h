#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Keeps bad samples out of the measurement. A broken plug-in earlier in the
// chain or an uninitialised host buffer can deliver NaN, infinity or absurd
// magnitudes; one of them inside a recursive filter or a running sum would
// stop the meter until the next reset, and one absurd sample counted as audio
// would set the integrated loudness of a whole programme. None of them is
// audio, so all of them are measured as silence. Only measurement copies are
// repaired: the audio the host hears is never touched here.
//
// Audio thread: allocates nothing.
class SampleGuard
{
public:
    // +100 dBFS: louder than any real signal, yet its squares and their sums
    // over a week stay far inside the range of the arithmetic. Anything
    // beyond it is not audio.
    static constexpr float largestMagnitude = 100000.0f;

    // True when every sample is finite and within ±largestMagnitude. Cheap
    // enough to run on every block.
    static bool isClean (const float* samples, int numSamples);
    static bool isClean (const juce::AudioBuffer<float>& buffer);
    static bool isAudio (float sample) { return std::abs (sample) <= largestMagnitude; }

    // isClean, and in the same pass the largest magnitude, which means
    // something only when the samples are clean: one read of the block
    // where the meter wants both.
    static bool isClean (const float* samples, int numSamples, float& largest);

    // The largest magnitude the samples have once repaired (what is not
    // audio counting as silence), without repairing them or copying.
    static float peakOfRepaired (const float* samples, int numSamples);

    // Samples that are not audio (non-finite, or beyond largestMagnitude)
    // become silence.
    static void repair (float* samples, int numSamples);
    static void repair (juce::AudioBuffer<float>& buffer);
};
