#include "LoudnessHistoryData.h"

#include "MemoryUpkeepThread.h"

#include <cmath>
#include <cstdlib>
#include <new>

//==============================================================================
LoudnessHistoryData::ContinuousLoudnessData::Chunk LoudnessHistoryData::ContinuousLoudnessData::makeChunk()
{
    return { MappedPages ((size_t) recordsPerChunk * sizeof (HistoryRecord)), 0 };
}

size_t LoudnessHistoryData::ContinuousLoudnessData::slotOf (int index) const
{
    // Readers call this for every sample they draw: a wrap by subtraction
    // instead of a division by the table size.
    const auto slot = (size_t) (firstChunk + index / recordsPerChunk);
    return slot < chunkTable.size() ? slot : slot - chunkTable.size();
}

HistoryRecord& LoudnessHistoryData::ContinuousLoudnessData::recordAt (int index)
{
    return chunkTable[slotOf (index)].records()[index % recordsPerChunk];
}

const HistoryRecord& LoudnessHistoryData::ContinuousLoudnessData::recordAt (int index) const
{
    return chunkTable[slotOf (index)].records()[index % recordsPerChunk];
}

LoudnessHistoryData::ContinuousLoudnessData::Chunk& LoudnessHistoryData::ContinuousLoudnessData::slotAfterNewest()
{
    return chunkTable[(size_t) (firstChunk + numChunks) % chunkTable.size()];
}

void LoudnessHistoryData::ContinuousLoudnessData::dropOldestChunk()
{
    auto oldest = std::move (chunkTable[(size_t) firstChunk]);
    firstChunk = (firstChunk + 1) % (int) chunkTable.size();
    --numChunks;
    numRecords -= recordsPerChunk;
    droppedRecords += recordsPerChunk;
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
    const int end = juce::jmin (numRecords + count, getCapacity());

    for (int index = numRecords; index < end;)
    {
        auto& chunk = chunkTable[slotOf (index)];
        const int inChunk = index % recordsPerChunk;
        const int chunkEnd = juce::jmin (recordsPerChunk, inChunk + end - index);

        for (int i = juce::jmax (inChunk, chunk.preparedRecords); i < chunkEnd; ++i)
            new (chunk.records() + i) HistoryRecord();

        chunk.preparedRecords = juce::jmax (chunk.preparedRecords, chunkEnd);
        index += chunkEnd - inChunk;
    }
}

//==============================================================================
LoudnessHistoryData::LoudnessHistoryData (const std::atomic<float>* gainFactorSource, const int* timeCaptionModeSource,
                                          const bool* measureTruePeakSource, int limit, Upkeep upkeepBy)
    : gainFactor (gainFactorSource), timeCaptionMode (timeCaptionModeSource), recordLimit (limit), upkeep (upkeepBy),
      pending ((size_t) pendingCapacity)
{
    store.measureTruePeak = measureTruePeakSource;

    // Chunks for the limit, one being filled past it and one prepared ahead.
    const auto chunksForLimit = ((int64_t) juce::jmax (1, recordLimit) + recordsPerChunk - 1) / recordsPerChunk;
    store.chunkTable.resize ((size_t) chunksForLimit + 2);
    store.chunkTable[0] = ContinuousLoudnessData::makeChunk();
    store.numChunks = store.chunkTable[0].isEmpty() ? 0 : 1;
    store.prepareAhead (preparedAheadRecords);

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
    if (! (factor > 0.0f))
        return -100.0f;

    const float decibels = 20.0f * std::log10 (factor);
    return decibels > -100.0f ? decibels : -100.0f;
}

float LoudnessHistoryData::offsetReading (float value, float offsetDb)
{
    return value > -300.0f ? value + offsetDb : value;
}

LoudnessHistoryData::MusicalPosition LoudnessHistoryData::musicalPositionOf (const juce::AudioPlayHead::PositionInfo* position)
{
    if (position != nullptr)
    {
        const auto signature = position->getTimeSignature();

        if (signature.hasValue() && signature->numerator != 0 && signature->denominator != 0)
        {
            const double p = position->getPpqPosition().orFallback (0.0);
            const int quartersPerBar = signature->numerator * 4 / signature->denominator;

            // A position a host got wrong must not make the conversions below undefined.
            if (quartersPerBar > 0 && std::abs (p) < 1.0e12)
            {
                const double inBar = std::fmod (p, (double) quartersPerBar) / quartersPerBar * signature->numerator;
                return { position->getTimeInSeconds().orFallback (0.0),
                         (int) ((juce::int64) p / quartersPerBar) + 1,
                         (int) inBar + 1,
                         (int) (std::fmod (inBar, 1.0) * 960.0 + 0.5) };
            }
        }
    }

    return { -1.0, 1, 1, 0 };
}

void LoudnessHistoryData::appendLoudness (float momentary, float shortTerm, float integrated, float rangeStart, float rangeEnd)
{
    const auto position = musicalPositionOf (store.hostPosition);

    PendingWrite w;
    w.kind = PendingWrite::append;
    w.record.hostTime = position.hostTime;
    w.record.bar = position.bar;
    w.record.beat = position.beat;
    w.record.tick = position.tick;
    w.record.momentary = momentary;
    w.record.shortTerm = shortTerm;
    w.record.integrated = integrated;
    w.record.loudnessRangeStart = rangeStart;
    w.record.loudnessRangeEnd = rangeEnd;
    write (w);
}

void LoudnessHistoryData::setTruePeak (float blockPeakDb, float maximumDb)
{
    PendingWrite w;
    w.kind = PendingWrite::truePeak;
    w.record.truePeak = blockPeakDb;
    w.record.maximumTruePeak = maximumDb;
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
        apply ({ PendingWrite::clearAll, {}, 0 });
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
    flushPending();
}

void LoudnessHistoryData::flushPending()
{
    if (numPending == 0)
        return;

    const juce::ScopedTryLock sl (lock);

    if (sl.isLocked())
        applyPending();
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
            if (store.numRecords == store.getCapacity())
                store.growOnTheAudioThread();

            if (store.numRecords == store.getCapacity())
                break;

            auto* record = new (&store.recordAt (store.numRecords)) HistoryRecord (w.record);
            record->measurementTime = (double) (store.droppedRecords + (int64_t) store.numRecords + 1) * 0.1;
            ++store.numRecords;
            recordsWritten.store (store.numRecords, std::memory_order_relaxed);
            break;
        }

        case PendingWrite::truePeak:
            if (store.truePeakWriteIndex >= 0 && store.truePeakWriteIndex < store.numRecords)
            {
                auto& record = store.recordAt (store.truePeakWriteIndex);
                record.truePeak = w.record.truePeak;
                record.maximumTruePeak = w.record.maximumTruePeak;
                ++store.truePeakWriteIndex;
            }
            break;

        case PendingWrite::truePeakAtEnd:
            store.truePeakWriteIndex = store.numRecords;
            break;

        case PendingWrite::truePeakAtBlock:
            store.truePeakWriteIndex = (int) juce::jmax ((int64_t) 0, (int64_t) w.blockNumber - store.droppedRecords);
            break;

        case PendingWrite::clearAll:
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
    size_t records = 0;

    for (const auto& chunk : store.chunkTable)
        records += chunk.isEmpty() ? 0 : (size_t) chunk.preparedRecords;

    return records * sizeof (HistoryRecord) + store.chunkTable.size() * sizeof (ContinuousLoudnessData::Chunk);
}

void LoudnessHistoryData::keepAhead()
{
    const int written = recordsWritten.load (std::memory_order_relaxed);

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
            const auto newest = (size_t) (store.firstChunk + store.numChunks - 1) % store.chunkTable.size();
            released.push_back (std::move (store.chunkTable[newest]));
            store.chunkTable[newest] = {};
            --store.numChunks;
        }

        store.clearedSinceLastStep = false;
        needsChunk = store.getCapacity() < store.numRecords + headroomRecords && ! store.isTableFull();
        store.prepareAhead (preparedAheadRecords);
    }

    if (! needsChunk)
        return;

    // Declared before the lock below, so that a chunk the audio thread made
    // unnecessary meanwhile is unmapped after the lock is released.
    auto chunk = ContinuousLoudnessData::makeChunk();

    const juce::ScopedLock sl (lock);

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

    if (index < 0 || index >= store.numRecords)
        return {};

    return store.recordAt (index);
}

LoudnessHistoryData::Blocks LoudnessHistoryData::getBlocks() const
{
    const juce::ScopedLock sl (lock);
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
    const auto index = (int64_t) block - 1 - store.droppedRecords;
    return (int) juce::jlimit ((int64_t) 0, (int64_t) count - 1, index);
}

HistoryRecord LoudnessHistoryData::getRecordAtTime (double seconds) const
{
    const juce::ScopedLock sl (lock);
    const int count = store.numRecords;

    if (count == 0 || seconds < 0.1)
        return {};

    return store.recordAt (indexAtTime (seconds, count));
}

float LoudnessHistoryData::gainOffset() const
{
    return gainFactor != nullptr ? gainOffsetDb (gainFactor->load()) : 0.0f;
}

float LoudnessHistoryData::withGainOffset (float value) const
{
    return offsetReading (value, gainOffset());
}

float LoudnessHistoryData::getMomentaryLoudnessAtTime (double seconds) const
{
    return withGainOffset (getRecordAtTime (seconds).momentary);
}

float LoudnessHistoryData::getShortTermLoudnessAtTime (double seconds) const
{
    return withGainOffset (getRecordAtTime (seconds).shortTerm);
}

float LoudnessHistoryData::getIntegratedLoudnessAtTime (double seconds) const
{
    return withGainOffset (getRecordAtTime (seconds).integrated);
}

float LoudnessHistoryData::getLoudnessRangeAtTime (double seconds) const
{
    if (getNumberOfRecords() == 0 || seconds < 0.1)
        return -300.0f;

    const auto record = getRecordAtTime (seconds);
    return record.loudnessRangeEnd - record.loudnessRangeStart;
}

float LoudnessHistoryData::getMaximumTruePeakBetween (double startSeconds, double endSeconds) const
{
    const juce::ScopedLock sl (lock);
    const int count = store.numRecords;

    if (count == 0 || endSeconds < 0.1)
        return -400.0f;

    const int first = indexAtTime (startSeconds, count);
    const int last = indexAtTime (endSeconds, count);
    float peak = HistoryRecord::emptyValue;

    if (first < last)
    {
        for (int i = first; i <= last; ++i)
            peak = juce::jmax (peak, store.recordAt (i).truePeak);
    }
    else
    {
        peak = store.recordAt (last).truePeak;
    }

    return withGainOffset (peak);
}

LoudnessHistoryData::MusicalPosition LoudnessHistoryData::getMusicalPositionAtTime (double seconds) const
{
    const auto record = getRecordAtTime (seconds);
    return { record.hostTime, record.bar, record.beat, record.tick };
}
