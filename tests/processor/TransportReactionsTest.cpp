#include "support/ProcessorFixture.h"

class TransportReactions : public ProcessorFixture
{
protected:
    // Measures a while with the transport stopped, so that a reset shows.
    void measureSomething()
    {
        playHead.playing = false;
        processAll (sine (-20.0, 1.0));
        ASSERT_GT (processor->getMeasurementDuration(), 0.5f);
    }

    void startPlaybackAt (int64_t position)
    {
        playHead.timeInSamples = position;
        playHead.playing = true;
        process (sine (-20.0, blockSize / sampleRate));
    }

    bool wasReset() const { return processor->getMeasurementDuration() < 0.5f; }

    // The sync group's clock settled, then a gain of 3 LU recorded as an
    // undo step; steps a few milliseconds apart: one per millisecond at most.
    void recordGainStepOfThreeLu()
    {
        auto& synchroniser = processor->getSynchroniser();

        for (int i = 0; i < 5; ++i)
            synchroniser.tick();

        juce::Thread::sleep (3);
        setGain (3.0f);
        synchroniser.recordGainChange (3.0f, SyncRegistry::now());
    }
};

TEST_F (TransportReactions, ResetOnlyAtTheStartOfTheTimeline)
{
    struct Case
    {
        const char* name;
        bool onlyAtStart;
        int64_t position;
        bool resets;
    };

    const Case cases[] = {
        { "always, at 0", false, 0, true },
        { "always, in the middle", false, 48000 * 60, true },
        { "only at start, at 0", true, 0, true },
        { "only at start, inside the first block", true, blockSize, true },
        { "only at start, in the middle", true, 48000 * 60, false },
        { "only at start, negative (pre-roll)", true, -48000, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->resetWhenPlaybackStarts = true;
        processor->resetOnlyAtStart = c.onlyAtStart;
        measureSomething();
        process (sine (-20.0, blockSize / sampleRate)); // stopped: sees the stop
        startPlaybackAt (c.position);
        EXPECT_EQ (wasReset(), c.resets);
    }
}

TEST_F (TransportReactions, LoopingWithoutAStopDoesNotReset)
{
    processor->resetWhenPlaybackStarts = true;
    measureSomething();
    startPlaybackAt (0);
    processAll (sine (-20.0, 2.0));
    const float duration = processor->getMeasurementDuration();

    // The host jumps back to 0 while playing.
    playHead.timeInSamples = 0;
    processAll (sine (-20.0, 0.5));
    EXPECT_GT (processor->getMeasurementDuration(), duration);
}

TEST_F (TransportReactions, StopReportedByTheHostPausesAndAdjusts)
{
    processor->pauseWhenPlaybackStops = true;
    processor->adjustWhenPlaybackStops = true;
    startPlaybackAt (0);
    processAll (sine (-30.0, 20.0));

    playHead.playing = false;
    process (sine (-30.0, blockSize / sampleRate));
    EXPECT_TRUE (processor->pauseParameter->get());
    EXPECT_NEAR (processor->adjustmentGainParameter->get(), 14.0f, 0.1f); // target -16
    EXPECT_FALSE (processor->isTransportPlaying());

    // The new gain is in force at once: nothing plays, nothing to ramp.
    const float gain = std::pow (10.0f, processor->adjustmentGainParameter->get() / 20.0f);
    EXPECT_NEAR (processor->getOutputGainFactor(), gain, 1.0e-5f);
}

TEST_F (TransportReactions, HostThatStopsCallingIsDetectedByTheTimer)
{
    processor->pauseWhenPlaybackStops = true;
    startPlaybackAt (0);
    processAll (sine (-30.0, 1.0));

    // 512 samples at 48 kHz: more than 4 ticks are needed.
    for (int i = 0; i < 5; ++i)
    {
        tick();
        EXPECT_TRUE (processor->isTransportPlaying()) << i;
    }

    tick();
    EXPECT_FALSE (processor->isTransportPlaying());
    EXPECT_TRUE (processor->pauseParameter->get());
}

TEST_F (TransportReactions, LongBlocksWaitLongerForTheStop)
{
    processor->prepareToPlay (44100.0, 4096);
    startPlaybackAt (0);

    // 4096 samples at 44.1 kHz: 160 block durations are about 14.9 ticks.
    int ticks = 0;
    while (processor->isTransportPlaying() && ticks < 100)
    {
        tick();
        ++ticks;
    }

    EXPECT_EQ (ticks, 16);
}

TEST_F (TransportReactions, StartTurnsPauseOffWithoutResetting)
{
    processor->turnPauseOffWhenPlaybackStarts = true;
    measureSomething();
    *processor->pauseParameter = true;
    tick();

    startPlaybackAt (48000 * 10);
    EXPECT_FALSE (processor->pauseParameter->get());
    EXPECT_FALSE (wasReset());
}

TEST_F (TransportReactions, NoPositionMeansNoRules)
{
    processor->resetWhenPlaybackStarts = true;
    processor->pauseWhenPlaybackStops = true;
    measureSomething();

    playHead.hasPosition = false;
    playHead.playing = true;
    processAll (sine (-20.0, 0.5));
    EXPECT_FALSE (wasReset());

    for (int i = 0; i < 20; ++i)
        tick();

    EXPECT_FALSE (processor->pauseParameter->get());
}

// Final Cut Pro's timeline starts at 10:00:00:00 and DaVinci Resolve's at
// 01:00:00:00: playback from there is a start of the timeline for them, and
// only for them.
TEST_F (TransportReactions, TimelineOriginsOfVideoHosts)
{
    using Host = juce::PluginHostType;

    struct Case
    {
        const char* name;
        Host::HostType host;
        int64_t position;
        bool resets;
    };

    const auto tenHours = (int64_t) (36000.0 * sampleRate);
    const auto oneHour = (int64_t) (3600.0 * sampleRate);

    const Case cases[] = {
        { "Final Cut Pro at 10:00:00:00", Host::FinalCut, tenHours, true },
        { "Final Cut Pro a second later", Host::FinalCut, tenHours + (int64_t) sampleRate, false },
        { "DaVinci Resolve at 01:00:00:00", Host::DaVinciResolve, oneHour, true },
        { "DaVinci Resolve at 01:01:00:00", Host::DaVinciResolve, oneHour + 60 * (int64_t) sampleRate, false },
        { "another host at 10:00:00:00", Host::Reaper, tenHours, false },
        { "another host at 01:00:00:00", Host::Reaper, oneHour, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->setHostType (c.host);
        processor->resetWhenPlaybackStarts = true;
        processor->resetOnlyAtStart = true;
        measureSomething();
        process (sine (-20.0, blockSize / sampleRate));
        startPlaybackAt (c.position);
        EXPECT_EQ (wasReset(), c.resets);
    }
}

// Pro Tools prepares the plug-in again (with unchanged settings) whenever
// playback starts, and reports the transport too late for the start rules;
// that preparation is its start.
TEST_F (TransportReactions, ProToolsStartsPlaybackWithAPreparation)
{
    using Host = juce::PluginHostType;

    for (const auto host : { Host::AvidProTools, Host::Reaper })
    {
        const bool isProTools = host == Host::AvidProTools;
        SCOPED_TRACE (isProTools ? "Pro Tools" : "another host");
        processor->setHostType (host);
        processor->resetWhenPlaybackStarts = true;
        processor->turnPauseOffWhenPlaybackStarts = true;
        measureSomething();
        *processor->pauseParameter = true;
        tick();

        processor->prepareToPlay (sampleRate, blockSize);
        EXPECT_EQ (wasReset(), isProTools);
        EXPECT_EQ (processor->pauseParameter->get(), ! isProTools);

        *processor->pauseParameter = false;
        tick();
    }
}

// Gains that reach the parameter without the window's fader are steps the
// user can undo; an "adjust to" that changes nothing is no step.
TEST_F (TransportReactions, GainsSetBesideTheFaderAreUndoSteps)
{
    struct Case
    {
        const char* name;
        std::function<void()> changeGain;
    };

    const Case cases[] = {
        { "adjust to when playback stops", [this]
          {
              processor->adjustWhenPlaybackStops = true;
              playHead.playing = true;
              processAll (sine (-20.0, 5.0));
              playHead.playing = false;
              process (sine (-20.0, blockSize / sampleRate));
              tick();
          } },
        { "a state restored after the first ticks", [this]
          {
              auto& gain = *processor->adjustmentGainParameter;
              const float current = gain.get();
              gain = -9.0f;
              juce::MemoryBlock state;
              processor->getStateInformation (state);
              gain = current;
              processor->setStateInformation (state.getData(), (int) state.getSize());
              tick();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        auto& synchroniser = processor->getSynchroniser();
        recordGainStepOfThreeLu();
        juce::Thread::sleep (3);

        c.changeGain();
        ASSERT_NE (processor->adjustmentGainParameter->get(), 3.0f);

        synchroniser.undo();
        EXPECT_NEAR (processor->adjustmentGainParameter->get(), 3.0f, 1.0e-5f);
        TearDown();
    }
}

TEST_F (TransportReactions, AnAdjustToThatChangesNothingKeepsTheRedoSteps)
{
    auto& synchroniser = processor->getSynchroniser();
    recordGainStepOfThreeLu();
    synchroniser.undo();
    ASSERT_TRUE (synchroniser.canRedo());

    // Nothing measured: the gain stays, and so does the way back to 3 LU.
    synchroniser.broadcastAdjustTo (SyncRegistry::now());
    EXPECT_EQ (processor->adjustmentGainParameter->get(), 0.0f);
    EXPECT_TRUE (synchroniser.canRedo());
    synchroniser.redo();
    EXPECT_NEAR (processor->adjustmentGainParameter->get(), 3.0f, 1.0e-5f);
}
