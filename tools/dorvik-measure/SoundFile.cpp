#include "SoundFile.h"

#include <cstring>
#include <regex>

namespace
{
    juce::String seconds (juce::int64 frames, int rate)
    {
        return juce::String ((double) frames / (double) rate, 1) + " s";
    }
}

SoundFile::SoundFile (const juce::File& file)
{
    if (! file.existsAsFile())
    {
        error = file.isDirectory() ? "a directory, not an audio file" : "no such file";
        return;
    }

    handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    checkOpened();
}

SoundFile::SoundFile (juce::MemoryBlock contents) : memory (std::move (contents))
{
    // libsndfile's virtual I/O: callbacks over the block in memory.
    static SF_VIRTUAL_IO io {
        [] (void* self) -> sf_count_t { return (sf_count_t) static_cast<SoundFile*> (self)->memory.getSize(); },
        [] (sf_count_t offset, int whence, void* self) -> sf_count_t
        {
            auto& s = *static_cast<SoundFile*> (self);
            const auto size = (sf_count_t) s.memory.getSize();
            const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s.memoryPosition : size;
            s.memoryPosition = juce::jlimit ((sf_count_t) 0, size, base + offset);
            return s.memoryPosition;
        },
        [] (void* destination, sf_count_t count, void* self) -> sf_count_t
        {
            auto& s = *static_cast<SoundFile*> (self);
            const auto n = juce::jmin (count, (sf_count_t) s.memory.getSize() - s.memoryPosition);
            std::memcpy (destination, static_cast<const char*> (s.memory.getData()) + s.memoryPosition, (size_t) n);
            s.memoryPosition += n;
            return n;
        },
        [] (const void*, sf_count_t, void*) -> sf_count_t { return 0; },
        [] (void* self) -> sf_count_t { return static_cast<SoundFile*> (self)->memoryPosition; }
    };

    handle = sf_open_virtual (&io, SFM_READ, &info, this);
    checkOpened();
}

void SoundFile::checkOpened()
{
    if (handle == nullptr)
        error = "not a readable audio file (" + juce::String (sf_strerror (nullptr)) + ")";
    else if (info.channels < 1 || info.channels > 8)
        error = juce::String (info.channels) + " channels; Dorvik measures 1 to 8";
    else if (! (info.samplerate >= 8000 && info.samplerate <= 768000))
        error = "sample rate " + juce::String (info.samplerate) + " Hz is outside 8 to 768 kHz";
    else if (info.frames < 0)
        error = "unknown length";
    else
        announcedFrames = juce::jmax ((juce::int64) info.frames, framesAnnouncedInHeader());

    if (error.isEmpty() && announcedFrames > 0 && info.frames == 0)
        error = "no audio: the header announces " + seconds (announcedFrames, info.samplerate) + ", the file holds none";
    else if (error.isEmpty() && info.frames == 0)
        error = "no audio in the file";
}

juce::int64 SoundFile::framesAnnouncedInHeader() const
{
    // libsndfile shortens a WAV or AIFF whose data chunk runs past the end of
    // the file to what is there, and says so only in its log ("data : 7680000
    // (should be 2687956)"); the announced length is the first number.
    char log[8192] = {};
    sf_command (handle, SFC_GET_LOG_INFO, log, (int) sizeof (log));
    const std::string text (log);
    std::smatch match;

    // AIFF states its length in frames.
    if (std::regex_search (text, match, std::regex (R"(\n *Frames *: *(\d+))")))
        return (juce::int64) std::stoll (match[1].str());

    // WAV, in bytes of its data chunk.
    std::smatch align;

    // A streaming writer that could not know the length leaves 0 or all ones.
    if (std::regex_search (text, match, std::regex (R"(\ndata *: *(\d+) \(should be)"))
        && std::regex_search (text, align, std::regex (R"(Block Align *: *(\d+))")) && std::stoll (align[1].str()) > 0)
    {
        const auto bytes = std::stoll (match[1].str());

        if (bytes > 0 && bytes < 0xffffff00LL)
            return (juce::int64) (bytes / std::stoll (align[1].str()));
    }

    return 0;
}

SoundFile::~SoundFile()
{
    if (handle != nullptr)
        sf_close (handle);
}

std::vector<int> SoundFile::getChannelMap() const
{
    std::vector<int> map ((size_t) info.channels);

    if (handle == nullptr || sf_command (handle, SFC_GET_CHANNEL_MAP_INFO, map.data(), (int) (map.size() * sizeof (int))) != SF_TRUE)
        return {};

    return map;
}

int SoundFile::read (juce::AudioBuffer<float>& block)
{
    const int channels = info.channels;
    const int frames = block.getNumSamples();
    interleaved.resize ((size_t) (frames * channels));

    const auto got = (int) juce::jmax ((sf_count_t) 0, sf_readf_float (handle, interleaved.data(), frames));

    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = block.getWritePointer (ch);

        for (int i = 0; i < got; ++i)
            out[i] = interleaved[(size_t) (i * channels + ch)];
    }

    framesRead += got;

    if (got < frames && announcedFrames == SF_COUNT_MAX)
    {
        // An Ogg stream whose last page is missing: libsndfile could not
        // find its length, because the file was cut.
        warning = "the audio ends at " + seconds (framesRead, info.samplerate) + " (frame " + juce::String (framesRead)
                  + ") where the file is cut off (the end of the stream is missing); measured what was read";
    }
    else if (got < frames)
    {
        const juce::String reason (sf_error (handle) != SF_ERR_NO_ERROR ? juce::String (" (") + sf_strerror (handle) + ")"
                                                                       : juce::String());
        warning = "the audio ends at " + seconds (framesRead, info.samplerate) + " (frame " + juce::String (framesRead)
                  + ") of the " + seconds (announcedFrames, info.samplerate) + " the header announces" + reason
                  + "; measured what was read";
    }

    return got;
}
