/*
 * Turns the Sync rules and the play head's facts into actions, keeping no state of its own.
 */
#include "TransportRules.h"

TransportRules::Actions TransportRules::onStart (const Rules& rules, bool atStartOfTimeline)
{
    Actions actions;
    // With resetOnlyAtStart set, a start anywhere past the timeline's start does not reset;
    // without it, any start does.
    actions.reset = rules.resetWhenPlaybackStarts && (! rules.resetOnlyAtStart || atStartOfTimeline);
    actions.turnPauseOff = rules.turnPauseOffWhenPlaybackStarts;
    return actions;
}

TransportRules::Actions TransportRules::onStop (const Rules& rules)
{
    Actions actions;
    actions.turnPauseOn = rules.pauseWhenPlaybackStops;
    actions.adjust = rules.adjustWhenPlaybackStops;
    return actions;
}

bool TransportRules::isAtStartOfTimeline (const HostQuirks& host, std::int64_t samples, double seconds,
                                          int blockSamples, double sampleRate)
{
    // A negative position is always below blockSamples, so a pre-roll start counts without asking
    // the host.
    return samples <= (std::int64_t) blockSamples || host.isTimelineOrigin (samples, seconds, sampleRate);
}

bool TransportRules::hasHostStoppedCalling (int ticksSinceLastBlock, double blockSize, double sampleRate)
{
    // Example: 512 samples at 48000 Hz last about 0.0107 s, and 2 ticks already exceed that (2 /
    // 160 = 0.0125), so the minimum of 5 ticks decides.
    return sampleRate > 0.0 && (double) ticksSinceLastBlock / 160.0 > blockSize / sampleRate && ticksSinceLastBlock > 4;
}
