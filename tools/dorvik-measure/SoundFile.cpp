/*
 * Opens a named file or standard input and hands out its audio as float blocks, one channel per
 * buffer channel. A regular file is read by libsndfile through virtual I/O over the file's own
 * descriptor, offset by `start`, with a data length of 0 in a WAV header patched on the fly. A
 * pipe carrying plain PCM or float WAV is decoded here as it arrives, while any other pipe is
 * first checked and then copied into a temporary file and opened like a regular one. Failures go
 * into `error`, and header or truncation notes go into `headerWarning` and `endWarning` for
 * `getWarnings` once reading is done.
 */
#include "SoundFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
    juce::String seconds (juce::int64 frames, int rate)
    {
        // One decimal place: 96000 frames at 48000 Hz gives "2.0 s".
        return juce::String ((double) frames / (double) rate, 1) + " s";
    }

    // Reads errno when called, so it must come before any other call that could change it.
    juce::String systemError() { return juce::String (std::strerror (errno)); }

    // Reads until count bytes or the end; -1 on an error.
    sf_count_t readFully (int descriptor, void* destination, sf_count_t count, off_t offset)
    {
        // Uses pread at an explicit offset, so the descriptor's own file position is never used or
        // moved.
        sf_count_t done = 0;

        while (done < count)
        {
            const auto n = ::pread (descriptor, static_cast<char*> (destination) + done, (size_t) (count - done),
                                    offset + (off_t) done);

            if (n < 0 && errno == EINTR)
                continue;

            // An error after some bytes have arrived still returns what was read; -1 only when
            // nothing came.
            if (n < 0)
                return done > 0 ? done : -1;

            if (n == 0)
                break;

            done += n;
        }

        return done;
    }

    // Reads in order until count bytes or the end; -1 on an error before any.
    sf_count_t readInOrder (int descriptor, void* destination, sf_count_t count)
    {
        // Unlike readFully, this consumes the bytes from a pipe, so whatever it reads cannot be
        // read again and callers have to keep it.
        sf_count_t done = 0;

        while (done < count)
        {
            const auto n = ::read (descriptor, static_cast<char*> (destination) + done, (size_t) (count - done));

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

    bool writeAll (int descriptor, const void* source, size_t count)
    {
        for (size_t written = 0; written < count;)
        {
            const auto w = ::write (descriptor, static_cast<const char*> (source) + written, count - written);

            if (w < 0 && errno == EINTR)
                continue;

            // A write of 0 bytes counts as failure, so a stalled descriptor cannot loop forever.
            if (w <= 0)
                return false;

            written += (size_t) w;
        }

        return true;
    }

    juce::String bytesText (juce::int64 bytes)
    {
        // From 1 GiB up the figure is in GiB, below it in MiB: 3221225472 gives "3.0 GiB", and
        // 536870912 gives "512.0 MiB".
        return bytes >= ((juce::int64) 1 << 30) ? juce::String ((double) bytes / (double) ((juce::int64) 1 << 30), 1) + " GiB"
                                                : juce::String ((double) bytes / (double) (1 << 20), 1) + " MiB";
    }

    // Whether libsndfile knows the format that the first bytes of a stream
    // are in (they are all it is shown, so only that is asked).
    bool formatRecognised (const std::vector<unsigned char>& prefix)
    {
        // The read position over the prefix; seeks may carry it past the end, and reads there
        // return 0.
        struct Memory
        {
            const std::vector<unsigned char>& bytes;
            sf_count_t position = 0;
        } memory { prefix };

        // The lambdas capture nothing, so one static table serves every call, and the per-call
        // state reaches them through the user pointer.
        static SF_VIRTUAL_IO io {
            [] (void* m) -> sf_count_t { return (sf_count_t) static_cast<Memory*> (m)->bytes.size(); },
            [] (sf_count_t offset, int whence, void* m) -> sf_count_t
            {
                auto& shown = *static_cast<Memory*> (m);
                const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? shown.position : (sf_count_t) shown.bytes.size();
                shown.position = juce::jmax ((sf_count_t) 0, base + offset);
                return shown.position;
            },
            [] (void* destination, sf_count_t count, void* m) -> sf_count_t
            {
                auto& shown = *static_cast<Memory*> (m);
                const auto size = (sf_count_t) shown.bytes.size();
                // The count is clamped to the bytes left after the position, which is 0 once the
                // position is at or past the end.
                const auto n = juce::jlimit ((sf_count_t) 0, juce::jmax ((sf_count_t) 0, size - shown.position), count);

                if (n > 0)
                    std::memcpy (destination, shown.bytes.data() + shown.position, (size_t) n);

                shown.position += n;
                return n;
            },
            [] (const void*, sf_count_t, void*) -> sf_count_t { return 0; },
            [] (void* m) -> sf_count_t { return static_cast<Memory*> (m)->position; }
        };

        SF_INFO info {};

        // If libsndfile can open the prefix, the format is known; the handle is not needed beyond
        // that.
        if (auto* handle = sf_open_virtual (&io, SFM_READ, &info, &memory))
        {
            sf_close (handle);
            return true;
        }

        // Any failure other than an unrecognised format counts as recognised, for instance a
        // header that reaches past the 1 MiB shown. That stream still goes to the temporary file,
        // where libsndfile sees all of it.
        return sf_error (nullptr) != SF_ERR_UNRECOGNISED_FORMAT;
    }

    // A pipe, its first bytes already read, copied into an unnamed file
    // that disappears with its descriptor, up to a limit: most formats
    // seek, which a pipe cannot. Returns the descriptor, or -1 with error set.
    int copyIntoTemporaryFile (int input, const std::vector<unsigned char>& prefix, juce::String& error)
    {
        const char* folder = std::getenv ("TMPDIR");

        if (folder == nullptr || *folder == 0)
            folder = "/tmp";

        // With O_TMPFILE the file has no name in the folder, and mode 0600 applies only if it is
        // ever linked.
        int output = ::open (folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);

        if (output < 0)
        {
            // File systems without unnamed files: a named one, unlinked at once.
            std::string name = std::string (folder) + "/dorvik-measure-XXXXXX";
            // mkstemp replaces the XXXXXX in place; the unlink right after leaves a file that goes
            // away when its descriptor is closed.
            output = ::mkstemp (name.data());

            if (output >= 0)
                ::unlink (name.c_str());
        }

        if (output < 0)
        {
            error = "cannot keep standard input in a temporary file in " + juce::String (folder) + ": " + systemError();
            return -1;
        }

        // An endless stream must not fill the disk, nor run into the file
        // size limit, which would end the tool by a signal.
        juce::int64 limit = SoundFile::streamCopyLimit;
        juce::String limitName ("the limit of " + bytesText (limit));

        // Half the space free to unprivileged users: with 10 GiB available the limit becomes 5
        // GiB, if streamCopyLimit is larger.
        if (struct statvfs space {}; ::fstatvfs (output, &space) == 0
            && (juce::int64) (space.f_bavail * space.f_frsize / 2) < limit)
        {
            limit = (juce::int64) (space.f_bavail * space.f_frsize / 2);
            limitName = "half the space free in " + juce::String (folder) + ", " + bytesText (limit);
        }

        // Writing past RLIMIT_FSIZE raises SIGXFSZ, so the copy stops below the soft limit
        // instead.
        if (struct rlimit size {}; ::getrlimit (RLIMIT_FSIZE, &size) == 0 && size.rlim_cur != RLIM_INFINITY
            && (juce::int64) size.rlim_cur < limit)
        {
            limit = (juce::int64) size.rlim_cur;
            limitName = "the file size limit (ulimit -f) of " + bytesText (limit);
        }

        // Sets the message, closes the temporary file and returns -1, for use as `return
        // tooLong();`.
        const auto tooLong = [&]
        {
            error = "standard input is longer than the tool keeps of a stream that is not WAV (" + limitName
                    + "; such formats are read from a temporary file, as they seek): name the file, or pipe it as WAV";
            ::close (output);
            return -1;
        };

        if ((juce::int64) prefix.size() > limit)
            return tooLong();

        if (! writeAll (output, prefix.data(), prefix.size()))
        {
            error = "cannot keep standard input in a temporary file in " + juce::String (folder) + ": " + systemError();
            ::close (output);
            return -1;
        }

        std::vector<char> buffer (1 << 16);
        auto kept = (juce::int64) prefix.size();

        for (;;)
        {
            // Copies in 64 KiB reads; the check below stops before a write that would go past the
            // limit, so the file never grows beyond it.
            auto n = ::read (input, buffer.data(), buffer.size());

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
            {
                error = "cannot read standard input: " + systemError();
                // A read error leaves the loop, and the code below the loop closes the file and
                // returns -1 with the message already set.
                break;
            }

            // End of input: the descriptor is returned at its end offset, which does not matter,
            // since reading later goes through pread.
            if (n == 0)
                return output;

            if (kept + n > limit)
                return tooLong();

            if (! writeAll (output, buffer.data(), (size_t) n))
            {
                error = "cannot keep standard input in a temporary file in " + juce::String (folder) + ": " + systemError();
                ::close (output);
                return -1;
            }

            kept += n;
        }

        ::close (output);
        return -1;
    }

    juce::uint32 littleEndian32 (const unsigned char* bytes) { return juce::ByteOrder::littleEndianInt (bytes); }
    juce::uint16 littleEndian16 (const unsigned char* bytes) { return juce::ByteOrder::littleEndianShort (bytes); }

    // The roles of a WAV's channel mask, in the order libsndfile gives them:
    // one per bit set, from the lowest, as many as there are channels.
    std::vector<int> channelMapOfMask (juce::uint32 mask, int channels)
    {
        // Indexed by bit number of the mask, from bit 0; only the lowest 18 bits have a role.
        static constexpr int roles[] = { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
                                         SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER,
                                         SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER, SF_CHANNEL_MAP_REAR_CENTER, SF_CHANNEL_MAP_SIDE_LEFT,
                                         SF_CHANNEL_MAP_SIDE_RIGHT, SF_CHANNEL_MAP_TOP_CENTER, SF_CHANNEL_MAP_TOP_FRONT_LEFT,
                                         SF_CHANNEL_MAP_TOP_FRONT_CENTER, SF_CHANNEL_MAP_TOP_FRONT_RIGHT, SF_CHANNEL_MAP_TOP_REAR_LEFT,
                                         SF_CHANNEL_MAP_TOP_REAR_CENTER, SF_CHANNEL_MAP_TOP_REAR_RIGHT };

        // A mask of 0 gives no map at all, rather than one of invalid entries.
        if (mask == 0 || channels < 1)
            return {};

        // Roles are given out in bit order until the channels are used up; channels left over stay
        // invalid. Mask 0x3 with 4 channels gives LEFT, RIGHT, INVALID, INVALID, and mask 0x3F
        // with 2 channels gives LEFT, RIGHT.
        std::vector<int> map ((size_t) channels, SF_CHANNEL_MAP_INVALID);
        size_t k = 0;

        for (size_t bit = 0; bit < std::size (roles) && k < map.size(); ++bit)
            if ((mask & (1u << bit)) != 0)
                map[k++] = roles[bit];

        return map;
    }
}

SoundFile::SoundFile (const std::string& path)
{
    struct stat status {};

    // stat follows symbolic links, so a link is judged by what it points to.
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

    // O_CLOEXEC keeps the descriptor from being inherited across exec.
    const int opened = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);

    if (opened < 0)
    {
        error = systemError();
        return;
    }

    if (S_ISREG (status.st_mode))
    {
        // The descriptor now belongs to the object and is closed by the destructor; in the pipe
        // branch, openPipe takes over `opened` and closes it itself.
        descriptor = opened;
        open();
    }
    else
        openPipe (opened);
}

SoundFile::SoundFile (StandardInput)
{
    struct stat status {};

    if (::fstat (0, &status) != 0)
    {
        error = "standard input is closed";
        return;
    }

    // Reading a terminal would wait for typed bytes, so it is refused before any read.
    if (::isatty (0))
    {
        error = "standard input is a terminal; pipe the audio into it or name the file";
        return;
    }

    if (S_ISREG (status.st_mode))
    {
        // Read from where the shell left it, through a descriptor of our own.
        descriptor = ::fcntl (0, F_DUPFD_CLOEXEC, 3);
        // A failing lseek returns -1, which the jmax turns into 0.
        start = juce::jmax ((off_t) 0, ::lseek (0, 0, SEEK_CUR));
    }
    else if (S_ISFIFO (status.st_mode) || S_ISSOCK (status.st_mode))
    {
        // Returns early because openPipe has already opened, or failed and set `error`.
        if (const int input = ::fcntl (0, F_DUPFD_CLOEXEC, 3); input >= 0)
            openPipe (input);
        else
            error = systemError();

        return;
    }
    else
        error = "standard input is a device, not audio";

    // Only a failed dup from the regular-file branch still needs an error message here; the device
    // branch already set one.
    if (descriptor >= 0)
        open();
    else if (error.isEmpty())
        error = systemError();
}

void SoundFile::openPipe (int input)
{
    std::vector<unsigned char> prefix;

    // A WAV stream this code decodes itself takes the descriptor as it is; otherwise every byte it
    // read is in `prefix`.
    if (startWavStream (input, prefix))
        return;

    // Enough of the rest to tell whether any reader knows it, so that a
    // stream of something else (cat /dev/zero) is refused before it fills
    // the disk. An ID3 tag may run past that, and is let through.
    constexpr size_t probe = 1 << 20;

    // Tops the prefix up to 1 MiB: after a 12-byte RIFF check that failed, up to 1048564 more
    // bytes are read, and a short stream simply gives a shorter prefix. A read error adds nothing.
    if (prefix.size() < probe)
    {
        const auto had = prefix.size();
        prefix.resize (probe);
        prefix.resize (had + (size_t) juce::jmax ((sf_count_t) 0, readInOrder (input, prefix.data() + had, (sf_count_t) (probe - had))));
    }

    // A stream of fewer than 3 bytes skips the check and goes on to the temporary file, where
    // opening it reports the failure.
    if (prefix.size() >= 3 && std::memcmp (prefix.data(), "ID3", 3) != 0 && ! formatRecognised (prefix))
    {
        // sf_strerror(nullptr) gives the error of the last failed open, which is the probe in
        // formatRecognised.
        error = "not a readable audio file (" + juce::String (sf_strerror (nullptr)) + ")";
        ::close (input);
        return;
    }

    // The pipe is closed whether or not the copy worked; from here on only the temporary file is
    // read.
    descriptor = copyIntoTemporaryFile (input, prefix, error);
    ::close (input);

    if (descriptor >= 0)
        open();
}

// Returns true when it takes the stream, even if it then sets `error` for the channel count or
// rate; false means libsndfile gets the stream, with `prefix` holding all that was read.
bool SoundFile::startWavStream (int input, std::vector<unsigned char>& prefix)
{
    // Everything read stays in prefix, so that a stream this does not take
    // goes whole to the temporary file.
    const auto take = [&] (size_t count)
    {
        const auto had = prefix.size();
        prefix.resize (had + count);
        const auto got = juce::jmax ((sf_count_t) 0, readInOrder (input, prefix.data() + had, (sf_count_t) count));
        prefix.resize (had + (size_t) got);
        return got == (sf_count_t) count;
    };

    // Compares 4 bytes at `at`; callers reach it only after a take that covered those bytes.
    const auto is = [&] (size_t at, const char* id) { return std::memcmp (prefix.data() + at, id, 4) == 0; };

    // Twelve bytes: the container id, its size and "WAVE". RF64 and BW64 share the RIFF layout up
    // to this point.
    if (! take (12) || ! (is (0, "RIFF") || is (0, "RF64") || is (0, "BW64")) || ! is (8, "WAVE"))
        return false;

    const bool rf64 = ! is (0, "RIFF");
    bool formatFound = false, extensible = false;
    int tag = 0, channels = 0, rate = 0, blockAlign = 0, bits = 0;
    juce::uint32 mask = 0;
    juce::int64 ds64DataBytes = -1;
    juce::uint32 dataSize = 0;

    // The chunks before the audio hold a few kilobytes (cover art, a long
    // iXML perhaps): past this, it is no stream to take as it comes.
    constexpr size_t headerRoom = 16 << 20;

    for (;;)
    {
        const auto at = prefix.size();

        // Every pass reads an 8-byte chunk header: an id and a 32-bit little-endian length.
        if (at > headerRoom || ! take (8))
            return false;

        const auto size = littleEndian32 (prefix.data() + at + 4);

        // The data chunk's body is not read: everything left in the pipe from here on is audio.
        if (is (at, "data"))
        {
            dataSize = size;
            break;
        }

        // Chunks are padded to an even length, so a size of 17 takes 18 bytes.
        const auto body = (size_t) size + (size & 1);

        // A chunk too large to buffer ends the attempt; the prefix keeps all it has read so far.
        if (body > headerRoom || ! take (body))
            return false;

        const unsigned char* chunk = prefix.data() + at + 8;

        // Format fields at their fixed offsets: tag at 0, channels at 2, rate at 4, block align at
        // 12 and bits at 14 (the byte rate at 8 is not used).
        if (is (at, "fmt ") && size >= 16)
        {
            formatFound = true;
            tag = littleEndian16 (chunk);
            channels = littleEndian16 (chunk + 2);
            rate = (int) littleEndian32 (chunk + 4);
            blockAlign = littleEndian16 (chunk + 12);
            bits = littleEndian16 (chunk + 14);
            // The extensible fields (mask at 20 and sub-format at 24) need a chunk of at least 40
            // bytes.
            extensible = tag == 0xfffe && size >= 40;

            if (extensible)
            {
                mask = littleEndian32 (chunk + 20);

                // The sub-format is PCM or float only with the whole of the
                // base GUID behind its tag; the Ambisonic B-format GUIDs
                // share the tag and would pass for loudspeaker feeds.
                static constexpr unsigned char baseGuidTail[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                                  0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
                // The tag becomes the sub-format's first two bytes only when the 14 bytes after
                // them match the table; otherwise it is 0, which the checks below reject.
                tag = std::memcmp (chunk + 26, baseGuidTail, sizeof (baseGuidTail)) == 0 ? littleEndian16 (chunk + 24) : 0;
            }
        }
        else if (is (at, "ds64") && size >= 24)
            ds64DataBytes = (juce::int64) juce::ByteOrder::littleEndianInt64 (chunk + 8);
    }

    // Plain PCM of 8 to 32 bits and float of 32 or 64 bits are the only encodings decoded here.
    const bool integer = tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floatingPoint = tag == 3 && (bits == 32 || bits == 64);

    // Others (A-law, ADPCM...) are left to libsndfile.
    if (! formatFound || ! (integer || floatingPoint) || channels < 1 || blockAlign != channels * bits / 8)
        return false;

    // The lengths a writer states when it cannot know them, streaming:
    // the audio runs to the end of the stream.
    juce::int64 dataBytes = dataSize;

    // RF64 keeps its real size in ds64; without one the size counts as 0, which means the audio
    // runs to the end of the stream.
    if (rf64 && dataSize == 0xffffffff)
        dataBytes = ds64DataBytes > 0 ? ds64DataBytes : 0;

    // A RIFF data size of 0 or all ones also runs to the end; `remaining` of -1 stands for that
    // below.
    const bool toTheEnd = dataBytes == 0 || dataBytes == 0xffffffff;

    WavStream wav;
    wav.input = input;
    wav.bytesPerSample = bits / 8;
    wav.floatingPoint = floatingPoint;
    wav.blockAlign = blockAlign;
    wav.remaining = toTheEnd ? -1 : dataBytes;
    wav.channelMap = extensible ? channelMapOfMask (mask, channels) : std::vector<int>();
    stream = std::move (wav);
    // The pipe is now the object's descriptor, and the destructor closes it.
    descriptor = input;

    const int subtype = floatingPoint ? (bits == 32 ? SF_FORMAT_FLOAT : SF_FORMAT_DOUBLE)
                                      : bits == 8 ? SF_FORMAT_PCM_U8 : bits == 16 ? SF_FORMAT_PCM_16
                                      : bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_32;
    info.format = (rf64 ? SF_FORMAT_RF64 : extensible ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | subtype;
    info.channels = channels;
    info.samplerate = rate;
    // A known length gives whole frames: 1920000 bytes at a block align of 4 is 480000 frames,
    // 10.0 s at 48000 Hz. An unknown one is the largest int64.
    announcedFrames = toTheEnd ? std::numeric_limits<juce::int64>::max() : dataBytes / blockAlign;

    // These errors still return true, so a stream with too many channels or an odd rate is not
    // handed on to libsndfile.
    if (channels > 8)
        error = juce::String (channels) + " channels; Dorvik measures 1 to 8";
    else if (! (rate >= 8000 && rate <= 768000))
        error = "sample rate " + juce::String (rate) + " Hz is outside 8 to 768 kHz";
    else if (announcedFrames == 0)
        error = "no audio in the file";

    return true;
}

int SoundFile::readStream (juce::AudioBuffer<float>& block)
{
    auto& wav = *stream;
    auto frames = (juce::int64) block.getNumSamples();

    // With a known length, a block never asks for more than the whole frames left.
    if (wav.remaining >= 0)
        frames = juce::jmin (frames, wav.remaining / wav.blockAlign);

    wav.bytes.resize ((size_t) (frames * wav.blockAlign));
    const auto got = readInOrder (wav.input, wav.bytes.data(), (sf_count_t) wav.bytes.size());
    // Taken at once, before anything else can overwrite errno.
    const auto readError = got < 0 ? systemError() : juce::String();
    // A trailing partial frame is consumed from the pipe but dropped.
    const int whole = got <= 0 ? 0 : (int) (got / wav.blockAlign);

    if (wav.remaining >= 0 && got > 0)
        wav.remaining -= got;

    const int channels = info.channels;

    // Scaled as libsndfile scales each type, so that a stream reads the same
    // as the file it came from.
    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = block.getWritePointer (ch);

        for (int i = 0; i < whole; ++i)
        {
            const unsigned char* p = wav.bytes.data() + (size_t) i * (size_t) wav.blockAlign + (size_t) (ch * wav.bytesPerSample);

            switch (wav.bytesPerSample)
            {
                // 8-bit WAV is unsigned around 128: byte 0 gives -1.0, 128 gives 0 and 255 gives
                // 0.9921875.
                case 1: out[i] = (float) ((int) p[0] - 128) * (1.0f / 128.0f); break;
                case 2: out[i] = (float) (juce::int16) littleEndian16 (p) * (1.0f / 32768.0f); break;
                // The 24-bit sample goes into the top three bytes of a 32-bit word so its sign
                // comes out right: bytes 00 00 80 give 0x80000000, which is -1.0.
                case 3: out[i] = (float) (juce::int32) (((juce::uint32) p[0] << 8) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 24))
                                 * (1.0f / 2147483648.0f);
                        break;
                case 4:
                    if (wav.floatingPoint)
                    {
                        const auto bitsOfValue = littleEndian32 (p);
                        float value;
                        std::memcpy (&value, &bitsOfValue, sizeof (value));
                        out[i] = value;
                    }
                    else
                        out[i] = (float) (juce::int32) littleEndian32 (p) * (1.0f / 2147483648.0f);
                    break;
                // Eight bytes is the only other size that gets past startWavStream, and it is
                // always a double.
                default:
                {
                    const auto bitsOfValue = juce::ByteOrder::littleEndianInt64 (p);
                    double value;
                    std::memcpy (&value, &bitsOfValue, sizeof (value));
                    out[i] = (float) value;
                    break;
                }
            }
        }
    }

    framesRead += whole;

    // Only a known length with at least a frame still missing counts as an early end; a stream
    // that runs to its end never gets this warning.
    if (whole < block.getNumSamples() && wav.remaining >= wav.blockAlign)
        endWarning = "the audio ends at " + seconds (framesRead, info.samplerate) + " (frame " + juce::String (framesRead)
                  + ") of the " + seconds (announcedFrames, info.samplerate) + " the header announces"
                  + (readError.isEmpty() ? juce::String() : " (" + readError + ")") + "; measured what was read";

    return whole;
}

void SoundFile::open()
{
    struct stat status {};

    if (::fstat (descriptor, &status) != 0)
    {
        error = systemError();
        return;
    }

    // libsndfile sees the file as starting at `start`: a 1000-byte file read from offset 200 has a
    // length of 800.
    length = juce::jmax ((sf_count_t) 0, (sf_count_t) status.st_size - start);
    // Must come before sf_open_virtual, so that the patch is already in place when libsndfile
    // reads the header.
    findMissingDataLength();

    static SF_VIRTUAL_IO io { fileLength, seek, readBytes,
                              [] (const void*, sf_count_t, void*) -> sf_count_t { return 0; }, tell };
    // `this` is the user pointer every callback casts back; the static table only holds the
    // function addresses.
    handle = sf_open_virtual (&io, SFM_READ, &info, this);
    checkOpened();
}

void SoundFile::findMissingDataLength()
{
    // RIFF: "RIFF", size, "WAVE", then chunks of an id, a length and data
    // padded to an even length.
    unsigned char header[12];

    // Only a RIFF WAV is examined; RF64 and other formats are left as they are.
    if (readFully (descriptor, header, 12, start) != 12 || std::memcmp (header, "RIFF", 4) != 0
        || std::memcmp (header + 8, "WAVE", 4) != 0)
        return;

    sf_count_t offset = 12;

    // At most 1000 chunks, and only while a whole chunk header still fits inside the length.
    for (int chunk = 0; chunk < 1000 && offset + 8 <= length; ++chunk)
    {
        unsigned char id[8];

        if (readFully (descriptor, id, 8, (off_t) (start + offset)) != 8)
            return;

        const auto size = (sf_count_t) juce::ByteOrder::littleEndianInt (id + 4);

        if (std::memcmp (id, "data", 4) == 0)
        {
            // The bytes from the data body to the end of the file, which is what a data size of 0
            // leaves unstated.
            const auto audioBytes = length - (offset + 8);

            // All ones is what a writer states while it cannot know the
            // length yet (ffmpeg, until it finishes); libsndfile reads such
            // a file to its end, so it needs a word, not a patch.
            if (size == 0xffffffff)
                placeholderLength = std::memcmp (header + 4, "\xff\xff\xff\xff", 4) == 0 ? "its RIFF and data sizes read 0xFFFFFFFF"
                                                                                           : "its data size reads 0xFFFFFFFF";

            if (size == 0 && audioBytes > 0)
            {
                // Patched to the bytes really present, little-endian and capped at 0xfffffffe so
                // it never equals all ones: 1920000 bytes become 00 4C 1D 00. The offset is that
                // of the size field, counted from `start`.
                const auto patched = (juce::uint32) juce::jmin (audioBytes, (sf_count_t) 0xfffffffe);
                patch[0] = (unsigned char) patched;
                patch[1] = (unsigned char) (patched >> 8);
                patch[2] = (unsigned char) (patched >> 16);
                patch[3] = (unsigned char) (patched >> 24);
                patchOffset = offset + 4;
            }

            return;
        }

        // Skips the header, the body and its pad byte; the size comes from 32 bits, so the sum
        // cannot overflow a sf_count_t.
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
    // Negative results are clamped to 0; positions past the length are kept, and reads there
    // return 0.
    s.position = juce::jmax ((sf_count_t) 0, base + offset);
    return s.position;
}

sf_count_t SoundFile::readBytes (void* destination, sf_count_t count, void* self)
{
    auto& s = *static_cast<SoundFile*> (self);
    // Offsets from libsndfile are relative to `start`, the point where the shell left standard
    // input.
    const auto n = readFully (s.descriptor, destination, juce::jmax ((sf_count_t) 0, count), (off_t) (s.start + s.position));

    if (n <= 0)
        return 0;

    // Each patch byte k lands at index patchOffset + k - position in this read, if that falls
    // within the bytes read. A read of 8 bytes at position 36 with patchOffset 40 rewrites indices
    // 4 to 7.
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
    // Checked in order, and only the first failure is kept.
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

    // No frames with a larger announced length means a file cut off before its audio; without one,
    // the file is simply empty.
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
    // Copies libsndfile's log into the fixed buffer, which is zeroed so the text is always
    // terminated.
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

        // Sizes of 0 and those near all ones are placeholders, not lengths; 7680000 with a block
        // align of 4 gives 1920000 frames.
        if (bytes > 0 && bytes < 0xffffff00LL)
            return (juce::int64) (bytes / std::stoll (align[1].str()));
    }

    return 0;
}

SoundFile::~SoundFile()
{
    // sf_close first: the virtual I/O never closes the descriptor, so it is closed separately
    // afterwards.
    if (handle != nullptr)
        sf_close (handle);

    if (descriptor >= 0)
        ::close (descriptor);
}

juce::StringArray SoundFile::getWarnings() const
{
    juce::StringArray warnings;

    // The header warning comes first, then the one about where the audio ended.
    for (const auto& warning : { headerWarning, endWarning })
        if (warning.isNotEmpty())
            warnings.add (warning);

    return warnings;
}

std::vector<int> SoundFile::getChannelMap() const
{
    // A stream's map comes from its channel mask and is empty without one.
    if (stream)
        return stream->channelMap;

    std::vector<int> map ((size_t) info.channels);

    // Empty when libsndfile has no map for the file.
    if (handle == nullptr || sf_command (handle, SFC_GET_CHANNEL_MAP_INFO, map.data(), (int) (map.size() * sizeof (int))) != SF_TRUE)
        return {};

    return map;
}

// The block must have at least info.channels channels; libsndfile's interleaved frames are split
// into them.
int SoundFile::read (juce::AudioBuffer<float>& block)
{
    if (stream)
        return readStream (block);

    const int channels = info.channels;
    const int frames = block.getNumSamples();
    interleaved.resize ((size_t) (frames * channels));

    // A negative return from libsndfile counts as no frames.
    const auto got = (int) juce::jmax ((sf_count_t) 0, sf_readf_float (handle, interleaved.data(), frames));

    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = block.getWritePointer (ch);

        for (int i = 0; i < got; ++i)
            out[i] = interleaved[(size_t) (i * channels + ch)];
    }

    framesRead += got;

    // announcedFrames is SF_COUNT_MAX only when libsndfile itself could not give a length.
    if (got < frames && announcedFrames == SF_COUNT_MAX)
    {
        // An Ogg stream whose last page is missing: libsndfile could not
        // find its length, because the file was cut.
        endWarning = "the audio ends at " + seconds (framesRead, info.samplerate) + " (frame " + juce::String (framesRead)
                  + ") where the file is cut off (the end of the stream is missing); measured what was read";
    }
    else if (got < frames)
    {
        // libsndfile's own error, if it has one, is added to the message.
        const juce::String reason (sf_error (handle) != SF_ERR_NO_ERROR ? juce::String (" (") + sf_strerror (handle) + ")"
                                                                       : juce::String());
        endWarning = "the audio ends at " + seconds (framesRead, info.samplerate) + " (frame " + juce::String (framesRead)
                  + ") of the " + seconds (announcedFrames, info.samplerate) + " the header announces" + reason
                  + "; measured what was read";
    }

    return got;
}
