#pragma once

class LoudnessHistoryData;

// One thread per process that keeps every history store's room ahead of its
// writer: it maps the next chunk and writes the records the audio thread will
// fill next, so that the audio thread appends into memory that is resident.
// A timer on the message thread did this before, and fell behind whenever the
// audio ran faster than the message loop (an offline bounce, a host without a
// message loop, a busy GUI): the audio thread then built an hour of records
// itself and stalled its block for milliseconds.
//
// The thread runs while at least one store exists, so a plug-in binary that
// the host unloads has none left running. Stores add and remove themselves
// (any thread but the audio thread); remove returns only when the thread no
// longer touches the store.
class HistoryCapacityThread
{
public:
    static void add (LoudnessHistoryData& store);
    static void remove (LoudnessHistoryData& store);

    // How often each store is looked at; an hour of records at 1000 times
    // real time is 3.6 s, so this keeps far ahead of any host.
    static constexpr int periodMs = 20;
};
