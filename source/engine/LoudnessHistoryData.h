#pragma once

#include "HostRun.h"
#include "MappedPages.h"
#include "MemoryUpkeepThread.h"
#include "StoredRecord.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// One record per 100 ms block of the loudness engine, as readers get it.
struct HistoryRecord
{
    static constexpr float emptyValue = StoredRecord::emptyReading;

    double hostTime = 0.0;   // seconds, -1 when the host gave no time signature
    int bar = 1;
    int beat = 1;
    int tick = 0;            // 1/960 of a beat
    double measurementTime = 0.0;
    float momentary = emptyValue;
    float shortTerm = emptyValue;
    float integrated = emptyValue;
    float loudnessRangeStart = emptyValue;
    float loudnessRangeEnd = emptyValue;
    float truePeak = emptyValue;
    float maximumTruePeak = emptyValue;
};

// The course of the measurement since the last reset, for the history graphs
// and the mouse read-out. Records are never thinned; the store grows ahead of
// the writer and is capped at a week, so the audio thread appends into
// reserved space. A record is kept in 16 bytes (StoredRecord): readings to
// 0.01 LU, the measurement time from its place, the host's position from
// runs of records over which it follows from the run's first (HostRun). A
// chunk keeps the runs of its own records, beginning with the one its first
// record belongs to, so that a chunk that leaves the store takes its runs
// with it.
//
// The records live in chunks of an hour that never move once made. A chunk is
// a block of the system's pages (MappedPages): mapping it costs address space
// only, and a page becomes memory when a record in it is first written. The
// process's MemoryUpkeepThread keeps each store ahead of its writer: it
// hangs in the next chunk half an hour before it is needed and writes the
// next two minutes of records, so the audio thread neither allocates nor
// touches a fresh page, and a fresh store holds only those minutes. The
// chunk table is a ring sized for the limit, made once; at the limit the
// oldest chunk leaves the front of the ring and comes back at its end as the
// next chunk to fill. After a reset the chunks the store no longer needs go
// back to the system, as do all of them with the store.
//
// The audio thread never waits for the lock that guards the store: what it
// writes goes into a small queue of its own, which it hands over with a
// try-lock, at once or at its next block (flushPending) when a reader holds
// the lock just then. Nothing is lost and the order is kept.
class LoudnessHistoryData : private MemoryUpkeepThread::Client
{
public:
    using MusicalPosition = ::MusicalPosition;

    static constexpr int recordsPerHour = 36000;
    // The limit drops an hour at a time, so an hour is one chunk and a drop
    // retires exactly the oldest chunk.
    static constexpr int recordsPerChunk = recordsPerHour;
    static constexpr int headroomRecords = 18000;
    // Records written ahead of the writer: two minutes, 77 kB. The capacity
    // thread looks every 20 ms, when two minutes of audio take 0.12 s even
    // at a thousand times real time.
    static constexpr int preparedAheadRecords = 1200;
    static constexpr int maximumRecords = 6048000;
    static constexpr size_t bytesPerRecord = sizeof (StoredRecord);
    // Runs a chunk can keep: one for every nine records. A host whose position
    // jumps more often than that gets its later records' positions from the
    // chunk's last run.
    static constexpr int runsPerChunk = 4096;
    static constexpr int runsPreparedAhead = 128;

    // Who keeps the store ahead of its writer: the process's capacity
    // thread, or the caller with its own calls of ensureCapacity (tests that
    // step the store at chosen moments, or never).
    enum class Upkeep { capacityThread, caller };

    // recordLimit is a week except in tests, which cannot afford a week.
    explicit LoudnessHistoryData (int recordLimit = maximumRecords, Upkeep upkeep = Upkeep::capacityThread);
    ~LoudnessHistoryData() override;

    // Audio thread (or whichever thread feeds the measurement while the
    // audio thread does not run, as in prepareToPlay or offline).
    void appendLoudness (float momentary, float shortTerm, float integrated, float rangeStart, float rangeEnd);
    void setTruePeak (float blockPeakDb, float maximumDb);
    void startTruePeakAtEnd();
    // The record of the engine's block blockNumber (counted since the reset)
    // is the next to get a true peak.
    void startTruePeakAtBlock (int blockNumber);
    void clear();
    // Hands over what the last calls could not; once per audio block. False
    // while a reader still held the lock and something is left.
    bool flushPending();
    void setMeasurementDuration (float seconds) { measurementDuration.store (seconds); }

    // Any thread: the output gain the readers' values follow (the records
    // keep what was measured), as a factor.
    void setGainFactor (float factor) { gainFactor.store (factor); }

    // Any thread: the records go now (unless the lock is taken this instant),
    // so that readers need not wait for the audio thread's own reset.
    void clearNow();

    // Message thread.
    void setPaused (bool shouldBePaused) { paused.store (shouldBePaused); }
    void setHostPosition (const juce::AudioPlayHead::PositionInfo* position) { store.hostPosition = position; }

    int getNumberOfRecords() const;
    HistoryRecord getRecord (int index) const;
    // Records by the engine's block number (counted since the reset), which
    // stays with a record when older ones are dropped at the limit: the
    // blocks held are [first, end).
    struct Blocks
    {
        int64_t first, end;
    };
    Blocks getBlocks() const;
    // False when the block's record was dropped or is not there yet.
    bool getRecordOfBlock (int64_t block, HistoryRecord& record) const;
    HistoryRecord getLastRecord() const;
    HistoryRecord getRecordAtTime (double seconds) const;
    // The same without the host's position, which takes longer to give.
    HistoryRecord getReadingsAtTime (double seconds) const;
    float getMomentaryLoudnessAtTime (double seconds) const;
    float getShortTermLoudnessAtTime (double seconds) const;
    float getIntegratedLoudnessAtTime (double seconds) const;
    float getLoudnessRangeAtTime (double seconds) const;
    float getMaximumTruePeakBetween (double startSeconds, double endSeconds) const;
    MusicalPosition getMusicalPositionAtTime (double seconds) const;
    float getMeasurementDuration() const { return measurementDuration.load(); }
    bool isPaused() const { return paused.load(); }
    // What the readings of the records move by after "adjust to", in dB.
    float getGainOffsetDb() const { return gainOffset(); }

    // For tests and the capacity step (MemoryUpkeepThread, or a test
    // standing in for it); any thread but the audio thread.
    size_t getCapacity() const;
    void ensureCapacity();
    // Memory held for records and the chunk table, written and so resident
    // (at construction: preparedAheadRecords records).
    size_t getReservedBytes() const;
    // Records after the last that are written once, so ready for the writer
    // (right after a capacity step: preparedAheadRecords).
    int getRecordsReadyAhead() const;
    const juce::CriticalSection& getLock() const { return lock; }

    static MusicalPosition musicalPositionOf (const juce::AudioPlayHead::PositionInfo* position);

    // 20·log10(factor), never below -100 dB: the offset that turns a
    // measured value into what the host hears.
    static float gainOffsetDb (float factor);

    // value + offsetDb, except that a value at or below -300 ("no value")
    // stays what it is, whatever the offset.
    static float offsetReading (float value, float offsetDb);

private:
    class ContinuousLoudnessData
    {
    public:
        // A run and the first record of the chunk that belongs to it.
        struct ChunkRun
        {
            HostRun run;
            int firstRecord = 0;
        };

        struct Chunk
        {
            MappedPages pages;
            // Records and runs from the chunk's start that were written once,
            // so that their pages are resident.
            int preparedRecords = 0;
            int preparedRuns = 0;
            int numRuns = 0;

            StoredRecord* records() const { return static_cast<StoredRecord*> (pages.data()); }
            ChunkRun* runs() const
            {
                return reinterpret_cast<ChunkRun*> (static_cast<char*> (pages.data()) + runsOffset);
            }
            bool isEmpty() const { return pages.isEmpty(); }
            // The run the chunk's record inChunk belongs to; null only for a
            // record never written.
            const HostRun* runOf (int inChunk) const;
        };

        static constexpr size_t runsOffset = (size_t) recordsPerChunk * sizeof (StoredRecord);
        static constexpr size_t chunkBytes = runsOffset + (size_t) runsPerChunk * sizeof (ChunkRun);

        // Maps the pages of a chunk; writes none of them.
        static Chunk makeChunk();

        size_t slotOf (int index) const;
        Chunk& chunkOf (int index) { return chunkTable[slotOf (index)]; }
        const Chunk& chunkOf (int index) const { return chunkTable[slotOf (index)]; }
        StoredRecord& storedAt (int index) { return chunkOf (index).records()[index % recordsPerChunk]; }
        const StoredRecord& storedAt (int index) const { return chunkOf (index).records()[index % recordsPerChunk]; }
        // The readings and the measurement time, without the host's position.
        HistoryRecord readingsAt (int index) const;
        HistoryRecord recordAt (int index) const;
        // Audio thread: the offset that gives the record index, written
        // next, the host's position, starting a run where it must.
        int16_t hostTimeOffsetFor (int index, const HostSnapshot& snapshot);
        int getCapacity() const { return numChunks * recordsPerChunk; }
        bool isTableFull() const { return numChunks == (int) chunkTable.size(); }
        Chunk& slotAfterNewest();
        // The oldest hour goes; its chunk comes back as the next one to fill.
        void dropOldestChunk();
        // Audio thread, when the capacity step has not run for half an hour
        // of records.
        void growOnTheAudioThread();
        // Writes the records from the writer's position on, up to count
        // records ahead, where they were never written; with the lock held.
        void prepareAhead (int count);

        // Slots outside the numChunks slots from firstChunk on are empty.
        std::vector<Chunk> chunkTable;
        int firstChunk = 0;
        int numChunks = 0;
        int numRecords = 0;
        int truePeakWriteIndex = 0;
        // Records dropped at the one-week limit since the reset: record i is
        // the engine's block droppedRecords + i.
        int64_t droppedRecords = 0;
        // Set by a reset: the next capacity step gives back the chunks the
        // store no longer needs. Only then: at the limit the oldest chunk
        // comes back as the next to fill and must stay.
        bool clearedSinceLastStep = false;
        const juce::AudioPlayHead::PositionInfo* hostPosition = nullptr;
    };

    // One write of the audio thread, waiting in its queue for the lock.
    struct PendingWrite
    {
        enum Kind { append, truePeak, truePeakAtEnd, truePeakAtBlock, clearAll };

        Kind kind = append;
        // append: the five loudness readings; truePeak: the peak and the maximum.
        float readings[5] = {};
        HostSnapshot host;    // append
        int blockNumber = 0;  // truePeakAtBlock
    };

    // A reader holds the lock for at most milliseconds (a graph's paint of a
    // week); the queue holds 15 s of writes (two per 100 ms block), a
    // thousand times that, in 22 kB an instance. Only when it is full does
    // the audio thread wait for the lock, rather than lose a record.
    static constexpr int pendingCapacity = 300;

    // The upkeep thread's turn: a step only when the writer has moved on
    // by stepEveryRecords or reset the store since the last one, so that
    // the thread takes the lock seldom, and the audio thread's try-lock
    // almost never finds it taken.
    void keepAhead() override;
    static constexpr int stepEveryRecords = 256;
    // Written with the lock held, read by the upkeep thread without it.
    std::atomic<int> recordsWritten { 0 };
    std::atomic<bool> resetSinceLastStep { false };
    int recordsAtLastStep = 0; // the upkeep thread's own

    void write (const PendingWrite& pendingWrite);
    void apply (const PendingWrite& pendingWrite);  // with the lock held
    void applyPending();                             // with the lock held

    float gainOffset() const;
    int indexAtTime (double seconds, int count) const;
    float withGainOffset (float value) const;

    std::atomic<float> measurementDuration { 0.0f };
    std::atomic<float> gainFactor { 1.0f };
    std::atomic<bool> paused { false };
    const int recordLimit;
    const Upkeep upkeep;
    ContinuousLoudnessData store;
    juce::CriticalSection lock;

    // The audio thread's alone.
    std::vector<PendingWrite> pending;
    int numPending = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessHistoryData)
};
