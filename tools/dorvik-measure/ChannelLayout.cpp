#include "ChannelLayout.h"

#include <sndfile.h>

#include <algorithm>

namespace
{
    enum EngineChannel { left, right, centre, leftSurround, rightSurround, lowFrequency, leftRear, rightRear };

    std::vector<int> smpteOrder (int channels)
    {
        switch (channels)
        {
            case 5: return { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_SIDE_LEFT,
                             SF_CHANNEL_MAP_SIDE_RIGHT };
            case 6: return { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
                             SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT };
            case 8: return { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
                             SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
                             SF_CHANNEL_MAP_REAR_RIGHT };
            default: return {};
        }
    }

    // FLAC's order for 3 to 8 channels without a channel mask.
    std::vector<int> flacOrder (int channels)
    {
        switch (channels)
        {
            case 5: return { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_REAR_LEFT,
                             SF_CHANNEL_MAP_REAR_RIGHT };
            case 6: return { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
                             SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT };
            case 8: return { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
                             SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_SIDE_LEFT,
                             SF_CHANNEL_MAP_SIDE_RIGHT };
            default: return {};
        }
    }

    // The Vorbis (and Opus) order.
    std::vector<int> vorbisOrder (int channels)
    {
        switch (channels)
        {
            case 5: return { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
                             SF_CHANNEL_MAP_REAR_RIGHT };
            case 6: return { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
                             SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_LFE };
            case 8: return { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_SIDE_LEFT,
                             SF_CHANNEL_MAP_SIDE_RIGHT, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT,
                             SF_CHANNEL_MAP_LFE };
            default: return {};
        }
    }

    bool isOneOf (int role, std::initializer_list<int> roles)
    {
        return std::find (roles.begin(), roles.end(), role) != roles.end();
    }
}

ChannelLayout::DefaultOrder ChannelLayout::defaultOrderOf (int soundFileFormat)
{
    switch (soundFileFormat & SF_FORMAT_TYPEMASK)
    {
        case SF_FORMAT_FLAC: return DefaultOrder::flac;
        case SF_FORMAT_OGG:  return DefaultOrder::vorbis;
        default:             return DefaultOrder::smpte;
    }
}

std::vector<int> ChannelLayout::parseLayout (const juce::String& text)
{
    if (text == "5.0" || text == "5.1" || text == "7.1")
        return smpteOrder (text == "5.0" ? 5 : text == "5.1" ? 6 : 8);

    const std::pair<const char*, int> names[] = {
        { "L", SF_CHANNEL_MAP_LEFT },         { "R", SF_CHANNEL_MAP_RIGHT },       { "C", SF_CHANNEL_MAP_CENTER },
        { "LFE", SF_CHANNEL_MAP_LFE },        { "Ls", SF_CHANNEL_MAP_SIDE_LEFT },  { "Rs", SF_CHANNEL_MAP_SIDE_RIGHT },
        { "Lss", SF_CHANNEL_MAP_SIDE_LEFT },  { "Rss", SF_CHANNEL_MAP_SIDE_RIGHT }, { "Lrs", SF_CHANNEL_MAP_REAR_LEFT },
        { "Rrs", SF_CHANNEL_MAP_REAR_RIGHT },
    };

    std::vector<int> roles;

    for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
    {
        const auto* found = std::find_if (std::begin (names), std::end (names),
                                          [&token] (const auto& name) { return token.trim() == name.first; });

        if (found == std::end (names))
            return {};

        roles.push_back (found->second);
    }

    return roles;
}

ChannelLayout::ChannelLayout (int numFileChannels, const std::vector<int>& fileRoles, DefaultOrder order,
                              const std::vector<int>& userRoles)
{
    const bool given = ! userRoles.empty();
    const bool stated = ! given && (int) fileRoles.size() == numFileChannels;
    const auto roles = given ? userRoles
                       : stated ? fileRoles
                       : order == DefaultOrder::flac ? flacOrder (numFileChannels)
                       : order == DefaultOrder::vorbis ? vorbisOrder (numFileChannels)
                                                      : smpteOrder (numFileChannels);
    const juce::String orderName = order == DefaultOrder::flac ? "FLAC" : order == DefaultOrder::vorbis ? "Vorbis" : "SMPTE";

    if (given && (int) userRoles.size() != numFileChannels)
    {
        error = "--layout names " + juce::String ((int) userRoles.size()) + " channels, the file has "
                + juce::String (numFileChannels);
        return;
    }

    if (roles.empty())
    {
        error = juce::String (numFileChannels) + " channels without channel roles in the file; Dorvik measures mono, stereo, "
                "and 5.0, 5.1 and 7.1 in the " + orderName + " order or with their roles stated (--layout states them)";
        return;
    }

    // With both pairs present the side pair is the surround pair (at ±90°,
    // raised by 1.5 dB) and the rear pair (±135° to ±150°) is not raised; a
    // single pair of either name is the surround pair of a 5.x file.
    const auto has = [&roles] (int role) { return std::find (roles.begin(), roles.end(), role) != roles.end(); };
    const bool sidesAndRears = has (SF_CHANNEL_MAP_SIDE_LEFT) && has (SF_CHANNEL_MAP_REAR_LEFT);

    const auto indexOf = [sidesAndRears] (int role)
    {
        if (isOneOf (role, { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_FRONT_LEFT }))     return (int) left;
        if (isOneOf (role, { SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_FRONT_RIGHT }))   return (int) right;
        if (isOneOf (role, { SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_FRONT_CENTER })) return (int) centre;
        if (role == SF_CHANNEL_MAP_LFE)                                             return (int) lowFrequency;
        if (role == SF_CHANNEL_MAP_SIDE_LEFT)                                       return (int) leftSurround;
        if (role == SF_CHANNEL_MAP_SIDE_RIGHT)                                      return (int) rightSurround;
        if (role == SF_CHANNEL_MAP_REAR_LEFT)                                       return (int) (sidesAndRears ? leftRear : leftSurround);
        if (role == SF_CHANNEL_MAP_REAR_RIGHT)                                      return (int) (sidesAndRears ? rightRear : rightSurround);
        return -1;
    };

    std::vector<bool> taken (8, false);

    for (int ch = 0; ch < numFileChannels; ++ch)
    {
        const int index = indexOf (roles[(size_t) ch]);

        if (index < 0 || taken[(size_t) index])
        {
            error = "channel " + juce::String (ch + 1) + " has a role Dorvik cannot weight (libsndfile channel map "
                    + juce::String (roles[(size_t) ch]) + "); it measures L R C LFE and surround and rear pairs";
            return;
        }

        taken[(size_t) index] = true;
        engineIndex.push_back (index);
        engineChannels = juce::jmax (engineChannels, index + 1);
    }

    if (! (taken[left] && taken[right] && taken[leftSurround] && taken[rightSurround]))
    {
        error = "a layout without front and surround pairs; Dorvik measures 5.0, 5.1 and 7.1";
        return;
    }

    // The LFE's weight is 0, so a 5.0 file gets a silent one.
    engineChannels = juce::jmax (engineChannels, (int) lowFrequency + 1);
    description = juce::String (taken[centre] ? (taken[leftRear] ? "7" : "5") : (taken[leftRear] ? "6" : "4"))
                  + (taken[lowFrequency] ? ".1" : ".0")
                  + (given ? " (--layout)" : stated ? "" : " (" + orderName + " order)");
}

void ChannelLayout::arrange (const juce::AudioBuffer<float>& fileOrder, juce::AudioBuffer<float>& engineOrder) const
{
    engineOrder.clear();

    for (size_t ch = 0; ch < engineIndex.size(); ++ch)
        engineOrder.copyFrom (engineIndex[ch], 0, fileOrder, (int) ch, 0, fileOrder.getNumSamples());
}
