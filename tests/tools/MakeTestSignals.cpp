// Writes the EBU Tech 3341 / 3342 test signals that can be synthesised, in
// several file formats, plus files the analyser must refuse, into a folder.

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace
{
    struct Segment
    {
        double levelDb, seconds;
    };

    SNDFILE* openForWriting (const std::string& path, int format, int channels, int rate)
    {
        SF_INFO info {};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        return sf_open (path.c_str(), SFM_WRITE, &info);
    }

    bool write (const std::string& path, int format, int channels, int rate, const std::vector<Segment>& segments)
    {
        SNDFILE* file = openForWriting (path, format, channels, rate);

        if (file == nullptr)
            return false;

        long long n = 0;
        std::vector<float> frame ((size_t) channels);

        for (const auto& s : segments)
        {
            const double amplitude = std::pow (10.0, s.levelDb / 20.0);
            const auto count = (long long) std::llround (s.seconds * rate);

            for (long long i = 0; i < count; ++i, ++n)
            {
                const auto value = (float) (amplitude * std::sin (2.0 * M_PI * 1000.0 * (double) n / rate));
                for (auto& v : frame)
                    v = value;
                sf_writef_float (file, frame.data(), 1);
            }
        }

        sf_close (file);
        return true;
    }

    // Samples as given, the same in every channel.
    bool writeSamples (const std::string& path, int format, int channels, int rate, const std::vector<float>& samples)
    {
        SNDFILE* file = openForWriting (path, format, channels, rate);

        if (file == nullptr)
            return false;

        std::vector<float> frame ((size_t) channels);

        for (const float value : samples)
        {
            for (auto& v : frame)
                v = value;
            sf_writef_float (file, frame.data(), 1);
        }

        sf_close (file);
        return true;
    }

    // Channel c: a sine of frequencies[c] at levels[c] dBFS, 10 s, then 10 dB
    // lower for 10 s; at 48 kHz, with the roles written when given.
    // The channel mask of a WAVE_FORMAT_EXTENSIBLE file replaced, where
    // libsndfile wrote it (the first chunk after "WAVE" is "fmt ").
    bool patchChannelMask (const std::string& path, uint32_t expected, uint32_t mask)
    {
        std::fstream file (path, std::ios::in | std::ios::out | std::ios::binary);
        unsigned char bytes[4] {};
        file.seekg (40);
        file.read (reinterpret_cast<char*> (bytes), 4);

        if (! file || (uint32_t) (bytes[0] | bytes[1] << 8 | bytes[2] << 16 | (uint32_t) bytes[3] << 24) != expected)
            return false;

        for (int i = 0; i < 4; ++i)
            bytes[i] = (unsigned char) (mask >> (8 * i));

        file.seekp (40);
        file.write (reinterpret_cast<const char*> (bytes), 4);
        return (bool) file;
    }

    bool writeSurround (const std::string& path, int format, int channels, const std::vector<int>& roles,
                        const std::vector<double>& frequencies, const std::vector<double>& levels)
    {
        SF_INFO info {};
        info.samplerate = 48000;
        info.channels = channels;
        info.format = format;
        SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);

        if (file == nullptr)
            return false;

        if (! roles.empty())
            sf_command (file, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*> (roles.data()), (int) (roles.size() * sizeof (int)));

        std::vector<float> frame ((size_t) channels);

        for (long long n = 0; n < 20 * 48000; ++n)
        {
            const double offset = n < 10 * 48000 ? 0.0 : -10.0;

            for (int c = 0; c < channels; ++c)
                frame[(size_t) c] = (float) (std::pow (10.0, (levels[(size_t) c] + offset) / 20.0)
                                             * std::sin (2.0 * M_PI * frequencies[(size_t) c] * (double) n / 48000.0));

            sf_writef_float (file, frame.data(), 1);
        }

        sf_close (file);
        return true;
    }

    // A file cut after keepFraction of its audio bytes, as a broken copy or
    // download leaves it; the header still announces all of it.
    bool cut (const std::string& path, double keepFraction, long long audioBytes)
    {
        std::error_code error;
        const auto size = (long long) std::filesystem::file_size (path, error);
        const auto header = size - audioBytes;
        std::filesystem::resize_file (path, (uintmax_t) (header + (long long) ((double) audioBytes * keepFraction)), error);
        return ! error;
    }

    // Sets the length of a WAV's data chunk to 0.
    // Sets the length the data chunk states to size, and with riffToo the
    // RIFF chunk's as well: what a writer leaves that could not go back.
    bool setDataLength (const std::string& path, std::uint32_t size, bool riffToo)
    {
        FILE* f = std::fopen (path.c_str(), "r+b");

        if (f == nullptr)
            return false;

        const unsigned char bytes[4] { (unsigned char) size, (unsigned char) (size >> 8), (unsigned char) (size >> 16),
                                       (unsigned char) (size >> 24) };
        bool done = ! riffToo || (std::fseek (f, 4, SEEK_SET) == 0 && std::fwrite (bytes, 1, 4, f) == 4);
        bool found = false;
        long offset = 12;
        unsigned char chunk[8];

        while (! found && std::fseek (f, offset, SEEK_SET) == 0 && std::fread (chunk, 1, 8, f) == 8)
        {
            const long chunkSize = (long) chunk[4] | (long) chunk[5] << 8 | (long) chunk[6] << 16 | (long) chunk[7] << 24;

            if (std::memcmp (chunk, "data", 4) == 0)
            {
                found = true;
                done = done && std::fseek (f, offset + 4, SEEK_SET) == 0 && std::fwrite (bytes, 1, 4, f) == 4;
            }

            offset += 8 + chunkSize + (chunkSize & 1);
        }

        return std::fclose (f) == 0 && done && found;
    }

    std::vector<float> silenceEndingIn (std::vector<float> ending, int rate)
    {
        std::vector<float> samples ((size_t) rate, 0.0f);
        samples.insert (samples.end(), ending.begin(), ending.end());
        return samples;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: make-test-signals FOLDER\n");
        return 2;
    }

    const std::string folder = argv[1];
    const int wav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    bool ok = true;

    ok &= write (folder + "/3341-1.wav", wav, 2, 48000, { { -23.0, 20.0 } });
    ok &= write (folder + "/3341-2.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 44100, { { -33.0, 20.0 } });
    ok &= write (folder + "/3341-3.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 48000, { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } });
    ok &= write (folder + "/3341-5.wav", wav, 2, 96000, { { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } });
    ok &= write (folder + "/3342-1.wav", wav, 2, 48000, { { -20.0, 20.0 }, { -30.0, 20.0 } });
    ok &= write (folder + "/3342-3.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 48000, { { -40.0, 20.0 }, { -20.0, 20.0 } });
    ok &= write (folder + "/mono.wav", wav, 1, 48000, { { -20.0, 20.0 } });
    ok &= write (folder + "/three-channels.wav", wav, 3, 48000, { { -20.0, 1.0 } });

    // The time-series cases of Tech 3341 read through the trace: a 3 s and a
    // 0.4 s period whose windows read -23 LUFS wherever they start (9, 12),
    // and tones of -38 to -19 LUFS, one window long, apart (11, 14).
    {
        std::vector<Segment> case9, case11, case12, case14;
        constexpr double silence = -400.0;

        for (int i = 0; i < 20; ++i)
        {
            case9.insert (case9.end(), { { -20.0, 1.34 }, { -30.0, 1.66 } });
            case12.insert (case12.end(), { { -20.0, 0.18 }, { -30.0, 0.22 } });
            case11.insert (case11.end(), { { silence, 1.0 + 0.1 * (i % 4) }, { -38.0 + i, 3.0 } });
            case14.insert (case14.end(), { { silence, 0.5 + 0.1 * (i % 4) }, { -38.0 + i, 0.4 } });
        }

        ok &= write (folder + "/3341-9.wav", wav, 2, 48000, case9);
        ok &= write (folder + "/3341-11.wav", wav, 2, 48000, case11);
        ok &= write (folder + "/3341-12.wav", wav, 2, 48000, case12);
        ok &= write (folder + "/3341-14.wav", wav, 2, 48000, case14);
    }

    // Peaks in the last samples, which the oversampler's delay holds back.
    ok &= writeSamples (folder + "/click-at-end.wav", wav, 2, 48000, silenceEndingIn ({ 1.0f }, 48000));
    ok &= writeSamples (folder + "/rise-at-end.wav", wav, 2, 48000, silenceEndingIn ({ 0.25f, 0.5f, 0.75f, 0.99f }, 48000));
    ok &= writeSamples (folder + "/one-sample.wav", wav, 1, 48000, { 0.5f });

    // 20 s of -23 LUFS with 100 NaN samples at 2 s and 3 infinite ones at 5 s in both channels.
    {
        std::vector<float> samples ((size_t) (20 * 48000));
        const double amplitude = std::pow (10.0, -23.0 / 20.0);

        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (float) (amplitude * std::sin (2.0 * M_PI * 1000.0 * (double) i / 48000.0));

        for (size_t i = 0; i < 100; ++i)
            samples[2 * 48000 + i] = std::numeric_limits<float>::quiet_NaN();

        for (size_t i = 0; i < 3; ++i)
            samples[5 * 48000 + i] = std::numeric_limits<float>::infinity();

        ok &= writeSamples (folder + "/nan-and-inf.wav", wav, 2, 48000, samples);
    }

    // Samples of 1e30 from a broken plug-in in a -10 LUFS programme: one, and
    // two seconds of them. Neither is audio; both files must read as the
    // clean one.
    {
        std::vector<float> samples ((size_t) (20 * 48000));
        const double amplitude = std::pow (10.0, -10.0 / 20.0);

        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (float) (amplitude * std::sin (2.0 * M_PI * 1000.0 * (double) i / 48000.0));

        ok &= writeSamples (folder + "/loud.wav", wav, 2, 48000, samples);
        samples[5 * 48000] = 1.0e30f;
        ok &= writeSamples (folder + "/huge-sample.wav", wav, 2, 48000, samples);

        for (size_t i = 5 * 48000; i < 7 * 48000; ++i)
            samples[i] = i % 2 == 0 ? 1.0e30f : -1.0e30f;

        ok &= writeSamples (folder + "/huge-two-seconds.wav", wav, 2, 48000, samples);
    }

    // Delivery checks: -23 LUFS with one full-scale sample (true peak over
    // every limit), and a programme that ends in 10 s of digital silence
    // (the loudness range of a file counts the silence as other meters do).
    {
        std::vector<float> samples ((size_t) (20 * 48000));
        const double amplitude = std::pow (10.0, -23.0 / 20.0);

        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (float) (amplitude * std::sin (2.0 * M_PI * 1000.0 * (double) i / 48000.0));

        samples[10 * 48000] = 1.0f;
        ok &= writeSamples (folder + "/hot-peak.wav", wav, 2, 48000, samples);
    }

    ok &= write (folder + "/music-then-silence.wav", wav, 2, 48000,
                 { { -20.0, 4.0 }, { -30.0, 4.0 }, { -24.0, 4.0 }, { -400.0, 10.0 } });

    // A recorder that stopped before it wrote the length: the data chunk
    // says 0 bytes, 25.6 s of audio follow.
    ok &= write (folder + "/zero-length-data.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, { { -23.0, 25.6 } });
    ok &= setDataLength (folder + "/zero-length-data.wav", 0, false);
    // A file still being recorded: ffmpeg states all ones for both lengths
    // until it finishes.
    ok &= write (folder + "/still-recording.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, { { -23.0, 25.6 } });
    ok &= setDataLength (folder + "/still-recording.wav", 0xffffffffu, true);

    // Headers that promise more audio than the files hold.
    ok &= write (folder + "/truncated.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, { { -23.0, 30.0 } });
    ok &= cut (folder + "/truncated.wav", 10.4 / 30.0, 30 * 48000 * 4);
    ok &= write (folder + "/header-only.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, { { -23.0, 30.0 } });
    ok &= cut (folder + "/header-only.wav", 0.0, 30 * 48000 * 4);
    ok &= write (folder + "/truncated.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 48000, { { -23.0, 30.0 } });
    ok &= cut (folder + "/truncated.aiff", 10.4 / 30.0, 30 * 48000 * 4);
    ok &= write (folder + "/truncated.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000, { { -23.0, 30.0 } });
    ok &= std::filesystem::file_size (folder + "/truncated.flac") > 0
          && cut (folder + "/truncated.flac", 0.35, (long long) std::filesystem::file_size (folder + "/truncated.flac") - 8192);

    ok &= write (folder + "/truncated.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 48000, { { -23.0, 30.0 } });
    ok &= cut (folder + "/truncated.ogg", 0.4, (long long) std::filesystem::file_size (folder + "/truncated.ogg"));

    // Shorter than one 400 ms block, and than one 3 s short-term window.
    ok &= write (folder + "/short.wav", wav, 2, 48000, { { -23.0, 0.2 } });
    ok &= write (folder + "/two-seconds.wav", wav, 2, 48000, { { -23.0, 2.0 } });
    // -66 LUFS: 0 LUFS is 66 dB away, beyond the 60 dB of "adjust to".
    ok &= write (folder + "/quiet.wav", wav, 2, 48000, { { -66.0, 10.0 } });

    // Surround: each channel its own tone and level, a loud LFE that must not
    // count, 10 s and then 10 dB quieter for a loudness range. The roles are
    // stated (WAVE_FORMAT_EXTENSIBLE channel mask) or left to SMPTE order.
    {
        using Roles = std::vector<int>;
        const Roles back51 { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
                             SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT };
        const Roles wave71 { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
                             SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_SIDE_LEFT,
                             SF_CHANNEL_MAP_SIDE_RIGHT };
        const int wavex = SF_FORMAT_WAVEX | SF_FORMAT_FLOAT;
        const std::vector<double> frequencies { 1000.0, 1500.0, 700.0, 60.0, 2500.0, 3300.0, 4100.0, 5200.0 };
        const std::vector<double> levels { -26.0, -29.0, -24.0, -6.0, -31.0, -28.0, -33.0, -30.0 };

        ok &= writeSurround (folder + "/surround-5.1.wav", wav, 6, {}, frequencies, levels);
        ok &= writeSurround (folder + "/surround-5.1-back.wav", wavex, 6, back51, frequencies, levels);
        ok &= writeSurround (folder + "/surround-7.1.wav", wavex, 8, wave71, frequencies, levels);
        // 5.0 in SMPTE order: no LFE.
        ok &= writeSurround (folder + "/surround-5.0.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 5, {},
                             { 1000.0, 1500.0, 700.0, 2500.0, 3300.0 }, { -26.0, -29.0, -24.0, -31.0, -28.0 });
        ok &= writeSurround (folder + "/four-channels.wav", wav, 4, {}, frequencies, levels);
        // 7.1 in FLAC's own order (the back pair before the side pair).
        ok &= writeSurround (folder + "/surround-7.1.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 8, {}, frequencies, levels);

        // Layouts beyond 5.x and 7.1 with side and rear pairs: a 7.1 with a
        // pair beside the centre instead of the side pair, quad, 3.0, and a
        // 5.1 with two loudspeakers above.
        ok &= writeSurround (folder + "/surround-7.1-front.wav", wavex, 8,
                             { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
                               SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER,
                               SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER },
                             frequencies, levels);
        ok &= writeSurround (folder + "/surround-quad.wav", wavex, 4,
                             { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT },
                             { 1000.0, 1500.0, 2500.0, 3300.0 }, { -26.0, -29.0, -31.0, -28.0 });
        ok &= writeSurround (folder + "/surround-3.0.wav", wavex, 3,
                             { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER }, frequencies, levels);
        ok &= writeSurround (folder + "/surround-5.1.2.wav", wavex, 8,
                             { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
                               SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_TOP_FRONT_LEFT,
                               SF_CHANNEL_MAP_TOP_FRONT_RIGHT },
                             frequencies, levels);

        // Six channels whose WAV channel mask names only a stereo pair: the
        // 5.1 file's mask (FL FR FC LFE BL BR, 0x3f) cut down to FL FR.
        ok &= writeSurround (folder + "/six-channels-stereo-mask.wav", wavex, 6, back51, frequencies, levels)
              && patchChannelMask (folder + "/six-channels-stereo-mask.wav", 0x3f, 0x3);
    }

    // A WAV header that promises data the file does not have.
    if (FILE* f = std::fopen ((folder + "/damaged.wav").c_str(), "wb"))
    {
        const char bytes[] = "RIFF\xff\xff\xff\x7fWAVEfmt \x10\0\0\0garbage-garbage-garbage";
        std::fwrite (bytes, 1, sizeof (bytes), f);
        std::fclose (f);
    }

    return ok ? 0 : 1;
}
