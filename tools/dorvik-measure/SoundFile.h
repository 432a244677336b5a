#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <sndfile.h>

#include <optional>
#include <string>
#include <vector>

// An audio file read through libsndfile (WAV, AIFF, FLAC, Ogg and more), in
// deinterleaved blocks. A file that holds less audio than its header promises
// is read as far as it goes; the caller learns how far from the warnings. A
// WAV whose data chunk gives no length (0 bytes: a recorder that stopped
// before it wrote the length; all ones: one that is still writing) is read
// to the end of the file, with a warning.
//
// A pipe (standard input, a FIFO) cannot seek. A WAV on it (RIFF, RF64 or
// BW64 of integer or floating-point samples) is read as it comes: its header
// first, then the data chunk in order, to the length the header gives or,
// when it gives none (0 or all ones, what a streaming writer such as ffmpeg
// puts there), to the end of the stream; it costs neither memory nor disk,
// however long it runs. Any other format is kept in an unnamed temporary
// file first, up to a limit (streamCopyLimit, half the free space there, or
// the file size limit, whichever is smallest), past which it is refused;
// a stream that no reader recognises is refused before anything is kept.
//
// Files are read through a descriptor of their own and never held in memory.
class SoundFile
{
public:
    // path: the name's bytes as given, relative to the working folder.
    explicit SoundFile (const std::string& path);

    // Standard input: a file redirected into it is read in place; a pipe as
    // above.
    struct StandardInput {};
    explicit SoundFile (StandardInput);

    ~SoundFile();

    // Empty when the file opened; otherwise why it did not.
    juce::String getError() const { return error; }

    double getSampleRate() const { return (double) info.samplerate; }
    int getNumChannels() const { return info.channels; }
    int getFormat() const { return info.format; } // SF_FORMAT_*
    juce::int64 getLengthInSamples() const { return announcedFrames; }
    // False for a WAV stream whose header gives no length: it ends with the stream.
    bool isLengthKnown() const { return ! stream || stream->remaining >= 0; }

    // The most of a pipe kept to be read: 4 GiB.
    static constexpr juce::int64 streamCopyLimit = (juce::int64) 4 << 30;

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
    void openPipe (int input);
    bool startWavStream (int input, std::vector<unsigned char>& prefix);
    int readStream (juce::AudioBuffer<float>& block);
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

    // A WAV read from a pipe as it comes.
    struct WavStream
    {
        int input = -1;
        int bytesPerSample = 2;
        bool floatingPoint = false;
        int blockAlign = 0;
        juce::int64 remaining = -1;   // bytes of the data chunk not yet read; -1: to the end of the stream
        std::vector<int> channelMap;  // as libsndfile gives a WAV's mask
        std::vector<unsigned char> bytes;
    };

    std::optional<WavStream> stream;

    JUCE_DECLARE_NON_COPYABLE (SoundFile)
};
