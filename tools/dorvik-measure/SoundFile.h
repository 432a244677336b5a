#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <sndfile.h>

#include <vector>

// An audio file read through libsndfile (WAV, AIFF, FLAC, Ogg and more), in
// deinterleaved blocks. A file that holds less audio than its header promises
// is read as far as it goes; the caller learns how far from the warning.
class SoundFile
{
public:
    explicit SoundFile (const juce::File& file);
    // All of standard input, held in memory: a pipe cannot seek, and most
    // formats need to.
    explicit SoundFile (juce::MemoryBlock contentsOfStandardInput);
    ~SoundFile();

    // Empty when the file opened; otherwise why it did not.
    juce::String getError() const { return error; }

    double getSampleRate() const { return (double) info.samplerate; }
    int getNumChannels() const { return info.channels; }
    juce::int64 getLengthInSamples() const { return announcedFrames; }

    // The channel roles the file states (libsndfile's SF_CHANNEL_MAP_*),
    // empty when it states none.
    std::vector<int> getChannelMap() const;

    // Reads up to block.getNumSamples() frames into block and returns how many
    // it read; fewer means the audio ends there (see getWarning()).
    int read (juce::AudioBuffer<float>& block);

    // After reading: why the audio ended before the announced length, or empty.
    juce::String getWarning() const { return warning; }

private:
    void checkOpened();
    juce::int64 framesAnnouncedInHeader() const;

    SF_INFO info {};
    SNDFILE* handle = nullptr;
    juce::String error, warning;
    juce::int64 announcedFrames = 0, framesRead = 0;
    std::vector<float> interleaved;

    juce::MemoryBlock memory;
    sf_count_t memoryPosition = 0;

    JUCE_DECLARE_NON_COPYABLE (SoundFile)
};
