#include "engine/LoudnessEngine.h"
#include "engine/LoudnessHistoryData.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

class LoudnessHistoryDataTest : public ::testing::Test
{
protected:
    void appendSeconds (double seconds, float loudness = -23.0f)
    {
        for (int i = 0; i < (int) (seconds * 10.0 + 0.5); ++i)
            history.appendLoudness (loudness, loudness, loudness, loudness - 1.0f, loudness + 2.0f);
    }

    // Stepped by the tests themselves: what they append is read back at once,
    // which a step of the upkeep thread holding the lock just then would
    // leave in the writer's queue until its next write.
    LoudnessHistoryData history { LoudnessHistoryData::maximumRecords,
                                  LoudnessHistoryData::Upkeep::caller };
};

TEST_F (LoudnessHistoryDataTest, EmptyAfterReset)
{
    appendSeconds (2.0);
    history.clear();

    EXPECT_EQ (history.getNumberOfRecords(), 0);
    EXPECT_EQ (history.getRecordAtTime (1.0).momentary, HistoryRecord::emptyValue);
    EXPECT_EQ (history.getRecordAtTime (1.0).measurementTime, 0.0);
    EXPECT_EQ (history.getLoudnessRangeAtTime (1.0), -300.0f);
    EXPECT_EQ (history.getMaximumTruePeakBetween (0.0, 1.0), -400.0f);
    EXPECT_GE (history.getCapacity(), (size_t) LoudnessHistoryData::recordsPerHour);
}

TEST_F (LoudnessHistoryDataTest, OneRecordPerHundredMilliseconds)
{
    appendSeconds (1.0);
    ASSERT_EQ (history.getNumberOfRecords(), 10);

    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR (history.getRecord (i).measurementTime, 0.1 * (i + 1), 1.0e-9);

    EXPECT_NEAR (history.getRecordAtTime (0.55).measurementTime, 0.5, 1.0e-9);
    EXPECT_NEAR (history.getRecordAtTime (99.0).measurementTime, 1.0, 1.0e-9);
    EXPECT_EQ (history.getRecordAtTime (0.05).measurementTime, 0.0);
    EXPECT_EQ (history.getRecord (10).momentary, HistoryRecord::emptyValue);
    EXPECT_FLOAT_EQ (history.getLoudnessRangeAtTime (0.5), 3.0f);
}

TEST_F (LoudnessHistoryDataTest, ReadingsCarryTheOutputGainOffset)
{
    appendSeconds (1.0);
    history.setGainFactor (2.0f);
    EXPECT_NEAR (history.getShortTermLoudnessAtTime (0.5), -23.0f + 6.0206f, 1.0e-3f);
    EXPECT_NEAR (history.getIntegratedLoudnessAtTime (0.5), -23.0f + 6.0206f, 1.0e-3f);
    // A range is a difference: no offset.
    EXPECT_FLOAT_EQ (history.getLoudnessRangeAtTime (0.5), 3.0f);
}

// After a reset at a low gain and a gain raised later, "no value" must not
// turn into a number just because an offset was added.
TEST_F (LoudnessHistoryDataTest, NoValueStaysNoValueWhateverTheOffset)
{
    history.appendLoudness (-400.0f, -400.0f, -400.0f, -400.0f, -400.0f);
    appendSeconds (0.1);

    for (const float factor : { 1000.0f, 1.0e6f, 0.001f })
    {
        SCOPED_TRACE (factor);
        history.setGainFactor (factor);
        EXPECT_LE (history.getMomentaryLoudnessAtTime (0.1), -300.0f);
        EXPECT_LE (history.getShortTermLoudnessAtTime (0.1), -300.0f);
        EXPECT_LE (history.getIntegratedLoudnessAtTime (0.1), -300.0f);
        EXPECT_LE (history.getMaximumTruePeakBetween (0.1, 0.2), -300.0f);
        EXPECT_LE (history.getMomentaryLoudnessAtTime (0.0), -300.0f);
        EXPECT_NEAR (history.getMomentaryLoudnessAtTime (0.2), -23.0f + 20.0f * std::log10 (factor), 1.0e-3f);
    }
}

TEST_F (LoudnessHistoryDataTest, TruePeakFieldsFillFromWhereMeasuringStarted)
{
    appendSeconds (0.5);
    history.startTruePeakAtEnd();
    appendSeconds (0.5);

    history.setTruePeak (-6.0f, -6.0f);
    history.setTruePeak (-3.0f, -3.0f);
    history.setTruePeak (-9.0f, -3.0f);

    EXPECT_EQ (history.getRecord (4).truePeak, HistoryRecord::emptyValue);
    EXPECT_EQ (history.getRecord (5).truePeak, -6.0f);
    EXPECT_EQ (history.getRecord (7).maximumTruePeak, -3.0f);
    EXPECT_EQ (history.getRecord (8).truePeak, HistoryRecord::emptyValue);

    EXPECT_EQ (history.getMaximumTruePeakBetween (0.1, 1.0), -3.0f);
    EXPECT_EQ (history.getMaximumTruePeakBetween (0.8, 0.8), -9.0f);
    EXPECT_EQ (history.getMaximumTruePeakBetween (0.0, 0.3), HistoryRecord::emptyValue);
}

TEST_F (LoudnessHistoryDataTest, MusicalPositionFromTheHost)
{
    struct Case
    {
        int numerator, denominator;
        double ppq, seconds;
        LoudnessHistoryData::MusicalPosition expected;
    };

    const Case cases[] = {
        { 6, 8, 4.5, 2.25, { 2.25, 2, 4, 0 } },
        { 4, 4, 0.0, 0.0, { 0.0, 1, 1, 0 } },
        { 4, 4, 9.25, 4.625, { 4.625, 3, 2, 240 } },
        { 3, 4, 2.999, 1.4995, { 1.4995, 1, 3, 959 } },
    };

    for (const auto& c : cases)
    {
        juce::AudioPlayHead::PositionInfo position;
        position.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, c.denominator });
        position.setPpqPosition (c.ppq);
        position.setTimeInSeconds (c.seconds);
        const auto actual = LoudnessHistoryData::musicalPositionOf (&position);
        EXPECT_EQ (actual.bar, c.expected.bar) << c.ppq;
        EXPECT_EQ (actual.beat, c.expected.beat) << c.ppq;
        EXPECT_EQ (actual.tick, c.expected.tick) << c.ppq;
        EXPECT_EQ (actual.hostTime, c.expected.hostTime) << c.ppq;
    }

    juce::AudioPlayHead::PositionInfo noSignature;
    noSignature.setPpqPosition (12.0);
    const auto none = LoudnessHistoryData::musicalPositionOf (&noSignature);
    EXPECT_EQ (none.hostTime, -1.0);
    EXPECT_EQ (none.bar, 1);
    EXPECT_EQ (none.beat, 1);
    EXPECT_EQ (none.tick, 0);
}

// A host's transport as a session meets it: it plays at a tempo, changes
// tempo and signature, loops back, stops, gives no signature for a while, and
// reports the start of the audio block in which each 100 ms record ends.
class SimulatedTransport
{
public:
    SimulatedTransport (double rate, int block) : sampleRate (rate), blockSize (block) {}

    // The host's position for the record of engine block n, after the events
    // scheduled for it.
    const juce::AudioPlayHead::PositionInfo& positionForRecord (int n)
    {
        struct Event
        {
            int every, at;
            void (*apply) (SimulatedTransport&);
        };

        static const Event events[] = {
            { 997, 300, [] (SimulatedTransport& t) { t.changeTempo (t.bpm == 120.0 ? 97.3 : 120.0); } },
            { 1499, 700, [] (SimulatedTransport& t) { t.jumpTo (t.secondsAtStart - 8.0); } },
            { 2011, 1000, [] (SimulatedTransport& t) { t.playing = false; } },
            { 2011, 1030, [] (SimulatedTransport& t) { t.playing = true; } },
            { 3001, 1500, [] (SimulatedTransport& t) { t.signature = t.signature.numerator == 4 ? juce::AudioPlayHead::TimeSignature { 7, 8 }
                                                                                               : juce::AudioPlayHead::TimeSignature { 4, 4 }; } },
            { 4999, 2000, [] (SimulatedTransport& t) { t.hasSignature = false; } },
            { 4999, 2020, [] (SimulatedTransport& t) { t.hasSignature = true; } },
        };

        for (const auto& e : events)
            if (n % e.every == e.at)
                e.apply (*this);

        // The record ends in the host block that holds the end of its 100 ms.
        const auto endSample = (int64_t) (n + 1) * (int64_t) (sampleRate / 10.0);
        const auto blockStart = (endSample - 1) / blockSize * blockSize;
        const double seconds = playing ? secondsAtStart + (double) (blockStart - samplesAtStart) / sampleRate : secondsAtStart;

        if (! playing)
            samplesAtStart = blockStart;

        position = {};
        position.setIsPlaying (playing);
        position.setTimeInSeconds (seconds);
        position.setBpm (bpm);
        position.setPpqPosition (ppqAtStart + (seconds - secondsAtStart) * bpm / 60.0);

        if (hasSignature)
            position.setTimeSignature (signature);

        lastSeconds = seconds;
        lastBlockStart = blockStart;
        return position;
    }

private:
    void changeTempo (double newBpm)
    {
        ppqAtStart += (lastSeconds - secondsAtStart) * bpm / 60.0;
        secondsAtStart = lastSeconds;
        samplesAtStart = lastBlockStart;
        bpm = newBpm;
    }

    void jumpTo (double seconds)
    {
        changeTempo (bpm);
        ppqAtStart += (std::max (0.0, seconds) - secondsAtStart) * bpm / 60.0;
        secondsAtStart = std::max (0.0, seconds);
    }

    const double sampleRate;
    const int blockSize;
    double bpm = 120.0;
    bool playing = true;
    bool hasSignature = true;
    juce::AudioPlayHead::TimeSignature signature { 4, 4 };
    double secondsAtStart = 3.7, ppqAtStart = 7.4;
    int64_t samplesAtStart = 0;
    double lastSeconds = 3.7;
    int64_t lastBlockStart = 0;
    juce::AudioPlayHead::PositionInfo position;
};

// The store keeps the host's position of a record as the difference from
// what a run of records predicts. Read back, every record shows what the host
// gave: the same bar, beat and tick, the same time to the millisecond (and
// within 15 microseconds), across hours' chunks and the limit's drops, at
// block sizes from a live host's to an offline render's.
TEST (LoudnessHistoryHostRuns, EveryRecordReadsBackTheHostsPosition)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
    };

    const Case cases[] = { { 48000.0, 512 }, { 44100.0, 64 }, { 96000.0, 4096 }, { 44100.0, 16384 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, blocks of " + juce::String (c.blockSize));
        constexpr int hour = LoudnessHistoryData::recordsPerHour;
        constexpr int total = 3 * hour + 4321;
        LoudnessHistoryData history (2 * hour, LoudnessHistoryData::Upkeep::caller);
        SimulatedTransport transport (c.sampleRate, c.blockSize);
        juce::AudioPlayHead::PositionInfo position;
        history.setHostPosition (&position);
        std::vector<LoudnessHistoryData::MusicalPosition> expected;

        for (int n = 0; n < total; ++n)
        {
            position = transport.positionForRecord (n);
            expected.push_back (LoudnessHistoryData::musicalPositionOf (&position));
            history.appendLoudness (-23.0f, -23.0f, -23.0f, -24.0f, -22.0f);

            if (n % 256 == 255)
                history.ensureCapacity();
        }

        const auto blocks = history.getBlocks();
        ASSERT_EQ (blocks.end, total);
        ASSERT_GE (blocks.first, hour) << "the limit dropped nothing";
        int wrong = 0;

        for (auto block = blocks.first; block < blocks.end; ++block)
        {
            HistoryRecord record;
            ASSERT_TRUE (history.getRecordOfBlock (block, record));
            const auto& want = expected[(size_t) block];

            if (record.bar != want.bar || record.beat != want.beat || record.tick != want.tick
                || std::llround (record.hostTime * 1000.0) != std::llround (want.hostTime * 1000.0)
                || std::abs (record.hostTime - want.hostTime) > 1.5e-5)
            {
                if (++wrong <= 5)
                    ADD_FAILURE() << "block " << block << ": " << record.hostTime << " " << record.bar << ":" << record.beat << ":"
                                  << record.tick << ", the host gave " << want.hostTime << " " << want.bar << ":" << want.beat
                                  << ":" << want.tick;
            }
        }

        EXPECT_EQ (wrong, 0);
        EXPECT_EQ (history.getLastRecord().tick, expected.back().tick);
    }
}

TEST_F (LoudnessHistoryDataTest, CapacityGrowsAheadOfTheWriterAndKeepsEveryRecord)
{
    const auto initial = history.getCapacity();
    appendSeconds ((double) (initial - 100) / 10.0, -30.0f);
    history.setTruePeak (-1.0f, -1.0f);

    history.ensureCapacity();
    EXPECT_GE (history.getCapacity(), initial + LoudnessHistoryData::headroomRecords);
    ASSERT_EQ (history.getNumberOfRecords(), (int) initial - 100);
    EXPECT_EQ (history.getRecord (0).truePeak, -1.0f);
    EXPECT_EQ (history.getRecord ((int) initial - 101).momentary, -30.0f);

    // Room enough: nothing moves.
    const auto grown = history.getCapacity();
    history.ensureCapacity();
    EXPECT_EQ (history.getCapacity(), grown);
}

TEST_F (LoudnessHistoryDataTest, TheEngineWritesEveryBlockAndClearsOnReset)
{
    LoudnessEngine engine;
    engine.prepareToPlay (48000.0, 2, 512);
    engine.setHistory (&history);

    const auto signal = TestSignals::sine (2, { 0, 1 }, 1000.0, -23.0, 48000.0, 48000 * 4);
    TestSignals::feed (signal, 0, signal.getNumSamples(), 512, [&] (const auto& block) { engine.processBlock (block); });

    // The store keeps readings to 0.01 LU.
    ASSERT_EQ (history.getNumberOfRecords(), 40);
    const auto last = history.getLastRecord();
    EXPECT_NEAR (last.momentary, engine.getMomentaryLoudness(), 0.005f);
    EXPECT_NEAR (last.shortTerm, engine.getShortTermLoudness(), 0.005f);
    EXPECT_NEAR (last.integrated, engine.getIntegratedLoudness(), 0.005f);
    EXPECT_NEAR (last.loudnessRangeEnd, engine.getLoudnessRangeEnd(), 0.005f);
    EXPECT_EQ (last.hostTime, -1.0);

    const auto capacity = history.getCapacity();
    engine.reset();
    EXPECT_EQ (history.getNumberOfRecords(), 0);
    EXPECT_EQ (history.getCapacity(), capacity);
}

TEST (LoudnessHistoryDataLimit, AtTheLimitTheOldestHourGoes)
{
    // The limit is a week; copying a week of records hour by hour takes a
    // minute, so this uses a limit of four hours with the same rules.
    const int limit = 4 * LoudnessHistoryData::recordsPerHour;
    LoudnessHistoryData history (limit, LoudnessHistoryData::Upkeep::caller);

    // Appending as the audio thread does, with the capacity step every 10 s
    // of records as the message thread's timer does.
    const int total = limit + LoudnessHistoryData::headroomRecords + 1000;

    for (int i = 0; i < total; ++i)
    {
        history.appendLoudness (-23.0f, -23.0f, -23.0f, -24.0f, -22.0f);

        if (i % 100 == 99)
            history.ensureCapacity();
    }

    // The first step past the week dropped the oldest hour.
    EXPECT_EQ (history.getNumberOfRecords(), total - LoudnessHistoryData::recordsPerHour);
    EXPECT_NEAR (history.getRecord (0).measurementTime, 3600.1, 1.0e-6);
    EXPECT_LE (history.getCapacity(), (size_t) limit + 2 * LoudnessHistoryData::recordsPerHour);

    // Records appended after the drop go on counting from the reset, and a
    // time finds the record of that time, not one an hour later.
    EXPECT_NEAR (history.getLastRecord().measurementTime, total * 0.1, 1.0e-6);

    for (const double seconds : { 3600.15, 4000.05, 15000.0, total * 0.1 - 0.05 })
    {
        SCOPED_TRACE (seconds);
        EXPECT_NEAR (history.getRecordAtTime (seconds).measurementTime, std::floor (seconds * 10.0 + 1.0e-9) / 10.0, 1.0e-6);
    }

    EXPECT_NEAR (history.getRecordAtTime (100.0).measurementTime, 3600.1, 1.0e-6);

    // The true peak of the engine's block n goes into the record of block n.
    const int block = LoudnessHistoryData::recordsPerHour + 500;
    history.startTruePeakAtBlock (block);
    history.setTruePeak (-7.0f, -7.0f);
    EXPECT_EQ (history.getRecordAtTime ((block + 1) * 0.1 + 0.05).truePeak, -7.0f);
    EXPECT_EQ (history.getRecord (500).truePeak, -7.0f);
}

// A label of an engine block that the store keeps exactly (a reading of 0.01
// LU steps within its range) and that repeats only every 49999 blocks, far
// from any hour's boundary.
static float labelOf (int block)
{
    return (float) (block % 49999 - 24999) / 100.0f;
}

// A small limit, so that a few hours of records wrap the chunk table. Every
// record carries its engine block's label in its loudness and true-peak
// fields, so a read that finds the wrong record names the one it found.
class LoudnessHistoryChunks : public ::testing::Test
{
protected:
    static constexpr int hour = LoudnessHistoryData::recordsPerChunk;

    // stepEvery: records between capacity steps, as the message thread's
    // timer runs them; 0 for a store whose step never runs (offline).
    void append (int records, int stepEvery)
    {
        for (int i = 0; i < records; ++i)
        {
            history.appendLoudness (labelOf (appended), labelOf (appended), -23.0f, -24.0f, -22.0f);
            history.setTruePeak (labelOf (appended), labelOf (appended));
            ++appended;

            if (stepEvery > 0 && appended % stepEvery == 0)
                history.ensureCapacity();
        }
    }

    // Every record is found by its index and by its time, and a true-peak
    // scan across each chunk boundary sees both sides.
    void expectEveryRecordInPlace (int firstBlock)
    {
        const int count = history.getNumberOfRecords();
        ASSERT_EQ (firstBlock + count, appended);
        int wrong = 0;

        for (int i = 0; i < count; ++i)
        {
            const int block = firstBlock + i;
            const auto byIndex = history.getRecord (i);
            const auto byTime = history.getRecordAtTime ((block + 1) * 0.1 + 0.05);

            if (byIndex.momentary != labelOf (block) || byIndex.truePeak != labelOf (block) || byTime.momentary != labelOf (block)
                || std::llround (byIndex.measurementTime * 10.0) != block + 1)
            {
                if (++wrong <= 5)
                    ADD_FAILURE() << "record " << i << " should be block " << block << ", by index it is "
                                  << byIndex.momentary << ", by time " << byTime.momentary;
            }
        }

        EXPECT_EQ (wrong, 0);

        for (int boundary = hour - firstBlock % hour; boundary < count; boundary += hour)
        {
            SCOPED_TRACE (boundary);
            const double before = (firstBlock + boundary - 2) * 0.1 + 0.05;
            const double after = (firstBlock + boundary + 2) * 0.1 + 0.05;
            EXPECT_EQ (history.getMaximumTruePeakBetween (before, after), labelOf (firstBlock + boundary + 1));
        }
    }

    LoudnessHistoryData history { 2 * hour, LoudnessHistoryData::Upkeep::caller };
    int appended = 0;
};

TEST_F (LoudnessHistoryChunks, RecordsAcrossChunkBoundariesReadBackByIndexAndByTime)
{
    append (2 * hour + 10, 100);
    ASSERT_EQ (history.getNumberOfRecords(), 2 * hour + 10);
    expectEveryRecordInPlace (0);
    EXPECT_EQ (history.getLastRecord().momentary, labelOf (2 * hour + 9));
}

// Past the limit the oldest hour goes, again and again, until the chunk table
// has wrapped round more than once; record i then is block dropped + i. A
// store whose capacity step never runs keeps what its table holds and drops
// only then.
TEST_F (LoudnessHistoryChunks, AtTheLimitTheOldestChunkGoesAndIndicesFollow)
{
    struct Case
    {
        const char* name;
        int stepEvery;
        int expectedDropped;
    };

    // The step drops an hour whenever it finds more than the limit; without
    // the step a full table (the limit, one hour past it and one ahead) drops.
    const Case cases[] = {
        { "step every 10 s", 100, 6 * hour },
        { "no step", 0, 4 * hour },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        history.clear();
        appended = 0;
        append (2 * hour, c.stepEvery);
        const auto reservedAtTheLimit = history.getReservedBytes();

        append (5 * hour + 123, c.stepEvery);
        const int dropped = (int) std::llround (history.getRecord (0).measurementTime * 10.0) - 1;
        EXPECT_EQ (dropped, c.expectedDropped);
        expectEveryRecordInPlace (dropped);

        // The retired chunks came back as new ones: nothing grew past the
        // table made for the limit, and the step gave none of them back (to
        // map and write a new one half an hour later).
        EXPECT_LE (history.getReservedBytes(), reservedAtTheLimit + 2 * hour * LoudnessHistoryData::bytesPerRecord);

        if (c.stepEvery > 0)
        {
            EXPECT_EQ (history.getCapacity(), (size_t) (3 * hour)) << "the limit's two hours and one ahead";
        }

        // A reader that follows the records by block finds each where it
        // was, whatever was dropped meanwhile.
        const auto blocks = history.getBlocks();
        EXPECT_EQ (blocks.first, dropped);
        EXPECT_EQ (blocks.end, appended);
        HistoryRecord record;
        EXPECT_FALSE (history.getRecordOfBlock (dropped - 1, record));
        EXPECT_FALSE (history.getRecordOfBlock (appended, record));
        ASSERT_TRUE (history.getRecordOfBlock (dropped + hour + 3, record));
        EXPECT_EQ (record.momentary, labelOf (dropped + hour + 3));

        // The true peak of the engine's block n goes into the record of block n.
        history.startTruePeakAtBlock (dropped + hour + 7);
        history.setTruePeak (-7.0f, -7.0f);
        EXPECT_EQ (history.getRecord (hour + 7).truePeak, -7.0f);
        EXPECT_EQ (history.getRecord (hour + 8).truePeak, labelOf (dropped + hour + 8));
    }
}

// A reset keeps the chunks it has (the audio thread may be the one resetting,
// and must not free), wherever in the table the records had got to; the next
// capacity step gives back to the system what the store no longer needs.
TEST_F (LoudnessHistoryChunks, ClearKeepsTheReservedSpaceUntilTheNextStep)
{
    append (4 * hour + 50, 100);
    ASSERT_GT (history.getRecord (0).measurementTime, 0.2);
    const auto capacity = history.getCapacity();
    const auto reserved = history.getReservedBytes();

    history.clear();
    EXPECT_EQ (history.getNumberOfRecords(), 0);
    EXPECT_EQ (history.getCapacity(), capacity);
    EXPECT_EQ (history.getReservedBytes(), reserved);

    history.ensureCapacity();
    EXPECT_LE (history.getCapacity(), (size_t) (LoudnessHistoryData::headroomRecords + 2 * hour));
    EXPECT_LT (history.getReservedBytes(), reserved / 2);

    appended = 0;
    append (hour + 20, 100);
    expectEveryRecordInPlace (0);
}

// The audio thread appends, and writes true peaks a few records behind (the
// oversampler's latency), while the message thread's capacity step grows the
// store and, past the limit, drops the oldest hour. Every record arrives once,
// in order, with its own values; under ThreadSanitizer this also shows that
// the step touches nothing the audio thread writes outside the lock.
// The capacity step and a graph's copy of the records (the lock held for a
// while) run on the message thread while the audio thread writes: the audio
// thread's writes wait in its queue whenever the lock is taken, and reach
// the store complete and in order with its next block.
TEST (LoudnessHistoryDataThreads, TheCapacityStepAndReadersRunWhileTheAudioThreadAppends)
{
    constexpr int hour = LoudnessHistoryData::recordsPerHour;
    LoudnessHistoryData history (3 * hour);

    // Each field names its block by the block's label.
    constexpr int total = 5 * hour;
    constexpr int truePeakLag = 8;
    const auto peakOf = [] (int block) { return labelOf (block + 7); };
    std::atomic<bool> audioDone { false };

    std::thread audio ([&]
    {
        for (int block = 0; block < total; ++block)
        {
            history.appendLoudness (-labelOf (block), labelOf (block), 1.0f, 2.0f, 3.0f);

            if (block >= truePeakLag)
                history.setTruePeak (peakOf (block - truePeakLag), peakOf (block - truePeakLag));
        }

        audioDone = true;
    });

    float readBack = 0.0f;

    while (! audioDone)
    {
        history.ensureCapacity();

        {
            const juce::ScopedLock sl (history.getLock());
            const int count = history.getNumberOfRecords();

            for (int i = juce::jmax (0, count - 2000); i < count; ++i)
                readBack += history.getRecord (i).shortTerm;
        }

        std::this_thread::yield();
    }

    audio.join();
    // The audio thread's next blocks: the upkeep thread may hold the lock
    // just then, as a reader may.
    bool flushed = false;

    for (int attempt = 0; attempt < 10000 && ! (flushed = history.flushPending()); ++attempt)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_TRUE (flushed);
    history.ensureCapacity();
    EXPECT_TRUE (std::isfinite (readBack));

    const int count = history.getNumberOfRecords();
    const int dropped = (int) std::llround (history.getRecord (0).measurementTime * 10.0) - 1;
    EXPECT_GE (dropped, hour);
    EXPECT_EQ (dropped % hour, 0);
    ASSERT_EQ (dropped + count, total);

    int wrong = 0;

    for (int i = 0; i < count; ++i)
    {
        const int block = dropped + i;
        const auto record = history.getRecord (i);
        const float peak = block < total - truePeakLag ? peakOf (block) : HistoryRecord::emptyValue;

        if (std::llround (record.measurementTime * 10.0) != block + 1 || record.shortTerm != labelOf (block)
            || record.momentary != -labelOf (block) || record.truePeak != peak || record.maximumTruePeak != peak)
        {
            if (++wrong <= 5)
                ADD_FAILURE() << "record " << i << " (block " << block << ") holds block " << record.shortTerm
                              << ", true peak " << record.truePeak;
        }
    }

    EXPECT_EQ (wrong, 0);
}
