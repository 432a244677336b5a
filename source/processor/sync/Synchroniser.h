#pragma once

#include "SyncRegistry.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace juce
{
    class AudioParameterBool;
    class AudioParameterFloat;
}

// Keeps one instance in step with its sync group: it writes time-stamped
// records into the group for what happens here, and every 50 ms follows what
// the other members wrote. It also keeps the instance's own gain history for
// undo and redo, which inside a group move every member to its own gain as of
// the time of the group's cursor entry.
class Synchroniser : private juce::Timer
{
public:
    struct GainHistoryEntry
    {
        juce::int64 time;
        float gain;
    };

    // What the synchroniser reads and sets on its instance, and the actions
    // of the group it has the instance carry out.
    struct Instance
    {
        juce::AudioParameterBool& pause;
        juce::AudioParameterBool& enableAdjustment;
        juce::AudioParameterFloat& adjustmentTarget;
        juce::AudioParameterFloat& adjustmentGain;
        std::function<void()> resetMeasurement;
        std::function<void()> adjustToTarget;
        // The group's target becomes the instance's without being pushed back.
        std::function<void (float target)> adoptTarget;
        // The synchroniser is about to set the gain (see the processor's
        // gainAboutToBeSetByPlugin).
        std::function<void (float gainDb)> gainAboutToBeSet;
    };

    explicit Synchroniser (Instance instance);
    ~Synchroniser() override;

    // From the processor's timer.
    void broadcastReset();
    void broadcastPause (bool paused);
    void broadcastTarget (float target);
    void broadcastAdjustmentEnabled (bool enabled);
    void broadcastAdjustTo (juce::int64 t);
    void joinGroup (int n);
    void leaveGroup();

    // From the GUI.
    void recordGainChange (float gainDb, juce::int64 t);
    void zeroGroupGain (juce::int64 t);
    void undo();
    void redo();
    bool canUndo();
    bool canRedo();
    void beginGroupDrag();
    void setGroupDragOffset (double offsetDb);
    void endGroupDrag();
    static int getNumberOfGroupMembers (int n);

    int getGroup() const { return group; }

    // The first 50 ms ticks after construction are over: from then on a gain
    // that changes is a step of the history, before it the first entry.
    bool isPastFirstTicks() const { return tickCount >= 4; }

    // One 50 ms step, for tests that drive the timer themselves.
    void tick() { timerCallback(); }

private:
    void timerCallback() override;
    void firstTicksDone (SyncGroupState& state);
    void followGroup (SyncGroupState& state);
    void followHistory (SyncGroupState& state);
    void followDrag (SyncGroupState& state);
    void addToGainHistory (float gain, juce::int64 t);
    void addToGainHistoryLocked (float gain, juce::int64 t);
    void alignCursorTo (juce::int64 t);
    void applyCursorGain();
    void setGain (float gainDb, bool withGesture = true);
    float currentGain() const;
    void takeSeenTimesFrom (SyncGroupState& state);
    void leaveRegistryGroup();
    void clearSeenTimes();

    const Instance instance;
    int group = 0;
    int dragGroup = 0;
    bool draggingLocally = false;
    bool dragSeen = false;
    float gainAtDragStart = 0.0f;
    int tickCount = 0;
    juce::int64 lastResetTime, lastPauseTime, lastTargetTime, lastEnableTime;

    mutable juce::CriticalSection lock;
    std::vector<GainHistoryEntry> gainHistory;
    int gainCursor = 0;
    juce::int64 seenCursorTime = 0, seenAdjustToTime = 0, seenZeroTime = 0, seenCutTime = 0;

    JUCE_DECLARE_NON_COPYABLE (Synchroniser)
};
