/*
 * Keeps one sync group's shared undo history: time-stamped entries, a cursor on the current one,
 * and the positions of the latest adjust-to and zero marks, where end() means none. addToHistory
 * cuts the redo entries, records when it cut and keeps the marks' meaning; recomputeMarks finds
 * the marks again after the cursor has moved.
 */
#include "SyncGroupState.h"

namespace
{
    constexpr size_t initialHistoryCapacity = 200;
}

SyncGroupState::SyncGroupState()
{
    history.reserve (initialHistoryCapacity);
}

void SyncGroupState::clear()
{
    const juce::ScopedLock sl (lock);
    resetTime = pauseTime = targetTime = enableTime = cutTime = 0;
    pauseValue = false;
    targetValue = 0.0f;
    enableValue = false;
    history.clear();
    cursor = adjustToMark = zeroMark = 0;
    dragActive = false;
    dragOffset = 0.0;
}

juce::int64 SyncGroupState::timeAt (int position) const
{
    // Any position outside the history, end() included, reads as 0, "never".
    return position >= 0 && position < end() ? history[(size_t) position].time : 0;
}

void SyncGroupState::recomputeMarks()
{
    // The latest marked entry at or before the cursor, or none.
    const auto latest = [this] (bool GroupHistoryEntry::*mark)
    {
        // The search starts at the cursor but never past the last entry; an empty history yields
        // end().
        for (int i = juce::jmin (cursor, end() - 1); i >= 0; --i)
            if (history[(size_t) i].*mark)
                return i;

        return end();
    };

    adjustToMark = latest (&GroupHistoryEntry::adjustToMark);
    zeroMark = latest (&GroupHistoryEntry::zeroMark);
}

void SyncGroupState::reserveAhead()
{
    // With 161 of 200 slots filled, the next entry first reserves 400.
    if ((double) history.size() > 0.8 * (double) history.capacity())
        history.reserve (history.capacity() * 2);
}

juce::int64 SyncGroupState::addToHistory (juce::int64 t, bool withAdjustToMark, bool withZeroMark)
{
    // Redo entries exist: a new entry discards them.
    if (cursor < end() - 1)
    {
        const bool markMustMove = (adjustToMark > cursor && adjustToMark < end()) || (zeroMark > cursor && zeroMark < end());
        const bool adjustAtEnd = adjustToMark == end(), zeroAtEnd = zeroMark == end();

        if (markMustMove)
            recomputeMarks();

        // Members compare cutTime with the cut they last saw and drop their own steps after it.
        cutTime = history[(size_t) cursor].time;
        history.resize ((size_t) cursor + 1);

        // Marks among the discarded entries, and marks that meant none, become the new end().
        if (adjustAtEnd || adjustToMark > cursor)
            adjustToMark = end();
        if (zeroAtEnd || zeroMark > cursor)
            zeroMark = end();
    }

    // A time equal to the cursor's adds nothing.
    if (cursor < end() && history[(size_t) cursor].time == t)
        return t;

    const int oldEnd = end();
    reserveAhead();
    history.push_back ({ t, withAdjustToMark, withZeroMark });
    cursor = end() - 1;

    if (withAdjustToMark)
        adjustToMark = cursor;
    else if (adjustToMark == oldEnd)
        adjustToMark = end();

    if (withZeroMark)
        zeroMark = cursor;
    else if (zeroMark == oldEnd)
        zeroMark = end();

    return t;
}
