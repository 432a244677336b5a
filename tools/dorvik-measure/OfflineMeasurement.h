#pragma once

#include "processor/DorvikAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Runs audio through a DorvikAudioProcessor as a host would (blocks of the
// host's size, mono or stereo) and reports the readings the meter shows.
class OfflineMeasurement
{
public:
    struct Readings
    {
        float momentary, shortTerm, maximumMomentary, maximumShortTerm, integrated;
        float duration;
    };

    OfflineMeasurement();
    ~OfflineMeasurement();

    // The demo signal: 20 s of a 1 kHz sine at -23 dBFS in both channels of a
    // 48 kHz stereo signal, which reads -23.0 LUFS.
    Readings measureDemo();

    // Measures a WAV or AIFF file; on failure returns false and sets error.
    bool measureFile (const juce::File& file, Readings& readings, juce::String& error);

    static juce::String format (const Readings& readings);

private:
    Readings run (juce::AudioFormatReader* reader, const juce::AudioBuffer<float>* signal, double sampleRate,
                  int numChannels, juce::int64 numSamples);

    std::unique_ptr<DorvikAudioProcessor> processor;
    static constexpr int blockSize = 512;
};
