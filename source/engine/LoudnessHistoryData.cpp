#include "LoudnessHistoryData.h"

#include <cmath>

//==============================================================================
LoudnessHistoryData::ContinuousLoudnessData::ContinuousLoudnessData (LoudnessHistoryData& o) : owner (o) {}

LoudnessHistoryData::ContinuousLoudnessData::~ContinuousLoudnessData() { stopTimer(); }

void LoudnessHistoryData::ContinuousLoudnessData::timerCallback() { owner.ensureCapacity(); }

//==============================================================================
LoudnessHistoryData::LoudnessHistoryData (const std::atomic<float>* gainFactorSource, const int* timeCaptionModeSource,
                                          const bool* measureTruePeakSource, int limit)
    : gainFactor (gainFactorSource), timeCaptionMode (timeCaptionModeSource), recordLimit (limit), store (*this)
{
    store.measureTruePeak = measureTruePeakSource;
    store.records.reserve ((size_t) recordsPerHour);
    store.startTimer (10000);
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

    HistoryRecord record;
    record.hostTime = position.hostTime;
    record.bar = position.bar;
    record.beat = position.beat;
    record.tick = position.tick;
    record.momentary = momentary;
    record.shortTerm = shortTerm;
    record.integrated = integrated;
    record.loudnessRangeStart = rangeStart;
    record.loudnessRangeEnd = rangeEnd;

    const juce::ScopedLock sl (lock);
    record.measurementTime = (double) (store.droppedRecords + (int64_t) store.records.size() + 1) * 0.1;
    store.records.push_back (record);
}

void LoudnessHistoryData::setTruePeak (float blockPeakDb, float maximumDb)
{
    const juce::ScopedLock sl (lock);

    if (store.truePeakWriteIndex >= 0 && store.truePeakWriteIndex < (int) store.records.size())
    {
        auto& record = store.records[(size_t) store.truePeakWriteIndex];
        record.truePeak = blockPeakDb;
        record.maximumTruePeak = maximumDb;
        ++store.truePeakWriteIndex;
    }
}

void LoudnessHistoryData::startTruePeakAtEnd()
{
    const juce::ScopedLock sl (lock);
    store.truePeakWriteIndex = (int) store.records.size();
}

void LoudnessHistoryData::startTruePeakAtBlock (int blockNumber)
{
    const juce::ScopedLock sl (lock);
    store.truePeakWriteIndex = (int) juce::jmax ((int64_t) 0, (int64_t) blockNumber - store.droppedRecords);
}

void LoudnessHistoryData::clear()
{
    // Runs on the audio thread too: the records go, the reserved space stays.
    const juce::ScopedLock sl (lock);
    store.records.clear();
    store.truePeakWriteIndex = 0;
    store.droppedRecords = 0;
}

//==============================================================================
size_t LoudnessHistoryData::getCapacity() const
{
    const juce::ScopedLock sl (lock);
    return store.records.capacity();
}

void LoudnessHistoryData::ensureCapacity()
{
    size_t count;
    int firstToRefresh;

    {
        const juce::ScopedLock sl (lock);
        count = store.records.size();

        if (store.records.capacity() >= count + (size_t) headroomRecords)
            return;

        firstToRefresh = juce::jmin ((int) count, store.truePeakWriteIndex);
    }

    // The bulk copy runs without the lock: the audio thread only appends
    // behind it (into reserved space) and writes true peaks from
    // firstToRefresh on, which are copied again below.
    std::vector<HistoryRecord> larger;
    larger.reserve (count + (size_t) recordsPerHour);
    larger.insert (larger.end(), store.records.begin(), store.records.begin() + (std::ptrdiff_t) count);

    {
        const juce::ScopedLock sl (lock);
        auto& records = store.records;

        if (records.size() < count)
        {
            // Cleared meanwhile; the old array is as good as new.
            return;
        }

        std::copy (records.begin() + firstToRefresh, records.begin() + (std::ptrdiff_t) count, larger.begin() + firstToRefresh);
        larger.insert (larger.end(), records.begin() + (std::ptrdiff_t) count, records.end());

        if (larger.size() > (size_t) recordLimit)
        {
            larger.erase (larger.begin(), larger.begin() + recordsPerHour);
            store.truePeakWriteIndex = juce::jmax (0, store.truePeakWriteIndex - recordsPerHour);
            store.droppedRecords += recordsPerHour;
        }

        records.swap (larger);
    }
}

//==============================================================================
int LoudnessHistoryData::getNumberOfRecords() const
{
    const juce::ScopedLock sl (lock);
    return (int) store.records.size();
}

HistoryRecord LoudnessHistoryData::getRecord (int index) const
{
    const juce::ScopedLock sl (lock);

    if (index < 0 || index >= (int) store.records.size())
        return {};

    return store.records[(size_t) index];
}

HistoryRecord LoudnessHistoryData::getLastRecord() const
{
    const juce::ScopedLock sl (lock);
    return store.records.empty() ? HistoryRecord() : store.records.back();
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
    const int count = (int) store.records.size();

    if (count == 0 || seconds < 0.1)
        return {};

    return store.records[(size_t) indexAtTime (seconds, count)];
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
    const int count = (int) store.records.size();

    if (count == 0 || endSeconds < 0.1)
        return -400.0f;

    const int first = indexAtTime (startSeconds, count);
    const int last = indexAtTime (endSeconds, count);
    float peak = HistoryRecord::emptyValue;

    if (first < last)
    {
        for (int i = first; i <= last; ++i)
            peak = juce::jmax (peak, store.records[(size_t) i].truePeak);
    }
    else
    {
        peak = store.records[(size_t) last].truePeak;
    }

    return withGainOffset (peak);
}

LoudnessHistoryData::MusicalPosition LoudnessHistoryData::getMusicalPositionAtTime (double seconds) const
{
    const auto record = getRecordAtTime (seconds);
    return { record.hostTime, record.bar, record.beat, record.tick };
}
