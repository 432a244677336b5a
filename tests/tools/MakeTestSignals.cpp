// Writes the EBU Tech 3341 / 3342 test signals that can be synthesised, in
// several file formats, plus files the analyser must refuse, into a folder.

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    struct Segment
    {
        double levelDb, seconds;
    };

    bool write (const std::string& path, int format, int channels, int rate, const std::vector<Segment>& segments)
    {
        SF_INFO info {};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);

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

    // A WAV header that promises data the file does not have.
    if (FILE* f = std::fopen ((folder + "/damaged.wav").c_str(), "wb"))
    {
        const char bytes[] = "RIFF\xff\xff\xff\x7fWAVEfmt \x10\0\0\0garbage-garbage-garbage";
        std::fwrite (bytes, 1, sizeof (bytes), f);
        std::fclose (f);
    }

    return ok ? 0 : 1;
}
