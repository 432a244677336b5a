#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One of the 32 sync groups: time-stamped records that every member polls.
// Times are milliseconds since the epoch; 0 means "never".
class SyncGroupState
{
public:
    struct GroupHistoryEntry
    {
        juce::int64 time;
        bool adjustToMark;
        bool zeroMark;
    };

    SyncGroupState();

    // Back to the state of a group nobody has joined.
    void clear();

    // Appends an entry after the cursor (discarding redo entries first);
    // returns t. Call with the lock held.
    juce::int64 addToHistory (juce::int64 t, bool adjustToMark, bool zeroMark);

    // Positions in the history; end() means "none".
    int end() const { return (int) history.size(); }
    juce::int64 timeAt (int position) const;
    juce::int64 getCursorTime() const { return timeAt (cursor); }
    juce::int64 getAdjustToMarkTime() const { return timeAt (adjustToMark); }
    juce::int64 getZeroMarkTime() const { return timeAt (zeroMark); }
    void recomputeMarks();

    int memberCount = 0;
    juce::int64 resetTime = 0;
    juce::int64 pauseTime = 0;
    bool pauseValue = false;
    juce::int64 targetTime = 0;
    float targetValue = 0.0f;
    juce::CriticalSection lock;
    std::vector<GroupHistoryEntry> history;
    int cursor = 0;
    int adjustToMark = 0;
    int zeroMark = 0;
    juce::int64 cutTime = 0;
    juce::int64 enableTime = 0;
    bool enableValue = true;
    bool dragActive = false;
    double dragOffset = 0.0;

private:
    void reserveAhead();
};
