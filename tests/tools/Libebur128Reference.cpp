// What libebur128 measures of a file, with the channel roles given on the
// command line: the independent reference for dorvik-measure's surround files.
//
//   libebur128-reference FILE ROLE...   (ROLE: L R C LFE Ls Rs Lss Rss Lrs Rrs Lc Rc Cs Tfl Tfr)
//
// Prints one JSON object; maxima are polled on a 10 ms grid, as the meter's.

#include <ebur128.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Reads an audio file with libsndfile and gives each channel the libebur128 role named on the
// command line. It feeds the audio to libebur128 in 10 ms blocks and, after each block, keeps the
// highest momentary and short-term loudness seen so far. At the end it reads integrated loudness,
// loudness range and the highest true peak over all channels, and prints them as one JSON line.
// Bad arguments or an unknown role end the program with status 2.
int main (int argc, char** argv)
{
    // LFE maps to EBUR128_UNUSED, so libebur128 leaves that channel out of the loudness.
    const std::map<std::string, int> roles {
        { "L", EBUR128_LEFT }, { "R", EBUR128_RIGHT }, { "C", EBUR128_CENTER }, { "LFE", EBUR128_UNUSED },
        { "Ls", EBUR128_LEFT_SURROUND }, { "Rs", EBUR128_RIGHT_SURROUND },
        { "Lss", EBUR128_Mp090 }, { "Rss", EBUR128_Mm090 }, { "Lrs", EBUR128_Mp135 }, { "Rrs", EBUR128_Mm135 },
        { "Lc", EBUR128_MpSC }, { "Rc", EBUR128_MmSC }, { "Cs", EBUR128_Mp180 }, { "Tfl", EBUR128_Up030 },
        { "Tfr", EBUR128_Um030 },
    };

    SF_INFO info {};
    SNDFILE* file = argc > 2 ? sf_open (argv[1], SFM_READ, &info) : nullptr;

    // There must be exactly one role per channel, so a 6-channel file needs six roles after the
    // file name.
    if (file == nullptr || argc - 2 != info.channels)
    {
        std::fprintf (stderr, "usage: libebur128-reference FILE ROLE... (one role per channel)\n");
        return 2;
    }

    auto* state = ebur128_init ((unsigned) info.channels, (unsigned long) info.samplerate,
                                EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);

    for (int ch = 0; ch < info.channels; ++ch)
    {
        const auto role = roles.find (argv[ch + 2]);

        if (role == roles.end())
        {
            std::fprintf (stderr, "unknown role %s\n", argv[ch + 2]);
            return 2;
        }

        ebur128_set_channel (state, (unsigned) ch, role->second);
    }

    // One step is 10 ms: at 48000 Hz that is 480 frames, or 960 interleaved floats in stereo.
    const int step = info.samplerate / 100;
    std::vector<float> frames ((size_t) (step * info.channels));
    double maximumMomentary = -HUGE_VAL, maximumShortTerm = -HUGE_VAL, value;

    // The loop ends at the first read that returns fewer than step frames, and those frames are
    // not added.
    while (sf_readf_float (file, frames.data(), step) == step)
    {
        ebur128_add_frames_float (state, frames.data(), (size_t) step);

        // Only readings the library reports as successful update the maxima, which start at
        // -HUGE_VAL.
        if (ebur128_loudness_momentary (state, &value) == EBUR128_SUCCESS)
            maximumMomentary = std::max (maximumMomentary, value);

        if (ebur128_loudness_shortterm (state, &value) == EBUR128_SUCCESS)
            maximumShortTerm = std::max (maximumShortTerm, value);
    }

    // The peak starts at 0, so if no channel gives a true peak the printed value is 20·log10(0),
    // which is negative infinity.
    double integrated = 0.0, range = 0.0, peak = 0.0;
    ebur128_loudness_global (state, &integrated);
    ebur128_loudness_range (state, &range);

    for (int ch = 0; ch < info.channels; ++ch)
        if (ebur128_true_peak (state, (unsigned) ch, &value) == EBUR128_SUCCESS)
            peak = std::max (peak, value);

    // The linear true peak becomes dBTP here, so a peak of 0.5 prints as -6.021.
    std::printf ("{\"integratedLoudness\": %.3f, \"loudnessRange\": %.3f, \"maximumMomentaryLoudness\": %.3f, "
                 "\"maximumShortTermLoudness\": %.3f, \"maximumTruePeak\": %.3f}\n",
                 integrated, range, maximumMomentary, maximumShortTerm, 20.0 * std::log10 (peak));
    ebur128_destroy (&state);
    sf_close (file);
    return 0;
}
