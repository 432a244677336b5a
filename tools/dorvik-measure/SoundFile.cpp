#include "SoundFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::String seconds (juce::int64 frames, int rate)
    {
        return juce::String ((double) frames / (double) rate, 1) + " s";
    }

    juce::String systemError() { return juce::String (std::strerror (errno)); }

    // Reads until count bytes or the end; -1 on an error.
    sf_count_t readFully (int descriptor, void* destination, sf_count_t count, off_t offset)
    {
        sf_count_t done = 0;

        while (done < count)
        {
            const auto n = ::pread (descriptor, static_cast<char*> (destination) + done, (size_t) (count - done),
                                    offset + (off_t) done);

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
                return done > 0 ? done : -1;

            if (n == 0)
                break;

            done += n;
        }

        return done;
    }

    // A pipe, copied into an unnamed file that disappears with its
    // descriptor. Returns the descriptor, or -1 with error set.
    int copyIntoTemporaryFile (int input, juce::String& error)
    {
        const char* folder = std::getenv ("TMPDIR");

        if (folder == nullptr || *folder == 0)
            folder = "/tmp";

        int output = ::open (folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);

        if (output < 0)
        {
            // File systems without unnamed files: a named one, unlinked at once.
            std::string name = std::string (folder) + "/dorvik-measure-XXXXXX";
            output = ::mkstemp (name.data());

            if (output >= 0)
                ::unlink (name.c_str());
        }

        if (output < 0)
        {
            error = "cannot keep standard input in a temporary file in " + juce::String (folder) + ": " + systemError();
            return -1;
        }

        std::vector<char> buffer (1 << 16);

        for (;;)
        {
            auto n = ::read (input, buffer.data(), buffer.size());

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
            {
                error = "cannot read standard input: " + systemError();
                break;
            }

            if (n == 0)
                return output;

            for (ssize_t written = 0; written < n;)
            {
                const auto w = ::write (output, buffer.data() + written, (size_t) (n - written));

                if (w < 0 && errno == EINTR)
                    continue;

                if (w <= 0)
                {
                    error = "cannot keep standard input in a temporary file in " + juce::String (folder) + ": " + systemError();
                    ::close (output);
                    return -1;
                }

                written += w;
            }
        }

        ::close (output);
        return -1;
    }
}

SoundFile::SoundFile (const std::string& path)
{
    struct stat status {};

    if (::stat (path.c_str(), &status) != 0)
    {
        error = errno == ENOENT ? juce::String ("no such file") : systemError();
        return;
    }

    if (S_ISDIR (status.st_mode))
    {
        error = "a directory, not an audio file (-r measures the audio files below it)";
        return;
    }

    // A FIFO (also a shell's <(...)) is copied as standard input is.
    if (! S_ISREG (status.st_mode) && ! S_ISFIFO (status.st_mode))
    {
        error = "not a regular file";
        return;
    }

    const int opened = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);

    if (opened < 0)
    {
        error = systemError();
        return;
    }

    if (S_ISREG (status.st_mode))
        descriptor = opened;
    else
    {
        descriptor = copyIntoTemporaryFile (opened, error);
        ::close (opened);
    }

    if (descriptor >= 0)
        open();
}

SoundFile::SoundFile (StandardInput)
{
    struct stat status {};

    if (::fstat (0, &status) != 0)
    {
        error = "standard input is closed";
        return;
    }

    if (::isatty (0))
    {
        error = "standard input is a terminal; pipe the audio into it or name the file";
        return;
    }

    if (S_ISREG (status.st_mode))
    {
        // Read from where the shell left it, through a descriptor of our own.
        descriptor = ::fcntl (0, F_DUPFD_CLOEXEC, 3);
        start = juce::jmax ((off_t) 0, ::lseek (0, 0, SEEK_CUR));
    }
    else if (S_ISFIFO (status.st_mode) || S_ISSOCK (status.st_mode))
        descriptor = copyIntoTemporaryFile (0, error);
    else
        error = "standard input is a device, not audio";

    if (descriptor >= 0)
        open();
    else if (error.isEmpty())
        error = systemError();
}

void SoundFile::open()
{
    struct stat status {};

    if (::fstat (descriptor, &status) != 0)
    {
        error = systemError();
        return;
    }

    length = juce::jmax ((sf_count_t) 0, (sf_count_t) status.st_size - start);
    findMissingDataLength();

    static SF_VIRTUAL_IO io { fileLength, seek, readBytes,
                              [] (const void*, sf_count_t, void*) -> sf_count_t { return 0; }, tell };
    handle = sf_open_virtual (&io, SFM_READ, &info, this);
    checkOpened();
}

void SoundFile::findMissingDataLength()
{
    // RIFF: "RIFF", size, "WAVE", then chunks of an id, a length and data
    // padded to an even length.
    unsigned char header[12];

    if (readFully (descriptor, header, 12, start) != 12 || std::memcmp (header, "RIFF", 4) != 0
        || std::memcmp (header + 8, "WAVE", 4) != 0)
        return;

    sf_count_t offset = 12;

    for (int chunk = 0; chunk < 1000 && offset + 8 <= length; ++chunk)
    {
        unsigned char id[8];

        if (readFully (descriptor, id, 8, (off_t) (start + offset)) != 8)
            return;

        const auto size = (sf_count_t) juce::ByteOrder::littleEndianInt (id + 4);

        if (std::memcmp (id, "data", 4) == 0)
        {
            const auto audioBytes = length - (offset + 8);

            // All ones is what a writer states while it cannot know the
            // length yet (ffmpeg, until it finishes); libsndfile reads such
            // a file to its end, so it needs a word, not a patch.
            if (size == 0xffffffff)
                placeholderLength = std::memcmp (header + 4, "\xff\xff\xff\xff", 4) == 0 ? "its RIFF and data sizes read 0xFFFFFFFF"
                                                                                           : "its data size reads 0xFFFFFFFF";

            if (size == 0 && audioBytes > 0)
            {
                const auto patched = (juce::uint32) juce::jmin (audioBytes, (sf_count_t) 0xfffffffe);
                patch[0] = (unsigned char) patched;
                patch[1] = (unsigned char) (patched >> 8);
                patch[2] = (unsigned char) (patched >> 16);
                patch[3] = (unsigned char) (patched >> 24);
                patchOffset = offset + 4;
            }

            return;
        }

        offset += 8 + size + (size & 1);
    }
}

sf_count_t SoundFile::fileLength (void* self)
{
    return static_cast<SoundFile*> (self)->length;
}

sf_count_t SoundFile::seek (sf_count_t offset, int whence, void* self)
{
    auto& s = *static_cast<SoundFile*> (self);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s.position : s.length;
    s.position = juce::jmax ((sf_count_t) 0, base + offset);
    return s.position;
}

sf_count_t SoundFile::readBytes (void* destination, sf_count_t count, void* self)
{
    auto& s = *static_cast<SoundFile*> (self);
    const auto n = readFully (s.descriptor, destination, juce::jmax ((sf_count_t) 0, count), (off_t) (s.start + s.position));

    if (n <= 0)
        return 0;

    if (s.patchOffset >= 0)
        for (sf_count_t k = 0; k < 4; ++k)
            if (const auto at = s.patchOffset + k - s.position; at >= 0 && at < n)
                static_cast<unsigned char*> (destination)[at] = s.patch[k];

    s.position += n;
    return n;
}

sf_count_t SoundFile::tell (void* self)
{
    return static_cast<SoundFile*> (self)->position;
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
    else if (error.isEmpty() && patchOffset >= 0)
        headerWarning = "the header gives the audio no length (its data chunk says 0 bytes, as a recorder that stopped "
                        "before it wrote the length leaves it); measured the "
                        + seconds (info.frames, info.samplerate) + " to the end of the file";
    else if (error.isEmpty() && placeholderLength.isNotEmpty())
        headerWarning = "the header gives the audio no length (" + placeholderLength + ", which a recorder writes until it "
                        "finishes: a file still being recorded); measured the "
                        + seconds (info.frames, info.samplerate) + " to the end of the file";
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

    if (descriptor >= 0)
        ::close (descriptor);
}

juce::StringArray SoundFile::getWarnings() const
{
    juce::StringArray warnings;

    for (const auto& warning : { headerWarning, endWarning })
        if (warning.isNotEmpty())
            warnings.add (warning);

    return warnings;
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
        endWarning = "the audio ends at " + seconds (framesRead, info.samplerate) + " (frame " + juce::String (framesRead)
                  + ") where the file is cut off (the end of the stream is missing); measured what was read";
    }
    else if (got < frames)
    {
        const juce::String reason (sf_error (handle) != SF_ERR_NO_ERROR ? juce::String (" (") + sf_strerror (handle) + ")"
                                                                       : juce::String());
        endWarning = "the audio ends at " + seconds (framesRead, info.samplerate) + " (frame " + juce::String (framesRead)
                  + ") of the " + seconds (announcedFrames, info.samplerate) + " the header announces" + reason
                  + "; measured what was read";
    }

    return got;
}
