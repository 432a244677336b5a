// The processor from several threads at once, the way hosts drive it: the
// audio thread processing, a host thread automating every parameter (the
// triggers and the sync group too) and getting and setting the state, and the
// message thread running the timers and an editor that opens, paints and
// closes. Under ThreadSanitizer this shows the races; in every build it shows
// hangs (the watchdog) and a state that does not settle. A second case adds a
// transport that starts and stops while the editor's views and the host
// change the settings the transport rules read.

#include "gui/main/DorvikAudioProcessorEditor.h"
#include "processor/DorvikAudioProcessor.h"

#include "support/FreshUserFolder.h"
#include "support/MessageLoop.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    juce::MemoryBlock stateOf (DorvikAudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    // A host transport that plays for a few blocks, stops for a few, and so
    // on; every other start is at the beginning of the timeline, the others
    // in the middle of it. Asked once per block, on the audio thread.
    class StartingAndStoppingPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            const int block = blocksAsked.fetch_add (1);
            const int halfCycle = block / blocksPerHalfCycle;
            const bool playing = halfCycle % 2 == 1;
            const int64_t start = (halfCycle / 2) % 2 == 0 ? 0 : (int64_t) sampleRate * 600;
            const int64_t samples = start + (int64_t) (block % blocksPerHalfCycle) * blockSize;

            PositionInfo info;
            info.setIsPlaying (playing);
            info.setTimeInSamples (samples);
            info.setTimeInSeconds ((double) samples / sampleRate);
            return info;
        }

        // How many starts the processor has been shown so far.
        int getNumberOfStarts() const { return (blocksAsked.load() + blocksPerHalfCycle - 1) / (2 * blocksPerHalfCycle); }

    private:
        static constexpr int blocksPerHalfCycle = 3;
        mutable std::atomic<int> blocksAsked { 0 };
    };

    // Runs work on a thread of its own while this thread dispatches messages,
    // as a host's worker thread runs beside the message thread.
    template <typename Work>
    void onOtherThread (Work&& work)
    {
        std::atomic<bool> done { false };
        std::thread thread ([&] { work(); done = true; });

        while (! done)
            MessageLoop::runFor (5);

        thread.join();
    }
}

class ConcurrentHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreshUserFolder::clear();
        processor = std::make_unique<DorvikAudioProcessor>();
        processor->prepareToPlay (sampleRate, blockSize);
        MessageLoop::runFor (100);
    }

    void TearDown() override
    {
        processor.reset();
        FreshUserFolder::clear();
    }

    // The audio thread: a tone, block after block, until stopped. Counts the
    // blocks whose output is not finite.
    void startAudio()
    {
        audio = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;

            while (! stopAudio)
            {
                for (int i = 0; i < blockSize; ++i, phase += 0.13)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, (float) (0.1 * std::sin (phase + ch)));

                processor->processBlock (buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        if (! std::isfinite (buffer.getSample (ch, i)))
                        {
                            nonFiniteBlocks.fetch_add (1);
                            i = blockSize;
                        }

                blocks.fetch_add (1);
                std::this_thread::yield();
            }
        });
    }

    void stopAudioThread()
    {
        stopAudio = true;
        audio.join();
    }

    static void setInGesture (juce::RangedAudioParameter& parameter, float normalised)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalised);
        parameter.endChangeGesture();
    }

    std::unique_ptr<DorvikAudioProcessor> processor;
    std::thread audio;
    std::atomic<bool> stopAudio { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> nonFiniteBlocks { 0 };
};

TEST_F (ConcurrentHost, AutomationAndStatesFromAHostThreadWhileAudioAndEditorRun)
{
    Watchdog watchdog (240, "the concurrent host test");

    // Two states that differ in every stored parameter and in keys the
    // audio path and the editor read.
    *processor->adjustmentTargetParameter = -30.0f;
    *processor->adjustmentGainParameter = 4.5f;
    *processor->syncGroupParameter = 3;
    processor->measureTruePeak = false;
    MessageLoop::runFor (200);
    const auto first = stateOf (*processor);

    *processor->adjustmentTargetParameter = -18.0f;
    *processor->adjustmentGainParameter = -7.5f;
    *processor->enableAdjustmentParameter = false;
    *processor->syncGroupParameter = 5;
    processor->measureTruePeak = true;
    processor->loudnessBarMinValue = -50;
    MessageLoop::runFor (200);
    const auto second = stateOf (*processor);

    startAudio();

    std::atomic<bool> stopHost { false };
    std::atomic<int> hostActions { 0 };
    std::thread host ([&]
    {
        juce::Random random (19);
        auto& parameters = processor->getParameters();

        while (! stopHost)
        {
            const int action = random.nextInt (10);

            if (action < 6)
            {
                auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[random.nextInt (parameters.size())]);
                setInGesture (*parameter, random.nextFloat());
            }
            else if (action < 8)
            {
                stateOf (*processor);
            }
            else
            {
                const auto& state = random.nextBool() ? first : second;
                processor->setStateInformation (state.getData(), (int) state.getSize());
            }

            hostActions.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (3000)));
        }
    });

    // The message thread: timers, and an editor that opens, paints itself
    // and closes again, as the user clicks the plug-in window open and shut.
    for (int round = 0; round < 12; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        MessageLoop::runFor (60);
        // The user drags the window's corner: the size is part of the state.
        editor->setSize (editor->getWidth() + 7 * (round + 1), editor->getHeight() + 5 * (round + 1));
        MessageLoop::runFor (60);
        editor->createComponentSnapshot (editor->getLocalBounds());
        MessageLoop::runFor (80);
        processor->editorBeingDeleted (editor.get());
        editor.reset();
        MessageLoop::runFor (50);
    }

    stopHost = true;

    while (hostActions.load() == 0 || blocks.load() == 0)
        MessageLoop::runFor (10);

    host.join();
    MessageLoop::runFor (200);

    EXPECT_EQ (nonFiniteBlocks.load(), 0);

    // The last word is the host's: a state set from its thread while audio
    // runs holds as soon as the call returns and after the timers ran.
    onOtherThread ([&] { processor->setStateInformation (first.getData(), (int) first.getSize()); });

    const auto expectFirstState = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        EXPECT_NEAR (processor->adjustmentTargetParameter->get(), -30.0f, 1.0e-4f);
        EXPECT_NEAR (processor->adjustmentGainParameter->get(), 4.5f, 1.0e-3f);
        EXPECT_TRUE (processor->enableAdjustmentParameter->get());
        EXPECT_EQ (processor->syncGroupParameter->getIndex(), 3);
        EXPECT_FALSE (processor->measureTruePeak);
        EXPECT_NEAR (processor->integratedTarget, -30.0, 1.0e-4);
    };

    expectFirstState ("right after the restore");
    MessageLoop::runFor (300);
    expectFirstState ("after the timers ran");
    stopAudioThread();

    // This instance is the only one in the process: it alone is in group 3.
    for (int group = 1; group <= 32; ++group)
        EXPECT_EQ (Synchroniser::getNumberOfGroupMembers (group), group == 3 ? 1 : 0) << "group " << group;

    processor.reset();

    for (int group = 1; group <= 32; ++group)
        EXPECT_EQ (Synchroniser::getNumberOfGroupMembers (group), 0) << "group " << group;
}

TEST_F (ConcurrentHost, TransportStartsAndStopsWhileViewsAndHostStatesChangeItsRules)
{
    Watchdog watchdog (240, "the concurrent transport test");

    // Two states apart in every setting the audio path reads: the transport
    // rules, the threshold of "adjust to" and what the measurement does.
    const auto stateWith = [this] (bool on)
    {
        processor->resetWhenPlaybackStarts = on;
        processor->resetOnlyAtStart = on;
        processor->turnPauseOffWhenPlaybackStarts = on;
        processor->pauseWhenPlaybackStops = ! on;
        processor->adjustWhenPlaybackStops = on;
        processor->adjustmentThreshold = on ? -40 : -70;
        processor->integratedMeasurementMethod = on ? 1 : 2;
        processor->freezeLraOnSilence = ! on;
        processor->measureTruePeak = ! on;
        MessageLoop::runFor (100);
        return stateOf (*processor);
    };

    const auto first = stateWith (true);
    const auto second = stateWith (false);

    StartingAndStoppingPlayHead playHead;
    processor->setPlayHead (&playHead);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    auto* dorvikEditor = dynamic_cast<DorvikAudioProcessorEditor*> (editor.get());
    ASSERT_NE (dorvikEditor, nullptr);
    auto& container = dorvikEditor->getContainer();

    startAudio();

    std::atomic<bool> stopHost { false };
    std::atomic<int> hostStates { 0 };
    std::thread host ([&]
    {
        juce::Random random (29);

        while (! stopHost)
        {
            const auto& state = random.nextBool() ? first : second;
            processor->setStateInformation (state.getData(), (int) state.getSize());

            if (random.nextBool())
                stateOf (*processor);

            hostStates.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (3000)));
        }
    });

    // The message thread: the views edit the settings through the
    // container's mirrors, as the user clicks the Sync and Misc tabs, until
    // the transport has started and stopped many times meanwhile.
    const char* const switches[] = { "resetWhenPlaybackStarts", "resetOnlyAtStart", "turnPauseOffWhenPlaybackStarts",
                                     "pauseWhenPlaybackStops", "adjustWhenPlaybackStops", "freezeLraOnSilence",
                                     "measureTruePeak" };
    juce::Random random (2929);
    int edits = 0;

    while (playHead.getNumberOfStarts() < 60 || hostStates.load() < 60 || edits < 300)
    {
        for (const auto* key : switches)
            if (random.nextBool())
                container.getMirrorOfKey (key) = random.nextBool();

        container.getMirrorOfKey ("adjustmentThreshold") = random.nextBool() ? -70 : -30;
        container.getMirrorOfKey ("integratedMeasurementMethod") = random.nextBool() ? 1 : 2;
        ++edits;
        MessageLoop::runFor (2);
    }

    stopHost = true;
    host.join();
    MessageLoop::runFor (100);

    processor->editorBeingDeleted (editor.get());
    editor.reset();
    EXPECT_EQ (nonFiniteBlocks.load(), 0);

    // The host's state holds while the transport goes on starting and
    // stopping, right after the call and after the timers ran.
    onOtherThread ([&] { processor->setStateInformation (first.getData(), (int) first.getSize()); });

    const auto expectFirstState = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        EXPECT_TRUE (processor->resetWhenPlaybackStarts);
        EXPECT_TRUE (processor->resetOnlyAtStart);
        EXPECT_TRUE (processor->turnPauseOffWhenPlaybackStarts);
        EXPECT_FALSE (processor->pauseWhenPlaybackStops);
        EXPECT_TRUE (processor->adjustWhenPlaybackStops);
        EXPECT_EQ (processor->adjustmentThreshold, -40);
        EXPECT_EQ (processor->integratedMeasurementMethod, 1);
        EXPECT_FALSE (processor->freezeLraOnSilence);
        EXPECT_FALSE (processor->measureTruePeak);
    };

    expectFirstState ("right after the restore");
    const int startsBefore = playHead.getNumberOfStarts();

    while (playHead.getNumberOfStarts() < startsBefore + 5)
    {
        processor->timerCallback();
        MessageLoop::runFor (5);
    }

    expectFirstState ("after the timers ran");
    stopAudioThread();
    processor->setPlayHead (nullptr);
}
