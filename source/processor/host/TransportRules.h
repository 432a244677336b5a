#pragma once

#include "HostQuirks.h"

#include <cstdint>

// What the host's transport makes the meter do: the Sync tab's rules for a
// start and a stop of playback, when a start counts as the start of the
// timeline, and when a host that stopped calling counts as stopped. Pure:
// the rules and what the play head said in, actions out. The processor reads
// the play head and carries the actions out, on whichever thread it is.
class TransportRules
{
public:
    struct Rules
    {
        bool resetWhenPlaybackStarts = false;
        bool resetOnlyAtStart = false;
        bool turnPauseOffWhenPlaybackStarts = false;
        bool pauseWhenPlaybackStops = false;
        bool adjustWhenPlaybackStops = false;
    };

    struct Actions
    {
        bool reset = false;
        bool turnPauseOff = false;
        bool turnPauseOn = false;
        bool adjust = false;
    };

    // Playback started: from a stop (a jump or a loop while playing is not
    // a start), or Pro Tools' preparation (HostQuirks).
    static Actions onStart (const Rules& rules, bool atStartOfTimeline);
    static Actions onStop (const Rules& rules);

    // A start at this position is a start of the timeline: before 0
    // (pre-roll), inside the first block, or at the host's own origin.
    static bool isAtStartOfTimeline (const HostQuirks& host, std::int64_t samples, double seconds, int blockSamples,
                                     double sampleRate);

    // Some hosts simply stop calling processBlock when they stop. Counted in
    // the processor's timer ticks since the last block: more ticks than 160
    // times a block's duration in seconds (with 50 ms ticks, eight block
    // durations), and at least 5, are a stop.
    static bool hasHostStoppedCalling (int ticksSinceLastBlock, double blockSize, double sampleRate);
};
