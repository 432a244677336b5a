/*
 * Ties one instance to a sync group by polling the shared registry on a 50 ms timer rather than by
 * calls between instances. Reset, pause, target and enable travel as values stamped with
 * SyncRegistry::now(), and a member applies one only when its stamp is later than the last it sent
 * or took. Gain undo is split: each member keeps its own time-stamped gains, the group keeps only
 * times and a shared cursor, so an undo in any member moves each member to its own gain of that
 * time. The seen times hold the group's cursor, marks and cut as this member last knew them.
 */
#include "Synchroniser.h"

#include "../host/ParameterGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    constexpr size_t initialGainHistoryCapacity = 200;
}

Synchroniser::Synchroniser (Instance owner)
    : instance (std::move (owner))
{
    // Every stamp starts at construction, so followGroup treats only group values stamped later
    // than that as changes.
    const auto now = SyncRegistry::now();
    lastResetTime = lastPauseTime = lastTargetTime = lastEnableTime = now;
    gainHistory.reserve (initialGainHistoryCapacity);
    // The history starts with one entry of gain 0; on the fourth tick it takes the gain a restored
    // state has set.
    gainHistory.push_back ({ now, 0.0f });
    // The timer runs for the first four ticks even without a group; timerCallback stops it if no
    // group has been joined by then.
    startTimer (50);
}

Synchroniser::~Synchroniser()
{
    stopTimer();
}

int Synchroniser::getNumberOfGroupMembers (int n)
{
    return SyncRegistry::getInstance().getNumberOfGroupMembers (n);
}

float Synchroniser::currentGain() const
{
    return instance.adjustmentGain.get();
}

void Synchroniser::setGain (float gainDb, bool withGesture)
{
    auto* parameter = &instance.adjustmentGain;
    instance.gainAboutToBeSet (gainDb);

    // Without a gesture the value is set directly; followDrag relies on this while a gesture it
    // began is still open.
    if (withGesture)
        setParameterInGesture (parameter, gainDb);
    else
        *parameter = gainDb;
}

//==============================================================================
void Synchroniser::broadcastReset()
{
    instance.resetMeasurement();
    lastResetTime = SyncRegistry::now();

    // Group 0, meaning none, has no state: outside a group only the own stamp moves.
    if (auto* state = SyncRegistry::getInstance().getGroup (group))
        state->resetTime = lastResetTime;
}

void Synchroniser::broadcastPause (bool paused)
{
    lastPauseTime = SyncRegistry::now();

    if (auto* state = SyncRegistry::getInstance().getGroup (group))
    {
        state->pauseTime = lastPauseTime;
        state->pauseValue = paused;
    }
}

void Synchroniser::broadcastTarget (float target)
{
    lastTargetTime = SyncRegistry::now();

    if (auto* state = SyncRegistry::getInstance().getGroup (group))
    {
        state->targetTime = lastTargetTime;
        state->targetValue = target;
    }
}

void Synchroniser::broadcastAdjustmentEnabled (bool enabled)
{
    lastEnableTime = SyncRegistry::now();

    if (auto* state = SyncRegistry::getInstance().getGroup (group))
    {
        state->enableTime = lastEnableTime;
        state->enableValue = enabled;
    }
}

void Synchroniser::broadcastAdjustTo (juce::int64 t)
{
    // An "adjust to" that leaves the gain adds no step here, so it keeps the
    // redo steps; the group still hears it, as its members may change.
    const float before = currentGain();
    instance.adjustToTarget();

    // The own step is recorded under the same time t that the group history receives below.
    if (currentGain() != before)
        addToGainHistory (currentGain(), t);

    if (auto* state = SyncRegistry::getInstance().getGroup (group))
    {
        const juce::ScopedLock sl (state->lock);
        // Setting the seen times from the new entry keeps this member's own poll from applying the
        // same adjust-to a second time.
        seenCursorTime = seenAdjustToTime = state->addToHistory (t, true, false);
        seenZeroTime = state->getZeroMarkTime();
        seenCutTime = state->cutTime;
    }
}

//==============================================================================
void Synchroniser::joinGroup (int n)
{
    auto& registry = SyncRegistry::getInstance();
    auto* state = registry.getGroup (n);

    // Joining the group already joined, or an invalid number, changes nothing.
    if (state == nullptr || n == group)
        return;

    leaveRegistryGroup();
    group = n;
    ++state->memberCount;

    if (state->memberCount == 1)
    {
        // The first member brings its own state into the group.
        state->pauseValue = instance.pause.get();
        state->pauseTime = lastPauseTime;
        state->targetValue = instance.adjustmentTarget.get();
        state->targetTime = lastTargetTime;
        state->enableValue = instance.enableAdjustment.get();
        state->enableTime = lastEnableTime;

        // The own lock is always taken before the group's, the same order as in undo, redo and
        // firstTicksDone.
        const juce::ScopedLock own (lock);
        const juce::ScopedLock shared (state->lock);

        // The group history receives only the times of the own gain entries, in order, and none of
        // them carries a mark.
        for (const auto& entry : gainHistory)
            state->addToHistory (entry.time, false, false);

        // The group cursor goes to the first entry not earlier than the own cursor's time: own
        // times 100, 200, 300 with the cursor on 200 give group cursor 1.
        const auto cursorTime = gainHistory[(size_t) gainCursor].time;
        state->cursor = 0;

        while (state->cursor < state->end() - 1 && state->timeAt (state->cursor) < cursorTime)
            ++state->cursor;

        // As no copied entry is marked, both marks end up at end(), meaning none.
        state->recomputeMarks();
    }
    else
    {
        // Later members take the group's state over (with fresh stamps).
        broadcastPause (state->pauseValue);
        // broadcastPause above stamps the group value with this member's time, so followGroup will
        // not apply it again.
        setParameterInGesture (&instance.pause, state->pauseValue);
        // The target goes into the state as well, so that the instance's
        // own target is not pushed back to the group afterwards.
        broadcastTarget (state->targetValue);
        instance.adoptTarget (state->targetValue);
        broadcastAdjustmentEnabled (state->enableValue);
        setParameterInGesture (&instance.enableAdjustment, state->enableValue);

        // A time of 0 means the group has no history yet.
        const auto t = state->getCursorTime();

        if (t != 0)
        {
            const juce::ScopedLock own (lock);

            // If every own entry is at or after the group cursor's time, the own history is
            // dropped; otherwise the own cursor steps back to the last entry before it. The
            // present gain is then recorded at that time, so the group cursor maps to this
            // member's gain as it is now.
            if (gainHistory.front().time >= t)
            {
                gainHistory.clear();
                gainCursor = 0;
            }
            else
            {
                while (gainCursor > 0 && gainHistory[(size_t) gainCursor].time >= t)
                    --gainCursor;
            }

            addToGainHistoryLocked (currentGain(), t);
        }
    }

    // Joining never resets.
    lastResetTime = state->resetTime;
    takeSeenTimesFrom (*state);
    // The timer is started again, as leaveGroup or a groupless first tick may have stopped it.
    startTimer (50);
}

void Synchroniser::leaveGroup()
{
    stopTimer();
    leaveRegistryGroup();
    group = 0;
    clearSeenTimes();
}

void Synchroniser::leaveRegistryGroup()
{
    // The last member leaving returns the group to its cleared state.
    if (auto* state = SyncRegistry::getInstance().getGroup (group))
    {
        // The count is kept from going below 0; at 0 the group is cleared, so the next first
        // member brings its own state.
        if (--state->memberCount <= 0)
        {
            state->memberCount = 0;
            state->clear();
        }
    }
}

void Synchroniser::takeSeenTimesFrom (SyncGroupState& state)
{
    seenCursorTime = state.getCursorTime();
    seenAdjustToTime = state.getAdjustToMarkTime();
    seenZeroTime = state.getZeroMarkTime();
    seenCutTime = state.cutTime;
}

void Synchroniser::clearSeenTimes()
{
    seenCursorTime = seenAdjustToTime = seenZeroTime = seenCutTime = 0;
}

//==============================================================================
void Synchroniser::addToGainHistory (float gain, juce::int64 t)
{
    const juce::ScopedLock sl (lock);
    addToGainHistoryLocked (gain, t);
}

void Synchroniser::addToGainHistoryLocked (float gain, juce::int64 t)
{
    // A new gain discards the redo entries after the cursor; a gain with the cursor entry's time
    // is not recorded, so no two steps share a time.
    if (! gainHistory.empty() && gainCursor < (int) gainHistory.size() - 1)
        gainHistory.resize ((size_t) gainCursor + 1);

    if (! gainHistory.empty() && gainHistory[(size_t) gainCursor].time == t)
        return;

    // With 161 of 200 slots filled, the next gain first reserves 400.
    if ((double) gainHistory.size() > 0.8 * (double) gainHistory.capacity())
        gainHistory.reserve (gainHistory.capacity() * 2);

    gainHistory.push_back ({ t, gain });
    gainCursor = (int) gainHistory.size() - 1;
}

void Synchroniser::recordGainChange (float gainDb, juce::int64 t)
{
    addToGainHistory (gainDb, t);

    if (auto* state = SyncRegistry::getInstance().getGroup (group))
    {
        const juce::ScopedLock sl (state->lock);
        state->addToHistory (t, false, false);
        // Taking the cut time now keeps this member's next poll from cutting its own history again
        // at the cut it caused; the unchanged seen cursor makes that poll find its own entry at t
        // and move nothing.
        seenCutTime = state->cutTime;
    }
}

void Synchroniser::zeroGroupGain (juce::int64 t)
{
    setGain (0.0f);
    addToGainHistory (0.0f, t);

    if (auto* state = SyncRegistry::getInstance().getGroup (group))
    {
        const juce::ScopedLock sl (state->lock);
        seenCursorTime = seenZeroTime = state->addToHistory (t, false, true);
        seenAdjustToTime = state->getAdjustToMarkTime();
        seenCutTime = state->cutTime;
    }
}

//==============================================================================
void Synchroniser::timerCallback()
{
    auto* state = SyncRegistry::getInstance().getGroup (group);

    // The first four ticks, about 200 ms, only wait for the state that may be applied after
    // construction.
    if (tickCount < 4)
    {
        if (++tickCount < 4)
            return;

        // A state applied after construction is the first history value.
        {
            const juce::ScopedLock sl (lock);
            if (! gainHistory.empty())
                gainHistory[(size_t) gainCursor].gain = currentGain();
        }

        // Without a group the timer stops until joinGroup starts it again.
        if (state == nullptr)
        {
            stopTimer();
            return;
        }

        firstTicksDone (*state);
        return;
    }

    if (state != nullptr)
        followGroup (*state);
}

void Synchroniser::firstTicksDone (SyncGroupState& state)
{
    const juce::ScopedLock own (lock);

    // Reached only when a group was joined during the first ticks; a sole member adds its cursor
    // time to the group history.
    if (state.memberCount == 1)
    {
        const juce::ScopedLock shared (state.lock);
        state.addToHistory (gainHistory[(size_t) gainCursor].time, false, false);
    }
    else if (gainHistory.size() == 1 && gainCursor == 0)
    {
        const auto t = state.getCursorTime();

        if (t != 0 && t < gainHistory.front().time)
            gainHistory.front().time = t;
    }

    takeSeenTimesFrom (state);
}

void Synchroniser::followGroup (SyncGroupState& state)
{
    // Stamps come from SyncRegistry::now(), which never repeats, so a value this member broadcast
    // itself carries its own last-time and is not applied again.
    if (state.resetTime > lastResetTime)
    {
        lastResetTime = state.resetTime;
        instance.resetMeasurement();
    }

    if (state.pauseTime > lastPauseTime)
    {
        lastPauseTime = state.pauseTime;
        setParameterInGesture (&instance.pause, state.pauseValue);
    }

    if (state.targetTime > lastTargetTime)
    {
        lastTargetTime = state.targetTime;
        instance.adoptTarget (state.targetValue);
    }

    if (state.enableTime > lastEnableTime)
    {
        lastEnableTime = state.enableTime;
        setParameterInGesture (&instance.enableAdjustment, state.enableValue);
    }

    followHistory (state);
    followDrag (state);
}

void Synchroniser::followHistory (SyncGroupState& state)
{
    const auto groupCursorTime = state.getCursorTime();

    // Nothing has moved in the group's history since the last poll.
    if (groupCursorTime == seenCursorTime)
        return;

    {
        const juce::ScopedLock own (lock);

        if (! gainHistory.empty() && gainCursor >= 0 && gainCursor < (int) gainHistory.size())
        {
            const auto cut = state.cutTime;

            // Another member discarded redo steps: so do we.
            if (cut != seenCutTime && cut != 0)
            {
                // Own entries later than the cut are dropped; if even the first is later, it is
                // kept and moved back to the cut. Own times 100, 250, 400 with a cut at 300 keep
                // 100 and 250.
                if (gainHistory.front().time > cut)
                {
                    gainHistory.front().time = cut;
                    gainCursor = 0;
                }
                else
                {
                    gainCursor = (int) gainHistory.size() - 1;
                    while (gainCursor > 0 && gainHistory[(size_t) gainCursor].time > cut)
                        --gainCursor;
                }

                gainHistory.resize ((size_t) gainCursor + 1);
                seenCutTime = cut;
            }

            if (gainHistory.back().time >= groupCursorTime)
            {
                // Undo or redo in another member: go to our own gain of then.
                const int previousCursor = gainCursor;
                alignCursorTo (groupCursorTime);

                // When the own cursor stays on the same entry, the gain is not set again.
                if (gainCursor != previousCursor)
                    applyCursorGain();
            }
            else
            {
                // The group has moved past all own steps: a new step in another member. Only a
                // newer adjust-to or zero mark acts here, the later of the two deciding; a plain
                // gain change elsewhere leaves both marks as seen and changes nothing.
                const auto adjustTime = state.getAdjustToMarkTime();
                const auto zeroTime = state.getZeroMarkTime();

                if (adjustTime >= zeroTime)
                {
                    if (adjustTime > seenAdjustToTime && adjustTime != 0)
                    {
                        instance.adjustToTarget();
                        addToGainHistoryLocked (currentGain(), adjustTime);
                    }
                }
                else if (zeroTime > seenZeroTime && zeroTime != 0)
                {
                    // A gesture is opened only when no group drag has already opened one.
                    setGain (0.0f, ! dragSeen);
                    addToGainHistoryLocked (0.0f, zeroTime);
                }
            }
        }
    }

    takeSeenTimesFrom (state);
}

void Synchroniser::followDrag (SyncGroupState& state)
{
    const bool active = state.dragActive;

    if (active != dragSeen)
    {
        // The dragging member itself leaves dragSeen as it is, so no gesture is opened here.
        if (draggingLocally)
            return;

        auto* parameter = &instance.adjustmentGain;

        // A drag's start remembers the gain and opens a gesture; its end records the gain reached
        // at the group cursor's time, if it changed, and closes the gesture.
        if (active)
        {
            gainAtDragStart = currentGain();
            parameter->beginChangeGesture();
        }
        else
        {
            if (currentGain() != gainAtDragStart)
                addToGainHistory (currentGain(), state.getCursorTime());
            parameter->endChangeGesture();
        }

        dragSeen = active;
    }

    // Each tick sets the gain to its start value plus the shared offset: -3 dB at the start and an
    // offset of +2.5 give -0.5 dB.
    if (active && ! draggingLocally)
        setGain ((float) ((double) gainAtDragStart + state.dragOffset), false);
}

//==============================================================================
void Synchroniser::alignCursorTo (juce::int64 t)
{
    // The last own entry not later than t; the first one if all are later.
    if (gainHistory[(size_t) gainCursor].time < t)
        gainCursor = (int) gainHistory.size() - 1;

    // The history must not be empty. Own times 100, 200, 300, cursor 0 and t 250: the cursor jumps
    // to 2, then steps back to 1.
    while (gainCursor > 0 && gainHistory[(size_t) gainCursor].time > t)
        --gainCursor;
}

void Synchroniser::applyCursorGain()
{
    setGain (gainHistory[(size_t) gainCursor].gain);
}

void Synchroniser::undo()
{
    const juce::ScopedLock own (lock);

    if (gainHistory.empty())
        return;

    if (auto* state = SyncRegistry::getInstance().getGroup (group))
    {
        // A group cursor at 0 or at end() leaves the group history alone; the own cursor is still
        // aligned to its time.
        if (state->cursor > 0 && state->cursor < state->end())
        {
            const juce::ScopedLock shared (state->lock);
            --state->cursor;
            state->recomputeMarks();

            // A cut later than the new cursor is set to 0, which followHistory ignores.
            if (state->cutTime > state->getCursorTime())
                state->cutTime = 0;
        }

        const auto t = state->getCursorTime();
        alignCursorTo (t);

        // The gain is applied only when an own entry is at or before t; if all are later, the gain
        // stays.
        if (gainHistory[(size_t) gainCursor].time <= t)
            applyCursorGain();

        // Taking the new group times as seen keeps this member's own poll from following its own
        // undo.
        seenCursorTime = state->getCursorTime();
        seenAdjustToTime = state->getAdjustToMarkTime();
        seenZeroTime = state->getZeroMarkTime();
        return;
    }

    if (gainCursor > 0)
    {
        --gainCursor;
        applyCursorGain();
    }
}

void Synchroniser::redo()
{
    const juce::ScopedLock own (lock);

    if (gainHistory.empty())
        return;

    if (auto* state = SyncRegistry::getInstance().getGroup (group))
    {
        // No redo without an entry after the group cursor.
        if (state->cursor >= state->end() - 1)
            return;

        {
            const juce::ScopedLock shared (state->lock);
            ++state->cursor;
            const auto& entry = state->history[(size_t) state->cursor];

            // Stepping onto a marked entry moves that mark forward with the cursor.
            if (entry.adjustToMark)
                state->adjustToMark = state->cursor;
            if (entry.zeroMark)
                state->zeroMark = state->cursor;
        }

        const auto t = state->getCursorTime();

        if (gainCursor < (int) gainHistory.size() - 1)
            ++gainCursor;

        alignCursorTo (t);

        if (gainHistory[(size_t) gainCursor].time <= t)
            applyCursorGain();

        seenCursorTime = state->getCursorTime();
        seenAdjustToTime = state->getAdjustToMarkTime();
        seenZeroTime = state->getZeroMarkTime();
        return;
    }

    // Without a group, redo needs at least two own entries.
    if (gainHistory.size() < 2)
        return;

    if (gainCursor < (int) gainHistory.size() - 1)
        ++gainCursor;

    applyCursorGain();
}

bool Synchroniser::canUndo()
{
    if (auto* state = SyncRegistry::getInstance().getGroup (group))
        return state->cursor > 0 && state->cursor < state->end();

    const juce::ScopedLock sl (lock);
    return gainCursor > 0;
}

bool Synchroniser::canRedo()
{
    if (auto* state = SyncRegistry::getInstance().getGroup (group))
        return state->cursor < state->end() - 1;

    const juce::ScopedLock sl (lock);
    return gainCursor < (int) gainHistory.size() - 1;
}

//==============================================================================
void Synchroniser::beginGroupDrag()
{
    draggingLocally = true;
    // The drag's group is kept so that endGroupDrag clears the flag in the group where the drag
    // began, even if the group has changed since.
    dragGroup = group;

    if (auto* state = SyncRegistry::getInstance().getGroup (dragGroup))
    {
        // The offset is reset before the flag is raised, as other members apply the offset on the
        // same tick in which they see the drag start.
        state->dragOffset = 0.0;
        state->dragActive = true;
    }
}

void Synchroniser::setGroupDragOffset (double offsetDb)
{
    if (auto* state = SyncRegistry::getInstance().getGroup (dragGroup))
        state->dragOffset = offsetDb;
}

void Synchroniser::endGroupDrag()
{
    if (auto* state = SyncRegistry::getInstance().getGroup (dragGroup))
        state->dragActive = false;

    draggingLocally = false;
}
