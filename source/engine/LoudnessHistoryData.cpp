/*
 * Keeps a 100 ms loudness history in fixed-size mapped chunks held as a ring in chunkTable, with
 * host positions stored per chunk as runs from which each record's position is rebuilt. The audio
 * thread's appendLoudness, true-peak calls and clear queue a PendingWrite, and write only tries
 * the lock to apply the queue, leaving it for a later call when a reader holds it. Readers take
 * the lock and index the kept records, while times and block numbers count from the last reset
 * through droppedRecords, so dropping old chunks at the limit moves neither. With
 * Upkeep::capacityThread the object registers with MemoryUpkeepThread, and keepAhead and
 * ensureCapacity trim, grow and prepare the store, mapping new chunks outside the lock and giving
 * memory back after a clear.
 */
#include "LoudnessHistoryData.h"

#include "MemoryUpkeepThread.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

//==============================================================================
LoudnessHistoryData::ContinuousLoudnessData::Chunk LoudnessHistoryData::ContinuousLoudnessData::makeChunk()
{
    // A chunk whose mapping fails reports isEmpty; every caller here checks that before counting
    // the chunk.
    return { MappedPages (chunkBytes) };
}

const HostRun* LoudnessHistoryData::ContinuousLoudnessData::Chunk::runOf (int inChunk) const
{
    const auto* first = runs();
    const auto* end = first + numRuns;
    // Runs are appended in record order, so firstRecord is sorted; upper_bound finds the first run
    // starting after inChunk and the one before it covers the record. Example: runs starting at 0
    // and 37 with inChunk 40 give the run at 37; with no run starting at or before inChunk the
    // result is null.
    const auto* after = std::upper_bound (first, end, inChunk,
                                          [] (int record, const ChunkRun& run) { return record < run.firstRecord; });
    return after == first ? nullptr : &(after - 1)->run;
}

size_t LoudnessHistoryData::ContinuousLoudnessData::slotOf (int index) const
{
    // Readers call this for every sample they draw: a wrap by subtraction
    // instead of a division by the table size.
    const auto slot = (size_t) (firstChunk + index / recordsPerChunk);
    return slot < chunkTable.size() ? slot : slot - chunkTable.size();
}

HistoryRecord LoudnessHistoryData::ContinuousLoudnessData::readingsAt (int index) const
{
    const auto& stored = storedAt (index);
    HistoryRecord record;
    // Record i ends at (droppedRecords + i + 1) tenths of a second: the first record after a reset
    // is stamped 0.1 s, and dropping chunks at the limit leaves the times of the kept records
    // unchanged.
    record.measurementTime = (double) (droppedRecords + (int64_t) index + 1) * 0.1;
    record.momentary = StoredRecord::decode (stored.readings[StoredRecord::momentary]);
    record.shortTerm = StoredRecord::decode (stored.readings[StoredRecord::shortTerm]);
    record.integrated = StoredRecord::decode (stored.readings[StoredRecord::integrated]);
    record.loudnessRangeStart = StoredRecord::decode (stored.readings[StoredRecord::rangeStart]);
    record.loudnessRangeEnd = StoredRecord::decode (stored.readings[StoredRecord::rangeEnd]);
    record.truePeak = StoredRecord::decode (stored.readings[StoredRecord::truePeak]);
    record.maximumTruePeak = StoredRecord::decode (stored.readings[StoredRecord::maximumTruePeak]);
    return record;
}

HistoryRecord LoudnessHistoryData::ContinuousLoudnessData::recordAt (int index) const
{
    auto record = readingsAt (index);
    const auto& chunk = chunkOf (index);

    // When no run covers the record, its host fields stay as readingsAt left them.
    if (const auto* run = chunk.runOf (index % recordsPerChunk))
    {
        // The run works from the absolute block number, which does not change when older chunks
        // are dropped, plus the small offset stored with the record.
        const auto position = run->positionAt (droppedRecords + index, storedAt (index).hostTimeOffset);
        record.hostTime = position.hostTime;
        record.bar = position.bar;
        record.beat = position.beat;
        record.tick = position.tick;
    }

    return record;
}

// Called once per appended record, in index order; returns the offset stored with the record and,
// on the way, starts or extends a run in the record's chunk. A newly started run gives offset 0.
int16_t LoudnessHistoryData::ContinuousLoudnessData::hostTimeOffsetFor (int index, const HostSnapshot& snapshot)
{
    auto& chunk = chunkOf (index);
    const int inChunk = index % recordsPerChunk;
    const int64_t block = droppedRecords + index;
    int16_t offset = 0;

    if (inChunk == 0)
    {
        // A chunk begins with the run its first record belongs to: the one
        // before it goes on into it when it can.
        chunk.numRuns = 0;

        if (index > 0)
        {
            const auto& before = chunkOf (index - 1);

            if (const auto* run = before.runOf (recordsPerChunk - 1); run != nullptr && run->offsetOf (block, snapshot, offset))
            {
                chunk.runs()[0] = { *run, 0 };
                chunk.numRuns = 1;
                return offset;
            }
        }
    }
    else if (chunk.numRuns > 0 && chunk.runs()[chunk.numRuns - 1].run.offsetOf (block, snapshot, offset))
    {
        return offset;
    }

    // Neither the previous chunk's run nor this chunk's last run could take the snapshot, so a new
    // run starts at this record while the chunk has room for one.
    if (chunk.numRuns < runsPerChunk)
    {
        chunk.runs()[chunk.numRuns++] = { HostRun (block, snapshot), inChunk };
        return 0;
    }

    // A host that jumped thousands of times this hour: the record's position
    // is the nearest the last run gives.
    return offset;
}

LoudnessHistoryData::ContinuousLoudnessData::Chunk& LoudnessHistoryData::ContinuousLoudnessData::slotAfterNewest()
{
    // With a full table this is the slot firstChunk has just left, which is how dropOldestChunk
    // puts the oldest chunk back as the newest.
    return chunkTable[(size_t) (firstChunk + numChunks) % chunkTable.size()];
}

void LoudnessHistoryData::ContinuousLoudnessData::dropOldestChunk()
{
    // The oldest chunk's memory is reused as the newest instead of being unmapped: the chunk count
    // ends where it started, numRecords falls by one chunk, and droppedRecords rises by one chunk
    // so absolute block numbers and times stay put.
    auto oldest = std::move (chunkTable[(size_t) firstChunk]);
    firstChunk = (firstChunk + 1) % (int) chunkTable.size();
    --numChunks;
    numRecords -= recordsPerChunk;
    droppedRecords += recordsPerChunk;
    // The pending true-peak target moves with the records; one that pointed into the dropped chunk
    // is clamped to the new first record.
    truePeakWriteIndex = juce::jmax (0, truePeakWriteIndex - recordsPerChunk);

    slotAfterNewest() = std::move (oldest);
    ++numChunks;
}

void LoudnessHistoryData::ContinuousLoudnessData::growOnTheAudioThread()
{
    if (isTableFull())
    {
        // As many records as the table holds are past the limit anyway.
        dropOldestChunk();
        return;
    }

    // Rather a mapping here than a lost record; its pages are written as
    // the records come. Without memory the record is lost.
    auto chunk = makeChunk();

    if (! chunk.isEmpty())
    {
        slotAfterNewest() = std::move (chunk);
        ++numChunks;
    }
}

void LoudnessHistoryData::ContinuousLoudnessData::prepareAhead (int count)
{
    // Prepares records from numRecords up to count ahead, within the mapped capacity, chunk by
    // chunk. Example with chunks of 8, numRecords 6 and count 5: end is 11, the first pass
    // prepares slots 6 and 7, the second slots 0 to 2 of the next chunk.
    const int end = juce::jmin (numRecords + count, getCapacity());

    for (int index = numRecords; index < end;)
    {
        auto& chunk = chunkTable[slotOf (index)];
        const int inChunk = index % recordsPerChunk;
        const int chunkEnd = juce::jmin (recordsPerChunk, inChunk + end - index);

        // preparedRecords marks how far a chunk's records have been constructed, so records
        // constructed on an earlier call are skipped.
        for (int i = juce::jmax (inChunk, chunk.preparedRecords); i < chunkEnd; ++i)
            new (chunk.records() + i) StoredRecord();

        chunk.preparedRecords = juce::jmax (chunk.preparedRecords, chunkEnd);

        // Runs too, as many ahead of those the chunk has as a host that jumps
        // now and then starts between two steps.
        const int runsInUse = index == numRecords && inChunk > 0 ? chunk.numRuns : 0;
        const int runsWanted = juce::jmin (runsPerChunk, runsInUse + runsPreparedAhead);

        for (int i = chunk.preparedRuns; i < runsWanted; ++i)
            new (chunk.runs() + i) ChunkRun();

        chunk.preparedRuns = juce::jmax (chunk.preparedRuns, runsWanted);
        index += chunkEnd - inChunk;
    }
}

//==============================================================================
LoudnessHistoryData::LoudnessHistoryData (int limit, Upkeep upkeepBy)
    : recordLimit (limit), upkeep (upkeepBy),
      pending ((size_t) pendingCapacity)
{
    // Chunks for the limit, one being filled past it and one prepared ahead.
    const auto chunksForLimit = ((int64_t) juce::jmax (1, recordLimit) + recordsPerChunk - 1) / recordsPerChunk;
    store.chunkTable.resize ((size_t) chunksForLimit + 2);
    store.chunkTable[0] = ContinuousLoudnessData::makeChunk();
    // Without memory the history starts with no chunk, and the first append tries to grow on the
    // audio thread.
    store.numChunks = store.chunkTable[0].isEmpty() ? 0 : 1;
    store.prepareAhead (preparedAheadRecords);

    // The destructor repeats this test on the same upkeep member, so registration and removal
    // always pair up.
    if (upkeep == Upkeep::capacityThread)
        MemoryUpkeepThread::add (*this);
}

LoudnessHistoryData::~LoudnessHistoryData()
{
    if (upkeep == Upkeep::capacityThread)
        MemoryUpkeepThread::remove (*this);
}

//==============================================================================
float LoudnessHistoryData::gainOffsetDb (float factor)
{
    // Zero, negative and NaN factors give the -100 dB floor; 0.5 gives about -6.02 dB, and 1e-6
    // gives -120, clamped to -100.
    if (! (factor > 0.0f))
        return -100.0f;

    const float decibels = 20.0f * std::log10 (factor);
    return decibels > -100.0f ? decibels : -100.0f;
}

float LoudnessHistoryData::offsetReading (float value, float offsetDb)
{
    // Readings at or below -300 are no-value markers (the engine publishes -400) and stay as they
    // are, so a gain offset cannot lift them into the range of real readings.
    return value > -300.0f ? value + offsetDb : value;
}

LoudnessHistoryData::MusicalPosition LoudnessHistoryData::musicalPositionOf (const juce::AudioPlayHead::PositionInfo* position)
{
    return HostRun::positionOf (HostSnapshot::of (position));
}

void LoudnessHistoryData::appendLoudness (float momentary, float shortTerm, float integrated, float rangeStart, float rangeEnd)
{
    PendingWrite w;
    w.kind = PendingWrite::append;
    // The host position is taken when the loudness is appended, not when the queued write is later
    // applied.
    w.host = HostSnapshot::of (store.hostPosition);
    w.readings[0] = momentary;
    w.readings[1] = shortTerm;
    w.readings[2] = integrated;
    w.readings[3] = rangeStart;
    w.readings[4] = rangeEnd;
    write (w);
}

void LoudnessHistoryData::setTruePeak (float blockPeakDb, float maximumDb)
{
    PendingWrite w;
    w.kind = PendingWrite::truePeak;
    w.readings[0] = blockPeakDb;
    w.readings[1] = maximumDb;
    write (w);
}

void LoudnessHistoryData::startTruePeakAtEnd()
{
    PendingWrite w;
    w.kind = PendingWrite::truePeakAtEnd;
    write (w);
}

void LoudnessHistoryData::startTruePeakAtBlock (int blockNumber)
{
    PendingWrite w;
    w.kind = PendingWrite::truePeakAtBlock;
    w.blockNumber = blockNumber;
    write (w);
}

void LoudnessHistoryData::clear()
{
    // Runs on the audio thread too: the records go, the reserved space stays.
    PendingWrite w;
    w.kind = PendingWrite::clearAll;
    write (w);
}

void LoudnessHistoryData::clearNow()
{
    // Never waits either: when a reader or the audio thread's hand-over holds
    // the lock just now, the records go with the audio thread's own reset.
    const juce::ScopedTryLock sl (lock);

    if (sl.isLocked())
    {
        PendingWrite w;
        w.kind = PendingWrite::clearAll;
        apply (w);
    }
}

void LoudnessHistoryData::write (const PendingWrite& pendingWrite)
{
    if (numPending == pendingCapacity)
    {
        // A reader has held the lock for a minute of writes: wait for it
        // rather than lose a record.
        const juce::ScopedLock sl (lock);
        applyPending();
    }

    pending[(size_t) numPending++] = pendingWrite;
    // Each write tries to apply the whole queue, so writes held back by a reader go in, in order,
    // together with the new one once the lock is free.
    flushPending();
}

bool LoudnessHistoryData::flushPending()
{
    if (numPending == 0)
        return true;

    const juce::ScopedTryLock sl (lock);

    if (sl.isLocked())
        applyPending();

    // True when nothing is left queued, including when the queue was already empty.
    return numPending == 0;
}

void LoudnessHistoryData::applyPending()
{
    for (int i = 0; i < numPending; ++i)
        apply (pending[(size_t) i]);

    numPending = 0;
}

void LoudnessHistoryData::apply (const PendingWrite& w)
{
    switch (w.kind)
    {
        case PendingWrite::append:
        {
            // A full store first grows, or recycles the oldest chunk when the table is full; the
            // second test drops the append when that gave no room.
            if (store.numRecords == store.getCapacity())
                store.growOnTheAudioThread();

            if (store.numRecords == store.getCapacity())
                break;

            auto& record = store.storedAt (store.numRecords);
            record.readings[StoredRecord::momentary] = StoredRecord::encode (w.readings[0]);
            record.readings[StoredRecord::shortTerm] = StoredRecord::encode (w.readings[1]);
            record.readings[StoredRecord::integrated] = StoredRecord::encode (w.readings[2]);
            record.readings[StoredRecord::rangeStart] = StoredRecord::encode (w.readings[3]);
            record.readings[StoredRecord::rangeEnd] = StoredRecord::encode (w.readings[4]);
            // The true-peak readings start empty and are filled by later truePeak writes at
            // truePeakWriteIndex.
            record.readings[StoredRecord::truePeak] = StoredRecord::emptyCode;
            record.readings[StoredRecord::maximumTruePeak] = StoredRecord::emptyCode;
            record.hostTimeOffset = store.hostTimeOffsetFor (store.numRecords, w.host);
            ++store.numRecords;
            recordsWritten.store (store.numRecords, std::memory_order_relaxed);
            break;
        }

        case PendingWrite::truePeak:
            // A peak whose index is not below numRecords is ignored, and the index does not
            // advance.
            if (store.truePeakWriteIndex >= 0 && store.truePeakWriteIndex < store.numRecords)
            {
                auto& record = store.storedAt (store.truePeakWriteIndex);
                record.readings[StoredRecord::truePeak] = StoredRecord::encode (w.readings[0]);
                record.readings[StoredRecord::maximumTruePeak] = StoredRecord::encode (w.readings[1]);
                ++store.truePeakWriteIndex;
            }
            break;

        case PendingWrite::truePeakAtEnd:
            store.truePeakWriteIndex = store.numRecords;
            break;

        case PendingWrite::truePeakAtBlock:
            // Converts an absolute block number to an index among the kept records; a block
            // already dropped maps to the first record. Example: block 1500 with 1200 dropped
            // records writes at index 300.
            store.truePeakWriteIndex = (int) juce::jmax ((int64_t) 0, (int64_t) w.blockNumber - store.droppedRecords);
            break;

        case PendingWrite::clearAll:
            // The chunks stay mapped: clearedSinceLastStep lets ensureCapacity give back the extra
            // ones, and resetSinceLastStep makes the next keepAhead act at once.
            store.clearedSinceLastStep = true;
            recordsWritten.store (0, std::memory_order_relaxed);
            resetSinceLastStep.store (true, std::memory_order_relaxed);
            store.numRecords = 0;
            store.truePeakWriteIndex = 0;
            store.droppedRecords = 0;
            break;
    }
}

//==============================================================================
size_t LoudnessHistoryData::getCapacity() const
{
    const juce::ScopedLock sl (lock);
    return (size_t) store.getCapacity();
}

size_t LoudnessHistoryData::getReservedBytes() const
{
    const juce::ScopedLock sl (lock);
    // Counts the table's slots and, for each mapped chunk, only the records and runs constructed
    // so far rather than the whole mapping.
    size_t bytes = store.chunkTable.size() * sizeof (ContinuousLoudnessData::Chunk);

    for (const auto& chunk : store.chunkTable)
        if (! chunk.isEmpty())
            bytes += (size_t) chunk.preparedRecords * sizeof (StoredRecord)
                   + (size_t) chunk.preparedRuns * sizeof (ContinuousLoudnessData::ChunkRun);

    return bytes;
}

int LoudnessHistoryData::getRecordsReadyAhead() const
{
    const juce::ScopedLock sl (lock);
    int ready = 0;

    // Counts constructed records from numRecords on, moving into the next chunk only when this one
    // is fully prepared, which is the order prepareAhead prepares them in.
    for (int index = store.numRecords; index < store.getCapacity();)
    {
        const int inChunk = index % recordsPerChunk;
        const int prepared = store.chunkOf (index).preparedRecords;

        if (prepared <= inChunk)
            break;

        ready += prepared - inChunk;
        index += prepared - inChunk;

        if (prepared < recordsPerChunk)
            break;
    }

    return ready;
}

void LoudnessHistoryData::keepAhead()
{
    const int written = recordsWritten.load (std::memory_order_relaxed);

    // Acts after a reset or once the written count has moved by stepEveryRecords either way; the
    // count also falls when a chunk is dropped or the history cleared, hence the absolute
    // difference.
    if (! resetSinceLastStep.exchange (false, std::memory_order_relaxed)
        && std::abs (written - recordsAtLastStep) < stepEveryRecords)
        return;

    recordsAtLastStep = written;
    ensureCapacity();
}

void LoudnessHistoryData::ensureCapacity()
{
    // Chunks that leave the table are unmapped after the lock is released.
    std::vector<ContinuousLoudnessData::Chunk> released;
    bool needsChunk = false;
    {
        const juce::ScopedLock sl (lock);

        // At most one chunk is dropped per call, and only when a full chunk exists to drop.
        if (store.numRecords > recordLimit && store.numRecords >= recordsPerChunk)
        {
            store.dropOldestChunk();
            recordsWritten.store (store.numRecords, std::memory_order_relaxed);
        }

        // After a reset, what a long measurement filled goes back to the
        // system, all but the room kept ahead.
        while (store.clearedSinceLastStep && store.numChunks > 1
               && store.getCapacity() - recordsPerChunk >= store.numRecords + headroomRecords)
        {
            // Takes chunks from the newest end, keeping at least one and enough capacity for
            // headroomRecords past the records. Example with chunks of 100, headroom 50, 20
            // records and 5 chunks: chunks go while capacity minus 100 is at least 70, down to one
            // chunk.
            const auto newest = (size_t) (store.firstChunk + store.numChunks - 1) % store.chunkTable.size();
            released.push_back (std::move (store.chunkTable[newest]));
            store.chunkTable[newest] = {};
            --store.numChunks;
        }

        store.clearedSinceLastStep = false;
        // Decided under the lock but mapped without it, so the lock the audio thread tries for is
        // not held while mapping.
        needsChunk = store.getCapacity() < store.numRecords + headroomRecords && ! store.isTableFull();
        store.prepareAhead (preparedAheadRecords);
    }

    if (! needsChunk)
        return;

    // Declared before the lock below, so that a chunk the audio thread made
    // unnecessary meanwhile is unmapped after the lock is released.
    auto chunk = ContinuousLoudnessData::makeChunk();

    const juce::ScopedLock sl (lock);

    // Checked again, since the audio thread may have grown or cleared the store while the lock was
    // free.
    if (! chunk.isEmpty() && store.getCapacity() < store.numRecords + headroomRecords && ! store.isTableFull())
    {
        store.slotAfterNewest() = std::move (chunk);
        ++store.numChunks;
        store.prepareAhead (preparedAheadRecords);
    }
}

//==============================================================================
int LoudnessHistoryData::getNumberOfRecords() const
{
    const juce::ScopedLock sl (lock);
    return store.numRecords;
}

HistoryRecord LoudnessHistoryData::getRecord (int index) const
{
    const juce::ScopedLock sl (lock);

    // Out-of-range indices give a default record.
    if (index < 0 || index >= store.numRecords)
        return {};

    return store.recordAt (index);
}

LoudnessHistoryData::Blocks LoudnessHistoryData::getBlocks() const
{
    const juce::ScopedLock sl (lock);
    // Absolute block numbers of the first kept record and one past the last; they stay valid
    // across drops at the limit.
    return { store.droppedRecords, store.droppedRecords + store.numRecords };
}

bool LoudnessHistoryData::getRecordOfBlock (int64_t block, HistoryRecord& record) const
{
    const juce::ScopedLock sl (lock);
    const auto index = block - store.droppedRecords;

    if (index < 0 || index >= store.numRecords)
        return false;

    record = store.recordAt ((int) index);
    return true;
}

HistoryRecord LoudnessHistoryData::getLastRecord() const
{
    const juce::ScopedLock sl (lock);
    return store.numRecords == 0 ? HistoryRecord() : store.recordAt (store.numRecords - 1);
}

int LoudnessHistoryData::indexAtTime (double seconds, int count) const
{
    // Times count from the reset, also for the records dropped at the limit.
    // Limited before the conversion, which is undefined outside int's range.
    const double block = juce::jlimit (0.0, 1.0e12, std::isnan (seconds) ? 0.0 : seconds * 10.0);
    // Example: 2.35 s gives 23.5, truncated to block 23, the record stamped 2.3 s, index 22 with
    // nothing dropped; times past the end give the last record, times in dropped chunks the first.
    const auto index = (int64_t) block - 1 - store.droppedRecords;
    return (int) juce::jlimit ((int64_t) 0, (int64_t) count - 1, index);
}

HistoryRecord LoudnessHistoryData::getRecordAtTime (double seconds) const
{
    const juce::ScopedLock sl (lock);
    const int count = store.numRecords;

    // Before 0.1 s no record has ended, so an empty record is returned rather than the first one.
    if (count == 0 || seconds < 0.1)
        return {};

    return store.recordAt (indexAtTime (seconds, count));
}

HistoryRecord LoudnessHistoryData::getReadingsAtTime (double seconds) const
{
    const juce::ScopedLock sl (lock);
    const int count = store.numRecords;

    if (count == 0 || seconds < 0.1)
        return {};

    return store.readingsAt (indexAtTime (seconds, count));
}

float LoudnessHistoryData::gainOffset() const
{
    return gainOffsetDb (gainFactor.load());
}

float LoudnessHistoryData::withGainOffset (float value) const
{
    return offsetReading (value, gainOffset());
}

float LoudnessHistoryData::getMomentaryLoudnessAtTime (double seconds) const
{
    return withGainOffset (getReadingsAtTime (seconds).momentary);
}

float LoudnessHistoryData::getShortTermLoudnessAtTime (double seconds) const
{
    return withGainOffset (getReadingsAtTime (seconds).shortTerm);
}

float LoudnessHistoryData::getIntegratedLoudnessAtTime (double seconds) const
{
    return withGainOffset (getReadingsAtTime (seconds).integrated);
}

float LoudnessHistoryData::getLoudnessRangeAtTime (double seconds) const
{
    // -300 stands for no range here; otherwise the range is end minus start of the matching
    // record, with no gain offset applied.
    if (getNumberOfRecords() == 0 || seconds < 0.1)
        return -300.0f;

    const auto record = getReadingsAtTime (seconds);
    return record.loudnessRangeEnd - record.loudnessRangeStart;
}

float LoudnessHistoryData::getMaximumTruePeakBetween (double startSeconds, double endSeconds) const
{
    const juce::ScopedLock sl (lock);
    const int count = store.numRecords;

    // -400 when there are no records or the span ends before the first record.
    if (count == 0 || endSeconds < 0.1)
        return -400.0f;

    const int first = indexAtTime (startSeconds, count);
    const int last = indexAtTime (endSeconds, count);
    // Codes order as the readings do: empty, no value, then the values.
    int16_t peak = StoredRecord::emptyCode;

    // A start later than the end scans only the end record.
    for (int i = juce::jmin (first, last); i <= last; ++i)
        peak = juce::jmax (peak, store.storedAt (i).readings[StoredRecord::truePeak]);

    // Only the largest code is decoded, once, and then offset by the gain.
    return withGainOffset (StoredRecord::decode (peak));
}

LoudnessHistoryData::MusicalPosition LoudnessHistoryData::getMusicalPositionAtTime (double seconds) const
{
    // The lock is taken inside getRecordAtTime; with no matching record the fields are those of a
    // default HistoryRecord.
    const auto record = getRecordAtTime (seconds);
    return { record.hostTime, record.bar, record.beat, record.tick };
}
