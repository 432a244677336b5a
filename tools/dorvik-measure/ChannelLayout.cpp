/*
 * Maps each channel of an audio file to a slot of the loudness engine, and refuses layouts it
 * cannot weight. Roles come from --layout, else from the file when it gives one per channel, else
 * from a fixed table for the container's order. The constructor classifies each role into a Place
 * with placeOf, refuses roles that are unknown, duplicated or share a place, and records for each
 * file channel the engine slot it fills. Slots 0 to 5 are the fixed places, and later slots go to
 * other loudspeakers in file order. arrange copies channels by that mapping as built, so it is
 * meant for a layout whose getError is empty.
 */
#include "ChannelLayout.h"

#include <sndfile.h>

#include <algorithm>

namespace
{
    // Handles only 5, 6 and 8 channels; any other count gives an empty list, which the constructor
    // reports as having no default order. The surround pair here uses the side roles.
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
        // Uses rear roles for the surround pair; in 8 channels the rear pair comes before the side
        // pair. With no side role present, placeOf weights the rear pair as surround, so 5.0 and
        // 5.1 come out as in SMPTE.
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
        // Puts the centre second and the LFE last. Placement goes by role, not position, so
        // channel 6 of a 5.1 Vorbis file (LFE) still lands in engine slot 5.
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

    // The names --layout takes, and the messages use.
    const std::pair<const char*, int> roleNames[] = {
        { "L", SF_CHANNEL_MAP_LEFT },         { "R", SF_CHANNEL_MAP_RIGHT },         { "C", SF_CHANNEL_MAP_CENTER },
        { "LFE", SF_CHANNEL_MAP_LFE },        { "Ls", SF_CHANNEL_MAP_SIDE_LEFT },    { "Rs", SF_CHANNEL_MAP_SIDE_RIGHT },
        { "Lss", SF_CHANNEL_MAP_SIDE_LEFT },  { "Rss", SF_CHANNEL_MAP_SIDE_RIGHT },  { "Lrs", SF_CHANNEL_MAP_REAR_LEFT },
        { "Rrs", SF_CHANNEL_MAP_REAR_RIGHT }, { "Lc", SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER },
        { "Rc", SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER }, { "Cs", SF_CHANNEL_MAP_REAR_CENTER },
        { "Tc", SF_CHANNEL_MAP_TOP_CENTER }, { "Tfl", SF_CHANNEL_MAP_TOP_FRONT_LEFT }, { "Tfr", SF_CHANNEL_MAP_TOP_FRONT_RIGHT },
        { "Tfc", SF_CHANNEL_MAP_TOP_FRONT_CENTER }, { "Trl", SF_CHANNEL_MAP_TOP_REAR_LEFT },
        { "Trr", SF_CHANNEL_MAP_TOP_REAR_RIGHT }, { "Trc", SF_CHANNEL_MAP_TOP_REAR_CENTER },
        { "L", SF_CHANNEL_MAP_FRONT_LEFT },   { "R", SF_CHANNEL_MAP_FRONT_RIGHT },   { "C", SF_CHANNEL_MAP_FRONT_CENTER },
        { "M", SF_CHANNEL_MAP_MONO },
    };

    // The first match wins, so roles listed twice print under their earlier name: SIDE_LEFT prints
    // as Ls, not Lss, and FRONT_LEFT as L.
    juce::String nameOf (int role)
    {
        for (const auto& name : roleNames)
            if (name.second == role)
                return name.first;

        // A role with no name in the table is shown by its number, and a missing role by words.
        return role == SF_CHANNEL_MAP_INVALID ? juce::String ("no role")
                                              : "libsndfile channel map " + juce::String (role);
    }

    // BS.1770-4's weights by a loudspeaker's place: +1.5 dB between 60° and
    // 120° from the front on the ear plane, none for the LFE, 0 dB for every
    // other loudspeaker (front, rear, above). A role's place among the
    // engine's channels, whose weights are fixed in the order L R C Ls Rs LFE
    // and 0 dB beyond ("other"); none for a role that is no loudspeaker
    // (B-format, or no role at all).
    enum class Place { left, right, centre, leftSurround, rightSurround, lowFrequency, other, none };

    // hasSidePair decides whether the rear roles are the surround pair. Plain and front-prefixed
    // L, R and C share a place, so a file stating both LEFT and FRONT_LEFT collides in the
    // constructor.
    Place placeOf (int role, bool hasSidePair)
    {
        if (isOneOf (role, { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_FRONT_LEFT }))     return Place::left;
        if (isOneOf (role, { SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_FRONT_RIGHT }))   return Place::right;
        if (isOneOf (role, { SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_FRONT_CENTER })) return Place::centre;
        if (role == SF_CHANNEL_MAP_LFE)                                             return Place::lowFrequency;
        if (role == SF_CHANNEL_MAP_SIDE_LEFT)                                       return Place::leftSurround;
        if (role == SF_CHANNEL_MAP_SIDE_RIGHT)                                      return Place::rightSurround;

        // With both pairs present the side pair is the surround pair (at
        // ±90°) and the rear pair (±135° to ±150°) is not raised; a single
        // pair of either name is the surround pair (±110°) of a 4.0 or 5.x file.
        if (role == SF_CHANNEL_MAP_REAR_LEFT)  return hasSidePair ? Place::other : Place::leftSurround;
        if (role == SF_CHANNEL_MAP_REAR_RIGHT) return hasSidePair ? Place::other : Place::rightSurround;

        // These are weighted 1 in slots after the LFE. MONO is among them, so a single M channel
        // counts as one loudspeaker.
        if (isOneOf (role, { SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER, SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER,
                             SF_CHANNEL_MAP_REAR_CENTER, SF_CHANNEL_MAP_MONO, SF_CHANNEL_MAP_TOP_CENTER,
                             SF_CHANNEL_MAP_TOP_FRONT_LEFT, SF_CHANNEL_MAP_TOP_FRONT_RIGHT, SF_CHANNEL_MAP_TOP_FRONT_CENTER,
                             SF_CHANNEL_MAP_TOP_REAR_LEFT, SF_CHANNEL_MAP_TOP_REAR_RIGHT, SF_CHANNEL_MAP_TOP_REAR_CENTER }))
            return Place::other;

        // Anything else, including no role at all, is refused by the constructor.
        return Place::none;
    }
}

ChannelLayout::DefaultOrder ChannelLayout::defaultOrderOf (int soundFileFormat)
{
    // Masking keeps only the major format, so FLAC in any sample format gives flac, and every Ogg
    // subtype gives vorbis.
    switch (soundFileFormat & SF_FORMAT_TYPEMASK)
    {
        case SF_FORMAT_FLAC: return DefaultOrder::flac;
        case SF_FORMAT_OGG:  return DefaultOrder::vorbis;
        default:             return DefaultOrder::smpte;
    }
}

std::vector<int> ChannelLayout::parseLayout (const juce::String& text)
{
    // These shorthands always give the SMPTE order, whatever the file's container.
    if (text == "5.0" || text == "5.1" || text == "7.1")
        return smpteOrder (text == "5.0" ? 5 : text == "5.1" ? 6 : 8);

    std::vector<int> roles;

    // Splits on commas only, and each token is trimmed, so "L, R" parses. One unknown name empties
    // the whole result, which the constructor cannot tell apart from no --layout at all.
    for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
    {
        const auto* found = std::find_if (std::begin (roleNames), std::end (roleNames),
                                          [&token] (const auto& name) { return token.trim() == name.first; });

        if (found == std::end (roleNames))
            return {};

        roles.push_back (found->second);
    }

    return roles;
}

ChannelLayout::ChannelLayout (int numFileChannels, const std::vector<int>& fileRoles, DefaultOrder order,
                              const std::vector<int>& userRoles)
{
    // given means --layout parsed to something non-empty. stated means the file gives exactly one
    // role per channel; a shorter or longer list is ignored in favour of the container order.
    const bool given = ! userRoles.empty();
    const bool stated = ! given && (int) fileRoles.size() == numFileChannels;
    const auto roles = given ? userRoles
                       : stated ? fileRoles
                       : order == DefaultOrder::flac ? flacOrder (numFileChannels)
                       : order == DefaultOrder::vorbis ? vorbisOrder (numFileChannels)
                                                      : smpteOrder (numFileChannels);
    const juce::String orderName = order == DefaultOrder::flac ? "FLAC" : order == DefaultOrder::vorbis ? "Vorbis" : "SMPTE";

    // Checked before the roles themselves, so a count mismatch is reported first.
    if (given && (int) userRoles.size() != numFileChannels)
    {
        error = "--layout names " + juce::String ((int) userRoles.size()) + " channels, the file has "
                + juce::String (numFileChannels);
        return;
    }

    // Reached when the order table has no entry for this count, e.g. 4 or 7 channels without
    // roles.
    if (roles.empty())
    {
        error = juce::String (numFileChannels) + " channels without channel roles in the file, and no order of the "
                + orderName + " container for that many; --layout states them (roles such as L,R,C,LFE,Ls,Rs)";
        return;
    }

    // A WAV channel mask that names fewer loudspeakers than the file has
    // channels leaves the rest without a role.
    if (stated && std::find (roles.begin(), roles.end(), SF_CHANNEL_MAP_INVALID) != roles.end())
    {
        // Counts the channels the mask did give a role, for the message.
        const auto named = (int) std::count_if (roles.begin(), roles.end(), [] (int role) { return role != SF_CHANNEL_MAP_INVALID; });
        error = "the file's channel mask gives roles to " + juce::String (named) + " of its " + juce::String (numFileChannels)
                + " channels; --layout states all of them (5.0, 5.1, 7.1 or roles such as L,R,C,LFE,Ls,Rs)";
        return;
    }

    // Either side role alone is enough, so a lone Ls still turns both rear roles into
    // Place::other.
    const bool hasSidePair = std::find (roles.begin(), roles.end(), SF_CHANNEL_MAP_SIDE_LEFT) != roles.end()
                             || std::find (roles.begin(), roles.end(), SF_CHANNEL_MAP_SIDE_RIGHT) != roles.end();
    // One entry per fixed place (indexes 0 to 5), with -1 meaning free. It catches two different
    // roles landing on one place, such as LEFT and FRONT_LEFT.
    std::vector<int> channelAtPlace ((size_t) Place::other, -1);
    // Other loudspeakers take slots 6, 7 and so on, in file order.
    int nextOther = (int) Place::other;
    int loudspeakers = 0, above = 0;
    bool hasLowFrequency = false;

    for (int ch = 0; ch < numFileChannels; ++ch)
    {
        const int role = roles[(size_t) ch];
        const auto place = placeOf (role, hasSidePair);

        if (place == Place::none)
        {
            error = "channel " + juce::String (ch + 1) + " has a role that is no loudspeaker BS.1770 weights ("
                    + nameOf (role) + "); --layout states the loudspeakers (roles such as L,R,C,LFE,Ls,Rs)";
            return;
        }

        // Identical roles are reported here with their own message; the place check below catches
        // different roles that share a place.
        for (int earlier = 0; earlier < ch; ++earlier)
        {
            if (roles[(size_t) earlier] == role)
            {
                error = "channels " + juce::String (earlier + 1) + " and " + juce::String (ch + 1) + " both have the role "
                        + nameOf (role) + "; --layout states the roles";
                return;
            }
        }

        if (place != Place::other)
        {
            if (const int earlier = channelAtPlace[(size_t) place]; earlier >= 0)
            {
                error = "channels " + juce::String (earlier + 1) + " and " + juce::String (ch + 1) + " both stand at "
                        + nameOf (roles[(size_t) earlier]) + "; --layout states the roles";
                return;
            }

            channelAtPlace[(size_t) place] = ch;
        }

        // Worked example for 7.1 in SMPTE order (L R C LFE Ls Rs Lrs Rrs). The side pair is
        // present, so Lrs and Rrs are other and take slots 6 and 7. engineIndex becomes 0 1 2 5 3
        // 4 6 7, and engineChannels becomes 8.
        const int index = place == Place::other ? nextOther++ : (int) place;
        engineIndex.push_back (index);
        engineChannels = juce::jmax (engineChannels, index + 1);
        hasLowFrequency = hasLowFrequency || place == Place::lowFrequency;
        const bool isAbove = isOneOf (role, { SF_CHANNEL_MAP_TOP_CENTER, SF_CHANNEL_MAP_TOP_FRONT_LEFT, SF_CHANNEL_MAP_TOP_FRONT_RIGHT,
                                              SF_CHANNEL_MAP_TOP_FRONT_CENTER, SF_CHANNEL_MAP_TOP_REAR_LEFT,
                                              SF_CHANNEL_MAP_TOP_REAR_RIGHT, SF_CHANNEL_MAP_TOP_REAR_CENTER });
        above += isAbove ? 1 : 0;
        // The LFE and overhead loudspeakers stay out of this count; they appear in the ".1" and
        // the third field instead. For example, 5.1 plus Tfl and Tfr reads "5.1.2".
        loudspeakers += place == Place::lowFrequency || isAbove ? 0 : 1;
    }

    // Unused places stay silent; the LFE's weight is 0, so a file without
    // one gets a silent one.
    engineChannels = juce::jmax (engineChannels, (int) Place::lowFrequency + 1);
    // A 5.1 file without roles under the SMPTE default reads "5.1 (SMPTE order)"; a single M
    // channel from --layout reads "1.0 (--layout)".
    description = juce::String (loudspeakers) + (hasLowFrequency ? ".1" : ".0") + (above > 0 ? "." + juce::String (above) : "")
                  + (given ? " (--layout)" : stated ? "" : " (" + orderName + " order)");
}

void ChannelLayout::arrange (const juce::AudioBuffer<float>& fileOrder, juce::AudioBuffer<float>& engineOrder) const
{
    // Clears first, so slots no file channel fills (unused places, a missing LFE) stay silent.
    // engineOrder needs at least getNumEngineChannels channels and as many samples as fileOrder.
    engineOrder.clear();

    for (size_t ch = 0; ch < engineIndex.size(); ++ch)
        engineOrder.copyFrom (engineIndex[ch], 0, fileOrder, (int) ch, 0, fileOrder.getNumSamples());
}
