#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <sndfile.h>

#include <vector>

// An audio file read through libsndfile (WAV, AIFF, FLAC, Ogg and more), in
// deinterleaved blocks.
class SoundFile
{
public:
    explicit SoundFile (const juce::File& file);
    ~SoundFile();

    // Empty when the file opened; otherwise why it did not.
    juce::String getError() const { return error; }

    double getSampleRate() const { return (double) info.samplerate; }
    int getNumChannels() const { return info.channels; }
    juce::int64 getLengthInSamples() const { return (juce::int64) info.frames; }

    // Reads the next block.getNumSamples() frames into block; false on a
    // read error (the error text says which).
    bool read (juce::AudioBuffer<float>& block);

private:
    SF_INFO info {};
    SNDFILE* handle = nullptr;
    juce::String error;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE (SoundFile)
};
