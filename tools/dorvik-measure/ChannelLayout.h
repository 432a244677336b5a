#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Where each channel of a surround file goes in the loudness engine, whose
// channel weights follow the order L R C Ls Rs LFE, then two more at weight 1
// (a 7.1 file's rear pair, which BS.1770 does not raise). The roles come from
// the file (WAV channel mask, CAF or AIFF layout, through libsndfile); a file
// that states none is taken in SMPTE order, L R C LFE Ls Rs (Lrs Rrs).
class ChannelLayout
{
public:
    // fileRoles: libsndfile's SF_CHANNEL_MAP_* per channel, or empty.
    ChannelLayout (int numFileChannels, const std::vector<int>& fileRoles);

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
