#pragma once

// Where a long call spends its time: a watchdog thread reads the measured
// thread's own CPU clock while a call runs, and once the call has taken more
// than the threshold of that thread's CPU it interrupts the thread, whose
// signal handler notes its stack. The stack is printed after the call, away
// from the handler. A bench tool: the handler's backtrace() is not
// async-signal-safe in general, which a measurement run can live with.

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

class StallCatcher
{
public:
    explicit StallCatcher (double thresholdMs) : threshold (thresholdMs)
    {
        instance() = this;
        measured = pthread_self();
        pthread_getcpuclockid (measured, &measuredClock);

        struct sigaction action {};
        action.sa_handler = [] (int) { instance()->noteStack(); };
        sigemptyset (&action.sa_mask);
        sigaction (SIGUSR2, &action, nullptr);

        watchdog = std::thread ([this] { watch(); });
    }

    ~StallCatcher()
    {
        stopping = true;
        watchdog.join();
        signal (SIGUSR2, SIG_DFL);
        instance() = nullptr;
    }

    // The measured thread, around each call.
    void callStarts()
    {
        caught = false;
        callStartCpuNs.store (cpuNowNs(), std::memory_order_release);
    }

    // True when the call was caught; its stack goes to standard error.
    bool callEnds()
    {
        callStartCpuNs.store (-1, std::memory_order_release);

        if (! stackNoted.exchange (false))
            return false;

        std::fprintf (stderr, "  stack of a call past %.1f ms of CPU:\n", threshold);
        backtrace_symbols_fd (frames, frameCount, STDERR_FILENO);
        return true;
    }

private:
    static StallCatcher*& instance()
    {
        static StallCatcher* current = nullptr;
        return current;
    }

    long long cpuNowNs() const
    {
        timespec now {};
        clock_gettime (measuredClock, &now);
        return (long long) now.tv_sec * 1000000000LL + now.tv_nsec;
    }

    void watch()
    {
        while (! stopping)
        {
            const auto start = callStartCpuNs.load (std::memory_order_acquire);

            if (start >= 0 && ! caught && (double) (cpuNowNs() - start) * 1.0e-6 > threshold)
            {
                caught = true;
                pthread_kill (measured, SIGUSR2);
            }

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    void noteStack()
    {
        frameCount = backtrace (frames, maxFrames);
        stackNoted = true;
    }

    static constexpr int maxFrames = 48;
    const double threshold;
    pthread_t measured {};
    clockid_t measuredClock {};
    std::thread watchdog;
    std::atomic<bool> stopping { false };
    std::atomic<bool> caught { false };
    std::atomic<bool> stackNoted { false };
    std::atomic<long long> callStartCpuNs { -1 };
    void* frames[maxFrames] {};
    int frameCount = 0;
};
