#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Where each channel of a surround file goes in the loudness engine, whose
// channel weights follow the order L R C Ls Rs LFE, then as many more at
// weight 1 as the file has other loudspeakers (a 7.1 file's rear pair, front
// pairs beside the centre, a rear centre, loudspeakers above: BS.1770-4
// raises none of them). Every set of distinct loudspeakers is measured, from
// 3.0 to 7.1 and beyond; B-format and channels without a role are refused
// with the reason and the option that states the roles. The roles come from
// the file (WAV channel mask, CAF or AIFF layout, through libsndfile); a file
// that states none is taken in its container's documented order: SMPTE (L R
// C LFE Ls Rs, then Lrs Rrs) for WAV, AIFF and most others, FLAC's own (the
// back pair before the side pair in 7.1), Vorbis's (L C R ... LFE last) for
// Ogg. The user's --layout overrides all of them.
class ChannelLayout
{
public:
    enum class DefaultOrder { smpte, flac, vorbis };

    // fileRoles: libsndfile's SF_CHANNEL_MAP_* per channel, or empty;
    // userRoles: the same from --layout, or empty.
    ChannelLayout (int numFileChannels, const std::vector<int>& fileRoles, DefaultOrder order = DefaultOrder::smpte,
                   const std::vector<int>& userRoles = {});

    // The order a container states for channels without roles, from
    // libsndfile's format (SF_FORMAT_*).
    static DefaultOrder defaultOrderOf (int soundFileFormat);

    // --layout: "5.0", "5.1" or "7.1" (SMPTE order), or roles separated by
    // commas (L R C LFE Ls Rs Lss Rss Lrs Rrs Lc Rc Cs, and above: Tc Tfl Tfr
    // Tfc Trl Trr Trc). Empty when the text is none.
    static std::vector<int> parseLayout (const juce::String& text);

    // Empty when the channels can be measured; otherwise why not.
    juce::String getError() const { return error; }
    juce::String getDescription() const { return description; }

    int getNumEngineChannels() const { return engineChannels; }

    // Copies the file's channels into the engine's order; channels the file
    // does not have stay silent.
    void arrange (const juce::AudioBuffer<float>& fileOrder, juce::AudioBuffer<float>& engineOrder) const;

private:
    std::vector<int> engineIndex; // per file channel
    int engineChannels = 0;
    juce::String error, description;
};
