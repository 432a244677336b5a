// Proves the audio-thread rules of processBlock: after warm-up it allocates
// nothing, takes no lock and starts no thread. The C library entry points are
// interposed for this test binary; they count calls made on the thread that
// has armed the counter and forward everything to glibc.

#include "support/ProcessorFixture.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);

namespace
{
    thread_local bool armed = false;
    std::atomic<int> allocations { 0 };
    std::atomic<int> locks { 0 };
    std::atomic<int> threadsStarted { 0 };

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
            threadsStarted = 0;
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
        count (locks);
        static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
        return real (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        count (locks);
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
    EXPECT_GT (locks.load(), 0);
}

TEST_F (RealtimeSafety, ProcessBlockAllocatesNothingLocksNothingStartsNoThread)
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
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        playHead.playing = c.playing;
        setGain (c.gainDb);
        *processor->pauseParameter = c.paused;
        tick();

        const auto signal = TestSignals::sine (2, { 0, 1 }, 440.0, -20.0, sampleRate, 10 * 48000);
        juce::AudioBuffer<float> block (2, c.blockSize);
        juce::MidiBuffer midi;

        // Warm-up: anything that is created lazily is created now.
        for (int i = 0; i < 20; ++i)
        {
            block.copyFrom (0, 0, signal, 0, i * c.blockSize, c.blockSize);
            block.copyFrom (1, 0, signal, 1, i * c.blockSize, c.blockSize);
            processor->processBlock (block, midi);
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
        EXPECT_EQ (locks.load(), 0);
        EXPECT_EQ (threadsStarted.load(), 0);
    }
}
