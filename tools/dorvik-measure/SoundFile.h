#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <sndfile.h>

#include <string>
#include <vector>

// An audio file read through libsndfile (WAV, AIFF, FLAC, Ogg and more), in
// deinterleaved blocks. A file that holds less audio than its header promises
// is read as far as it goes; the caller learns how far from the warnings. A
// WAV whose data chunk gives no length (0 bytes: a recorder that stopped
// before it wrote the length; all ones: one that is still writing) is read
// to the end of the file, with a warning.
//
// Files are read through a descriptor of their own and never held in memory.
class SoundFile
{
public:
    // path: the name's bytes as given, relative to the working folder.
    explicit SoundFile (const std::string& path);

    // Standard input: a file redirected into it is read in place; a pipe is
    // copied block by block into an unnamed temporary file first (most
    // formats seek, which a pipe cannot), so memory stays small.
    struct StandardInput {};
    explicit SoundFile (StandardInput);

    ~SoundFile();

    // Empty when the file opened; otherwise why it did not.
    juce::String getError() const { return error; }

    double getSampleRate() const { return (double) info.samplerate; }
    int getNumChannels() const { return info.channels; }
    int getFormat() const { return info.format; } // SF_FORMAT_*
    juce::int64 getLengthInSamples() const { return announcedFrames; }

    // The channel roles the file states (libsndfile's SF_CHANNEL_MAP_*),
    // empty when it states none.
    std::vector<int> getChannelMap() const;

    // Reads up to block.getNumSamples() frames into block and returns how many
    // it read; fewer means the audio ends there (see getWarnings()).
    int read (juce::AudioBuffer<float>& block);

    // What was wrong with the file but still measured: a header without a
    // length; after reading, why the audio ended before the announced length.
    juce::StringArray getWarnings() const;

private:
    void open();
    void checkOpened();
    void findMissingDataLength();
    juce::int64 framesAnnouncedInHeader() const;

    // libsndfile's virtual I/O over the descriptor, with the data chunk's
    // length patched in where the header left it at 0.
    static sf_count_t fileLength (void* self);
    static sf_count_t seek (sf_count_t offset, int whence, void* self);
    static sf_count_t readBytes (void* destination, sf_count_t count, void* self);
    static sf_count_t tell (void* self);

    SF_INFO info {};
    SNDFILE* handle = nullptr;
    int descriptor = -1;
    sf_count_t start = 0, length = 0, position = 0;
    sf_count_t patchOffset = -1;
    unsigned char patch[4] {};

    juce::String error, headerWarning, endWarning;
    juce::String placeholderLength; // which of a WAV's lengths read all ones, when one does
    juce::int64 announcedFrames = 0, framesRead = 0;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE (SoundFile)
};
