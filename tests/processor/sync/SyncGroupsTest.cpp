// Several instances in one process, their timers driven tick by tick.

#include "processor/DorvikAudioProcessor.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Every instance lives in this fixture so tickAll can step all of them. TearDown destroys them,
// which makes each one leave its group before the next test runs.
class SyncGroups : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    // The returned reference stays valid while more instances are added, because the vector holds
    // unique_ptrs and not the processors themselves.
    DorvikAudioProcessor& addInstance()
    {
        instances.push_back (std::make_unique<DorvikAudioProcessor>());
        auto& p = *instances.back();
        p.prepareToPlay (sampleRate, blockSize);
        return p;
    }

    // One 50 ms tick of every instance, in the order they were created: the
    // processor's timer, then its synchroniser's, with pending gain updates
    // delivered. A change in a later instance reaches earlier ones in the
    // next round, as it would 50 ms later.
    void tickAll (int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
            for (auto& p : instances)
            {
                // This first call delivers parameter changes made since the last round, so that
                // the timer sees them on this tick.
                p->handleUpdateNowIfNeeded();
                p->timerCallback();
                p->getSynchroniser().tick();
                p->handleUpdateNowIfNeeded();
            }
    }

    // Setting the parameter does not join by itself. The group is taken up on the instance's next
    // tick, so one round follows.
    void join (DorvikAudioProcessor& p, int group)
    {
        *p.syncGroupParameter = group;
        tickAll();
    }

    // Feeds a stereo 1 kHz sine in 512-sample blocks; 1 s at 48 kHz is 48000 samples. Each block
    // is copied because processBlock writes into its buffer.
    static void measure (DorvikAudioProcessor& p, double levelDb, double seconds)
    {
        const auto signal = TestSignals::sine (2, { 0, 1 }, 1000.0, levelDb, sampleRate, (int) (seconds * sampleRate));
        juce::MidiBuffer midi;
        TestSignals::feed (signal, 0, signal.getNumSamples(), blockSize, [&] (const auto& block)
        {
            juce::AudioBuffer<float> copy (block);
            p.processBlock (copy, midi);
        });
    }

    static float gain (DorvikAudioProcessor& p) { return p.adjustmentGainParameter->get(); }

    // Two new instances, past their first ticks, both in the group.
    std::pair<DorvikAudioProcessor&, DorvikAudioProcessor&> twoMembersOf (int group)
    {
        auto& a = addInstance();
        auto& b = addInstance();
        // Five rounds get both instances past their first ticks. Then a joins first and seeds the
        // group, and b joins an existing group.
        tickAll (5);
        join (a, group);
        join (b, group);
        return { a, b };
    }

    void TearDown() override { instances.clear(); }

    std::vector<std::unique_ptr<DorvikAudioProcessor>> instances;
};

TEST_F (SyncGroups, ResetPauseTargetAndPowerReachEveryMemberWithinOneTick)
{
    auto [a, b] = twoMembersOf (1);
    EXPECT_EQ (Synchroniser::getNumberOfGroupMembers (1), 2);

    measure (a, -20.0, 1.0);
    measure (b, -20.0, 1.0);
    // The reset is only broadcast here; b applies it during its own tick in the next round.
    a.getSynchroniser().broadcastReset();
    tickAll();
    EXPECT_EQ (b.getMeasurementDuration(), 0.0f);

    *a.pauseParameter = true;
    tickAll();
    EXPECT_TRUE (b.pauseParameter->get());

    *a.adjustmentTargetParameter = -16.0f;
    tickAll();
    EXPECT_FLOAT_EQ (b.adjustmentTargetParameter->get(), -16.0f);
    // b's integratedTarget follows its target parameter only one round later.
    tickAll();
    EXPECT_DOUBLE_EQ (b.integratedTarget, -16.0);

    *b.enableAdjustmentParameter = false;
    // The change starts on b, the later instance, so it reaches a only in the second round.
    tickAll (2);
    EXPECT_FALSE (a.enableAdjustmentParameter->get());
    EXPECT_FALSE (b.enableAdjustmentParameter->get());
}

TEST_F (SyncGroups, ResetParameterOfOneResetsTheOther)
{
    auto [a, b] = twoMembersOf (2);
    measure (a, -20.0, 1.0);
    measure (b, -20.0, 1.0);

    *a.resetParameter = true;
    // The reset parameter set on one member resets the measurement of both within a single round.
    tickAll();
    EXPECT_EQ (a.getMeasurementDuration(), 0.0f);
    EXPECT_EQ (b.getMeasurementDuration(), 0.0f);
}

TEST_F (SyncGroups, AJoiningInstanceAdoptsPauseWithoutResetting)
{
    auto& a = addInstance();
    tickAll (5);
    join (a, 3);
    *a.pauseParameter = true;
    tickAll();

    auto& b = addInstance();
    tickAll (5);
    // b measures 1 s before it joins; afterwards it must be paused and still hold that second,
    // which shows that joining does not reset.
    measure (b, -20.0, 1.0);
    join (b, 3);
    tickAll();

    EXPECT_TRUE (b.pauseParameter->get());
    EXPECT_NEAR (b.getMeasurementDuration(), 1.0f, 1.0e-4f);
}

TEST_F (SyncGroups, AdjustToActsOnEveryMemberAndOneUndoReturnsAll)
{
    auto [a, b] = twoMembersOf (4);
    // After adjusting, both members land on -16: -30 + 14 and -26 + 10. Each gain is therefore
    // taken from the member's own measured loudness.
    measure (a, -30.0, 20.0);
    measure (b, -26.0, 20.0);

    a.getSynchroniser().broadcastAdjustTo (SyncRegistry::now());
    tickAll();
    EXPECT_NEAR (gain (a), 14.0f, 0.1f);
    EXPECT_NEAR (gain (b), 10.0f, 0.1f);

    // The undo is called on b, yet it returns a's gain as well, because the adjustment was one
    // group action. The redo called from a restores both.
    b.getSynchroniser().undo();
    tickAll();
    EXPECT_EQ (gain (a), 0.0f);
    EXPECT_EQ (gain (b), 0.0f);

    a.getSynchroniser().redo();
    tickAll();
    EXPECT_NEAR (gain (a), 14.0f, 0.1f);
    EXPECT_NEAR (gain (b), 10.0f, 0.1f);
}

TEST_F (SyncGroups, UndoThenANewChangeDiscardsRedoEverywhere)
{
    auto [a, b] = twoMembersOf (5);

    for (float g : { 2.0f, 4.0f })
    {
        *a.adjustmentGainParameter = g;
        a.getSynchroniser().recordGainChange (g, SyncRegistry::now());
        tickAll();
    }

    a.getSynchroniser().undo();
    // After the undo, the 4 dB step is redoable from b as well, so the group shares one history.
    tickAll();
    EXPECT_TRUE (b.getSynchroniser().canRedo());

    *b.adjustmentGainParameter = -1.0f;
    // A new change recorded on b discards the redo on both members, while the 2 dB step still
    // leaves something to undo.
    b.getSynchroniser().recordGainChange (-1.0f, SyncRegistry::now());
    tickAll();

    EXPECT_FALSE (a.getSynchroniser().canRedo());
    EXPECT_FALSE (b.getSynchroniser().canRedo());
    EXPECT_TRUE (a.getSynchroniser().canUndo());
}

TEST_F (SyncGroups, AltDragMovesEveryMemberFromItsOwnStart)
{
    auto [a, b] = twoMembersOf (6);
    *b.adjustmentGainParameter = 5.0f;
    b.getSynchroniser().recordGainChange (5.0f, SyncRegistry::now());
    tickAll();
    const float aStart = gain (a);

    auto& dragger = a.getSynchroniser();
    dragger.beginGroupDrag();
    tickAll();
    *a.adjustmentGainParameter = aStart + 3.0f;
    dragger.setGroupDragOffset (3.0);
    tickAll();
    EXPECT_FLOAT_EQ (gain (b), 8.0f);

    dragger.endGroupDrag();
    // Recording a's final gain after the drag must leave b at 8, so the offset is not applied a
    // second time.
    dragger.recordGainChange (gain (a), SyncRegistry::now());
    tickAll();
    EXPECT_FLOAT_EQ (gain (b), 8.0f);

    // Zeroing with Alt + double click on any fader zeroes every member.
    b.getSynchroniser().zeroGroupGain (SyncRegistry::now());
    tickAll();
    EXPECT_EQ (gain (a), 0.0f);
    EXPECT_EQ (gain (b), 0.0f);
}

TEST_F (SyncGroups, TheLastMemberLeavingClearsTheGroup)
{
    {
        auto& a = addInstance();
        tickAll (5);
        join (a, 7);
        *a.pauseParameter = true;
        tickAll();
        // Destroying the instances removes a from group 7, so no member remains to hold the paused
        // state.
        instances.clear(); // the host deletes it: it leaves the group
    }

    EXPECT_EQ (Synchroniser::getNumberOfGroupMembers (7), 0);

    // A new first member seeds the group with its own (unpaused) state.
    auto& b = addInstance();
    tickAll (5);
    join (b, 7);
    tickAll();
    EXPECT_FALSE (b.pauseParameter->get());
    EXPECT_EQ (Synchroniser::getNumberOfGroupMembers (7), 1);

    *b.syncGroupParameter = 0;
    tickAll();
    EXPECT_EQ (Synchroniser::getNumberOfGroupMembers (7), 0);
}

TEST_F (SyncGroups, WithoutAGroupUndoAndRedoUseTheOwnHistory)
{
    auto& a = addInstance();
    auto& b = addInstance();
    tickAll (5);

    // Without a group, each recorded change takes effect at once, with no tick. After three undos
    // the gain is back at 0 and nothing is left to undo, while b's gain never moves.
    for (float g : { 1.0f, 2.0f, 3.0f })
    {
        *a.adjustmentGainParameter = g;
        a.getSynchroniser().recordGainChange (g, SyncRegistry::now());
    }

    a.getSynchroniser().undo();
    EXPECT_EQ (gain (a), 2.0f);
    a.getSynchroniser().undo();
    a.getSynchroniser().undo();
    EXPECT_EQ (gain (a), 0.0f);
    EXPECT_FALSE (a.getSynchroniser().canUndo());
    a.getSynchroniser().redo();
    EXPECT_EQ (gain (a), 1.0f);
    EXPECT_EQ (gain (b), 0.0f);
}

TEST_F (SyncGroups, ANewcomerAdoptsTheGroupsTargetAndPushesNothingBack)
{
    auto& a = addInstance();
    tickAll (5);
    join (a, 8);
    a.integratedTarget = -20.0;
    tickAll (2);
    ASSERT_FLOAT_EQ (SyncRegistry::getInstance().getGroup (8)->targetValue, -20.0f);

    // B's host state holds another target and the group: both are applied
    // at once, as when a project is opened.
    auto& b = addInstance();
    // The saved state carries another target and the group together. setStateInformation applies
    // both at once, as opening a project does.
    auto state = b.createStateXml ({}, true);
    state->setAttribute ("integratedTarget", "-26.0");
    state->setAttribute ("syncGroup", 8);
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*state, chunk);
    b.setStateInformation (chunk.getData(), (int) chunk.getSize());

    // B's own tick joins the group; from then on B writes no target.
    b.handleUpdateNowIfNeeded();
    b.timerCallback();
    ASSERT_EQ (b.getSynchroniser().getGroup(), 8);
    EXPECT_DOUBLE_EQ (b.integratedTarget, -20.0);
    EXPECT_FLOAT_EQ (b.adjustmentTargetParameter->get(), -20.0f);

    // If targetTime is unchanged after three rounds, b never pushed its loaded -26 to the group.
    const auto targetTime = SyncRegistry::getInstance().getGroup (8)->targetTime;
    tickAll (3);
    EXPECT_EQ (SyncRegistry::getInstance().getGroup (8)->targetTime, targetTime) << "B pushed a target to the group";

    for (auto* p : { &a, &b })
    {
        EXPECT_DOUBLE_EQ (p->integratedTarget, -20.0);
        EXPECT_FLOAT_EQ (p->adjustmentTargetParameter->get(), -20.0f);
    }

    // Joining directly, as the processor's tick does, takes the target into
    // the state at once.
    auto& c = addInstance();
    tickAll (5);
    c.integratedTarget = -27.0;
    tickAll();
    // Calling joinGroup directly sets c's target to the group's -20 before any further tick.
    c.getSynchroniser().joinGroup (8);
    EXPECT_DOUBLE_EQ (c.integratedTarget, -20.0);
    EXPECT_FLOAT_EQ (c.adjustmentTargetParameter->get(), -20.0f);
}
