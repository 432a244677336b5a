// The transport's rules and the hosts' quirks as tables: what a start, a
// stop or a host's silence makes the meter do, and which hosts need what.

#include "processor/host/HostQuirks.h"
#include "processor/host/TransportRules.h"

#include <gtest/gtest.h>

namespace
{
    using Host = juce::PluginHostType;
    using Rules = TransportRules::Rules;
    using Actions = TransportRules::Actions;

    // Compares the four flags one by one, so a failure names the flag that differs.
    void expectActions (const Actions& got, const Actions& expected)
    {
        EXPECT_EQ (got.reset, expected.reset);
        EXPECT_EQ (got.turnPauseOff, expected.turnPauseOff);
        EXPECT_EQ (got.turnPauseOn, expected.turnPauseOn);
        EXPECT_EQ (got.adjust, expected.adjust);
    }
}

TEST (TransportRules, AStartAndAStopDoWhatTheRulesSayAndNothingElse)
{
    Rules all;
    // Every rule on at once, to show which of them a start and a stop each leave out.
    all.resetWhenPlaybackStarts = all.resetOnlyAtStart = all.turnPauseOffWhenPlaybackStarts = true;
    all.pauseWhenPlaybackStops = all.adjustWhenPlaybackStops = true;

    Rules resetAnywhere;
    resetAnywhere.resetWhenPlaybackStarts = true;

    Rules resetAtStartOnly = resetAnywhere;
    resetAtStartOnly.resetOnlyAtStart = true;

    // resetOnlyAtStart without resetWhenPlaybackStarts: it only narrows the reset, so alone it
    // must do nothing.
    Rules onlyAtStartWithoutReset;
    onlyAtStartWithoutReset.resetOnlyAtStart = true;

    Rules stopRules;
    stopRules.pauseWhenPlaybackStops = stopRules.adjustWhenPlaybackStops = true;

    // Each row gives a rule set, whether the event is a start, whether that start is at the start
    // of the timeline, and the actions expected; with every rule on, a start in the middle only
    // turns pause off, because resetOnlyAtStart holds the reset back.
    const struct
    {
        const char* what;
        Rules rules;
        bool start, atStartOfTimeline;
        Actions expected;
    } cases[] = {
        { "no rules, start", {}, true, true, {} },
        { "no rules, stop", {}, false, false, {} },
        { "reset anywhere, in the middle", resetAnywhere, true, false, { true, false, false, false } },
        { "reset at the start only, at the start", resetAtStartOnly, true, true, { true, false, false, false } },
        { "reset at the start only, in the middle", resetAtStartOnly, true, false, {} },
        { "\"only at start\" alone resets nothing", onlyAtStartWithoutReset, true, true, {} },
        { "every rule, start in the middle", all, true, false, { false, true, false, false } },
        { "every rule, start at the start", all, true, true, { true, true, false, false } },
        { "every rule, stop", all, false, false, { false, false, true, true } },
        { "stop rules on a start", stopRules, true, true, {} },
        { "start rules on a stop", resetAnywhere, false, true, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts go through onStart with the timeline flag; stops go through onStop, which takes
        // only the rules, so a stop row's timeline flag is never used.
        expectActions (c.start ? TransportRules::onStart (c.rules, c.atStartOfTimeline) : TransportRules::onStop (c.rules),
                       c.expected);
    }
}

TEST (TransportRules, TheStartOfTheTimelineIsZeroPreRollTheFirstBlockOrTheHostsOrigin)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    // At 48 kHz ten hours are 1,728,000,000 samples and one hour 172,800,000.
    const auto tenHours = (std::int64_t) (36000.0 * rate);
    const auto oneHour = (std::int64_t) (3600.0 * rate);

    const struct
    {
        const char* what;
        Host::HostType host;
        std::int64_t samples;
        bool atStart;
    } cases[] = {
        { "0", Host::Reaper, 0, true },
        { "pre-roll", Host::Reaper, -48000, true },
        { "inside the first block", Host::Reaper, block, true },
        { "just after the first block", Host::Reaper, block + 1, false },
        { "a minute in", Host::Reaper, 60 * (std::int64_t) rate, false },
        { "Final Cut Pro at 10:00:00:00", Host::FinalCut, tenHours, true },
        { "Final Cut Pro a sample later", Host::FinalCut, tenHours + 1, false },
        { "Final Cut Pro at 0", Host::FinalCut, 0, true },
        { "DaVinci Resolve at 01:00:00:00", Host::DaVinciResolve, oneHour, true },
        { "DaVinci Resolve at 01:01:00:00", Host::DaVinciResolve, oneHour + 60 * (std::int64_t) rate, false },
        { "another host at 10:00:00:00", Host::Reaper, tenHours, false },
        { "another host at 01:00:00:00", Host::Reaper, oneHour, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The position is given both in samples and in seconds derived from them; with a
        // 512-sample block, 512 still counts as the start and 513 does not, and a host's own
        // origin adds to zero rather than replacing it, as Final Cut Pro at 0 shows.
        EXPECT_EQ (TransportRules::isAtStartOfTimeline (HostQuirks (c.host), c.samples, (double) c.samples / rate, block, rate),
                   c.atStart);
    }
}

TEST (TransportRules, AHostThatStopsCallingIsStoppedAfterEightBlocksAndFiveTicks)
{
    // Eight blocks of 512 at 48 kHz last about 85 ms, yet four ticks are not enough and five are;
    // eight blocks of 8192 last about 1.37 s, and the table puts the stop between tick 27 and tick
    // 28.
    const struct
    {
        const char* what;
        int ticks;
        double blockSize;
        double rate;
        bool stopped;
    } cases[] = {
        { "short blocks, four ticks", 4, 512, 48000.0, false },
        { "short blocks, five ticks", 5, 512, 48000.0, true },
        { "long blocks (170 ms), 27 ticks", 27, 8192, 48000.0, false },
        { "long blocks (170 ms), 28 ticks", 28, 8192, 48000.0, true },
        { "not prepared", 1000, 512, 0.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A rate of 0 means the processor was never prepared: no number of ticks counts as a stop
        // then.
        EXPECT_EQ (TransportRules::hasHostStoppedCalling (c.ticks, c.blockSize, c.rate), c.stopped);
    }
}

TEST (HostQuirks, EachHostGetsItsOwnAndNoOther)
{
    // Each row lists the host's four quirks; only Pro Tools prepares on start and treats a state
    // saved 100 ms after creation as a new instance's, and both Live entries take state changes
    // for edits.
    const struct
    {
        const char* name;
        Host::HostType host;
        bool preparesOnStart, editsOnStateChange, parametersOnly, newInstanceAt100Ms;
    } cases[] = {
        { "Pro Tools", Host::AvidProTools, true, false, false, true },
        { "Live 10", Host::AbletonLive10, false, true, false, false },
        { "Live", Host::AbletonLiveGeneric, false, true, false, false },
        { "Final Cut Pro", Host::FinalCut, false, false, true, false },
        { "DaVinci Resolve", Host::DaVinciResolve, false, false, false, false },
        { "Reaper", Host::Reaper, false, false, false, false },
        { "an unknown host", Host::UnknownHost, false, false, false, false },
    };

    for (const auto& c : cases)
    {
        const HostQuirks quirks (c.host);
        SCOPED_TRACE (c.name);
        EXPECT_EQ (quirks.preparesWhenPlaybackStarts(), c.preparesOnStart);
        EXPECT_EQ (quirks.takesStateChangesForEdits(), c.editsOnStateChange);
        EXPECT_EQ (quirks.noticesStateChangesThroughParametersOnly(), c.parametersOnly);
        EXPECT_EQ (quirks.isStateOfNewInstance (100.0), c.newInstanceAt100Ms);
        // An instance that lived a while saved a real state, in any host.
        EXPECT_FALSE (quirks.isStateOfNewInstance (500.0));
    }
}
