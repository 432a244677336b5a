// Proves the audio-thread rules of processBlock: after warm-up it allocates
// nothing, starts no thread and never waits for a lock: it only tries the
// history's, which guards the store of one record per 100 ms. The C library
// entry points are interposed for this test binary; they count calls made on
// the thread that has armed the counter and forward everything to glibc.

#include "support/ProcessorFixture.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);

namespace
{
    thread_local bool armed = false;
    std::atomic<int> allocations { 0 };
    std::atomic<int> locks { 0 };
    std::atomic<int> waitingLocks { 0 };
    std::atomic<int> threadsStarted { 0 };

    // Addresses of the mutexes locked while armed (fixed storage: recording
    // must not allocate).
    constexpr int maxRecordedLocks = 16;
    const void* lockedMutexes[maxRecordedLocks] = {};
    std::atomic<int> numLockedMutexes { 0 };

    void recordLock (const void* mutex, bool waits)
    {
        if (! armed)
            return;

        locks.fetch_add (1);

        if (waits)
            waitingLocks.fetch_add (1);

        const int n = numLockedMutexes.load();

        for (int i = 0; i < n; ++i)
            if (lockedMutexes[i] == mutex)
                return;

        if (n < maxRecordedLocks)
        {
            lockedMutexes[n] = mutex;
            numLockedMutexes.store (n + 1);
        }
    }

    void count (std::atomic<int>& counter)
    {
        if (armed)
            counter.fetch_add (1);
    }

    template <typename Function>
    Function next (const char* name)
    {
        return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
    }

    struct ArmedScope
    {
        ArmedScope()
        {
            allocations = 0;
            locks = 0;
            waitingLocks = 0;
            threadsStarted = 0;
            numLockedMutexes = 0;
            armed = true;
        }

        ~ArmedScope() { armed = false; }
    };
}

extern "C"
{
    void* malloc (size_t size)
    {
        count (allocations);
        return __libc_malloc (size);
    }

    void* calloc (size_t n, size_t size)
    {
        count (allocations);
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, size_t size)
    {
        count (allocations);
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        count (allocations);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        count (allocations);
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12;
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        count (allocations);
        return __libc_memalign (alignment, size);
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        recordLock (mutex, true);
        static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
        return real (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        recordLock (mutex, false);
        static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
        return real (mutex);
    }

    int pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*start) (void*), void* argument)
    {
        count (threadsStarted);
        static const auto real = next<int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*)> ("pthread_create");
        return real (thread, attributes, start, argument);
    }
}

using RealtimeSafety = ProcessorFixture;

TEST_F (RealtimeSafety, TheCountersSeeWhatTheyShould)
{
    ArmedScope scope;
    std::vector<int> v (1000);
    std::mutex m;
    { std::lock_guard<std::mutex> lock (m); }
    EXPECT_GT (allocations.load(), 0);
    EXPECT_GT (waitingLocks.load(), 0);
    const int before = waitingLocks.load();
    EXPECT_TRUE (m.try_lock());
    m.unlock();
    EXPECT_EQ (waitingLocks.load(), before);
    EXPECT_GT (locks.load(), before);
}

TEST_F (RealtimeSafety, ProcessBlockAllocatesNothingStartsNoThreadAndNeverWaitsForALock)
{
    struct Case
    {
        const char* name;
        int blockSize;
        bool playing;
        float gainDb;
        bool paused;
    };

    const Case cases[] = {
        { "stopped, unity", blockSize, false, 0.0f, false },
        { "playing, +6 dB", blockSize, true, 6.0f, false },
        { "short blocks", 37, true, -3.0f, false },
        { "paused", blockSize, true, 6.0f, true },
        { "true peak off", blockSize, false, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        playHead.playing = c.playing;
        setGain (c.gainDb);
        *processor->pauseParameter = c.paused;
        processor->measureTruePeak = std::string (c.name) != "true peak off";
        tick();

        const auto signal = TestSignals::sine (2, { 0, 1 }, 440.0, -20.0, sampleRate, 10 * 48000);
        juce::AudioBuffer<float> block (2, c.blockSize);
        juce::MidiBuffer midi;

        // Warm-up: anything that is created lazily is created now, and the
        // true-peak worker has built its oversampler.
        processor->prepareToPlay (sampleRate, c.blockSize);
        for (int i = 0; i < 20; ++i)
        {
            block.copyFrom (0, 0, signal, 0, i * c.blockSize, c.blockSize);
            block.copyFrom (1, 0, signal, 1, i * c.blockSize, c.blockSize);
            processor->processBlock (block, midi);
        }

        if (processor->measureTruePeak)
        {
            ASSERT_TRUE (processor->getTruePeakMeter().waitUntilReady());
        }

        ArmedScope scope;

        for (int i = 20; (i + 1) * c.blockSize <= signal.getNumSamples(); ++i)
        {
            block.copyFrom (0, 0, signal, 0, i * c.blockSize, c.blockSize);
            block.copyFrom (1, 0, signal, 1, i * c.blockSize, c.blockSize);
            processor->processBlock (block, midi);

            // A reset from the audio thread (transport rules do this) is just
            // as real-time safe.
            if (i == 400)
                processor->resetMeasurement();
        }

        EXPECT_EQ (allocations.load(), 0);
        EXPECT_EQ (threadsStarted.load(), 0);

        if (processor->measureTruePeak)
        {
            EXPECT_GT (processor->getMaximumTruePeak (false), -30.0f) << "the true peak was not measured";
        }

        // juce::CriticalSection holds its pthread mutex as its only member.
        const void* historyLock = &processor->getHistory().getLock();

        for (int i = 0; i < numLockedMutexes.load(); ++i)
            EXPECT_EQ (lockedMutexes[i], historyLock) << "a lock other than the history's was taken";

        EXPECT_EQ (waitingLocks.load(), 0) << "the audio thread waited for a lock";

        if (! c.paused)
        {
            EXPECT_GT (locks.load(), 0) << "the history got no records";
        }
    }
}

// A graph copying its records holds the history's lock; the audio thread goes
// on meanwhile, and the records of that time reach the history, all of them
// and in order, with the next block after the reader let go.
TEST_F (RealtimeSafety, AReaderHoldingTheHistoryDoesNotHoldUpTheAudioThread)
{
    auto& history = processor->getHistory();
    const auto signal = TestSignals::sine (2, { 0, 1 }, 440.0, -20.0, sampleRate, 6 * 48000);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    const auto processBlocks = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i, position += blockSize)
        {
            block.copyFrom (0, 0, signal, 0, position, blockSize);
            block.copyFrom (1, 0, signal, 1, position, blockSize);
            processor->processBlock (block, midi);
        }
    };

    processBlocks (20);
    ASSERT_TRUE (processor->getTruePeakMeter().waitUntilReady());
    processBlocks (20);
    const int recordsBefore = history.getNumberOfRecords();
    const int blocksBefore = processor->getEngine().getBlockCount();

    std::atomic<bool> holding { false }, audioDone { false }, gaveUp { false };
    std::thread reader ([&]
    {
        const juce::ScopedLock sl (history.getLock());
        holding = true;

        // Let go when the audio thread is through; a guard against a hang.
        for (int waited = 0; ! audioDone.load(); ++waited)
        {
            if (waited == 20000)
            {
                gaveUp = true;
                break;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    while (! holding.load())
        std::this_thread::yield();

    {
        ArmedScope scope;
        processBlocks (300);  // 3.2 s
        EXPECT_EQ (waitingLocks.load(), 0) << "the audio thread waited for a lock";
        EXPECT_EQ (allocations.load(), 0);
    }

    audioDone = true;
    reader.join();
    EXPECT_FALSE (gaveUp.load()) << "the audio thread waited for the reader to let go";

    processBlocks (1);
    const int newRecords = processor->getEngine().getBlockCount() - blocksBefore;
    ASSERT_GE (newRecords, 32);
    ASSERT_EQ (history.getNumberOfRecords(), recordsBefore + newRecords);

    // The steady sine reads the same in every record, as in the last one
    // written before the reader took the lock.
    const auto before = history.getRecord (recordsBefore - 1);
    ASSERT_GT (before.momentary, -25.0f);

    for (int i = recordsBefore; i < recordsBefore + newRecords; ++i)
    {
        const auto record = history.getRecord (i);
        EXPECT_NEAR (record.measurementTime - history.getRecord (i - 1).measurementTime, 0.1, 1.0e-9) << i;
        EXPECT_NEAR (record.momentary, before.momentary, 0.05f) << i;

        if (i < recordsBefore + newRecords - 1)
        {
            EXPECT_NEAR (record.truePeak, -20.0f, 0.1f) << i;
        }
    }
}

TEST_F (RealtimeSafety, HistoryKeepsAppendingWithoutAllocatingWhileTheCapacityStepRuns)
{
    auto& history = processor->getHistory();
    history.clear();

    // Two hours of records; the capacity step runs every 10 s of records on
    // "the message thread" (unarmed), the appends run armed.
    int appendAllocations = 0;

    for (int second = 0; second < 7200; second += 10)
    {
        {
            ArmedScope scope;

            for (int i = 0; i < 100; ++i)
                history.appendLoudness (-23.0f, -23.0f, -23.0f, -24.0f, -22.0f);

            appendAllocations += allocations.load();
        }

        history.ensureCapacity();
    }

    EXPECT_EQ (appendAllocations, 0);
    EXPECT_EQ (history.getNumberOfRecords(), 72000);
    EXPECT_GE (history.getCapacity(), (size_t) (72000 + LoudnessHistoryData::headroomRecords));
}

// The chunks the capacity step prepares (unarmed: the message thread) are all
// the audio thread needs: crossing into the next chunk, passing the limit
// into a retired chunk and a reset allocate nothing.
TEST_F (RealtimeSafety, HistoryCrossesChunksAndTheLimitWithoutAllocating)
{
    constexpr int hour = LoudnessHistoryData::recordsPerChunk;
    LoudnessHistoryData history (2 * hour, LoudnessHistoryData::Upkeep::caller);
    constexpr int resetAt = 4 * 3600;
    int appendAllocations = 0;

    for (int second = 0; second < 5 * 3600; second += 10)
    {
        if (second == resetAt)
        {
            EXPECT_GT (history.getRecord (0).measurementTime, 2 * 3600.0) << "the limit dropped nothing";
        }

        {
            ArmedScope scope;

            if (second == resetAt)
                history.clear();

            for (int i = 0; i < 100; ++i)
            {
                history.appendLoudness (-23.0f, -23.0f, -23.0f, -24.0f, -22.0f);
                history.setTruePeak (-1.0f, -1.0f);
            }

            appendAllocations += allocations.load();
        }

        history.ensureCapacity();
    }

    EXPECT_EQ (appendAllocations, 0);
    EXPECT_EQ (history.getNumberOfRecords(), hour);
}

namespace
{
    // Pages this thread touched for the first time (minor faults).
    long firstTouchesOfThisThread()
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    }

    template <typename Condition>
    bool waitUntil (Condition condition, std::chrono::seconds timeout = std::chrono::seconds (20))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }
}

// No message loop runs here, as in an offline bounce or a host that renders
// far faster than real time: the store's capacity thread alone keeps it ahead,
// so hour after hour of records costs the audio thread no allocation and no
// first touch of a page (which a chunk built on the audio thread cost at every
// whole hour: milliseconds of one block).
TEST_F (RealtimeSafety, HistoryCrossesHoursWithoutAllocatingOrTouchingFreshPages)
{
    LoudnessHistoryData history;
    const auto readyAhead = [&history]
    {
        const auto records = (size_t) history.getNumberOfRecords();
        return history.getCapacity() >= records + LoudnessHistoryData::headroomRecords
            && history.getRecordsReadyAhead() >= LoudnessHistoryData::preparedAheadRecords;
    };

    int appendAllocations = 0;
    long firstTouches = 0;

    // A host that plays and loops back every ten seconds: each jump starts a
    // run of the host's position, which goes into space made ready ahead too.
    juce::AudioPlayHead::PositionInfo position;
    position.setIsPlaying (true);
    position.setBpm (123.0);
    position.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    history.setHostPosition (&position);

    // A minute of records at a time, three hours, as fast as the store is ready.
    for (int minute = 0; minute < 180; ++minute)
    {
        ASSERT_TRUE (waitUntil (readyAhead)) << "the store was not made ready ahead at minute " << minute;

        ArmedScope scope;
        const auto touchesBefore = firstTouchesOfThisThread();

        for (int i = 0; i < 600; ++i)
        {
            const double seconds = 60.0 + (i % 100) * 0.1 + (minute % 7) * 0.013;
            position.setTimeInSeconds (seconds);
            position.setPpqPosition (seconds * 123.0 / 60.0);
            history.appendLoudness (-23.0f, -23.0f, -23.0f, -24.0f, -22.0f);
            history.setTruePeak (-1.0f, -1.0f);
        }

        // The first minute warms this thread's stack.
        if (minute > 0)
        {
            firstTouches += firstTouchesOfThisThread() - touchesBefore;
            appendAllocations += allocations.load();
        }
    }

    EXPECT_EQ (appendAllocations, 0);
    EXPECT_EQ (firstTouches, 0);
    EXPECT_EQ (history.getNumberOfRecords(), 3 * LoudnessHistoryData::recordsPerHour);
}

TEST_F (RealtimeSafety, TransportRulesOnTheAudioThreadAllocateNothing)
{
    processor->resetWhenPlaybackStarts = true;
    processor->turnPauseOffWhenPlaybackStarts = true;
    processor->pauseWhenPlaybackStops = true;
    processor->adjustWhenPlaybackStops = true;

    const auto signal = TestSignals::sine (2, { 0, 1 }, 440.0, -30.0, sampleRate, 30 * 48000);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    const auto run = [&] (int blocks, bool playing)
    {
        playHead.playing = playing;

        for (int i = 0; i < blocks; ++i, position += blockSize)
        {
            block.copyFrom (0, 0, signal, 0, position, blockSize);
            block.copyFrom (1, 0, signal, 1, position, blockSize);
            processor->processBlock (block, midi);
        }
    };

    // Warm-up, including one start and stop.
    run (20, true);
    run (5, false);
    ASSERT_TRUE (processor->getTruePeakMeter().waitUntilReady());

    ArmedScope scope;
    run (1, true);     // start: reset, pause off
    run (1000, true);  // ~10 s of programme
    run (1, false);    // stop: pause, adjust to
    const int allocationsSeen = allocations.load();
    const int threadsSeen = threadsStarted.load();
    armed = false;

    EXPECT_EQ (allocationsSeen, 0);
    EXPECT_EQ (threadsSeen, 0);
    EXPECT_TRUE (processor->pauseParameter->get());
    EXPECT_NEAR (processor->adjustmentGainParameter->get(),
                 processor->adjustmentTargetParameter->get() - processor->getIntegratedLoudness (false), 0.01f);
}

// The settings window writes the oversampling, the measurement method and the
// sync group while the host keeps calling processBlock: the processor's timer
// rebuilds what they need on its own thread, never on the audio thread.
TEST_F (RealtimeSafety, MeasurementOptionsChangedWhileAudioRunsAllocateNothingOnTheAudioThread)
{
    processor->automaticOversampling = false;
    tick();

    const auto signal = TestSignals::sine (2, { 0, 1 }, 997.0, -20.0, sampleRate, 48000);
    std::atomic<bool> warm { false };
    std::atomic<bool> running { true };
    std::atomic<int> audioAllocations { -1 };
    std::atomic<int> audioThreads { -1 };
    std::atomic<int> blocks { 0 };

    // The host's audio thread: a block at a time, armed after warm-up.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const int blocksInSignal = signal.getNumSamples() / blockSize;

        for (int i = 0; running.load(); i = (i + 1) % blocksInSignal)
        {
            if (warm.load() && ! armed)
            {
                allocations = 0;
                threadsStarted = 0;
                armed = true;
            }

            block.copyFrom (0, 0, signal, 0, i * blockSize, blockSize);
            block.copyFrom (1, 0, signal, 1, i * blockSize, blockSize);
            processor->processBlock (block, midi);
            blocks.fetch_add (1);
        }

        audioAllocations = allocations.load();
        audioThreads = threadsStarted.load();
        armed = false;
    });

    while (blocks.load() < 40)
        juce::Thread::sleep (1);

    ASSERT_TRUE (processor->getTruePeakMeter().waitUntilReady());
    warm = true;

    const struct
    {
        int exponent, method, syncGroup;
    } edits[] = { { 0, 1, 7 }, { 4, 2, 0 }, { 1, 1, 32 }, { 3, 2, 1 }, { 2, 1, 0 } };

    for (const auto& edit : edits)
    {
        processor->oversamplingExponent = edit.exponent;
        processor->integratedMeasurementMethod = edit.method;
        *processor->syncGroupParameter = edit.syncGroup;
        tick();
        EXPECT_TRUE (processor->getTruePeakMeter().waitUntilReady());
        juce::Thread::sleep (30);
    }

    const int blocksBefore = blocks.load();

    while (blocks.load() < blocksBefore + 40)
        juce::Thread::sleep (1);

    running = false;
    audio.join();

    EXPECT_EQ (audioAllocations.load(), 0);
    EXPECT_EQ (audioThreads.load(), 0);
    EXPECT_EQ (processor->getTruePeakMeter().getExponent(), 2);
    EXPECT_GT (processor->getMomentaryLoudness(), -30.0f) << "the measurement went on";
}
