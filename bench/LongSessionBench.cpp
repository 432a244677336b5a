// Days of programme through one processor as fast as it runs, editor closed,
// as a broadcast user leaves the meter on a channel for a week: the resident
// memory over time, and the longest processBlock calls by the audio thread's
// own CPU time with the simulated time they fell on (a stall at whole hours
// shows as hours in that list). libebur128 measures the first hour of the
// same programme in the same run, for the CPU per second of audio.
//
// A thread's CPU clock also runs while a virtual machine's host has taken
// the processor away (steal time, which the guest cannot tell from its own
// work), and the kernel may charge its own work to whichever thread it
// interrupted: each long call is shown with the machine's steal time, and
// this thread's page faults and its time in its own code and in the kernel,
// over the stretch of about 40 ms around it.
//
//   dorvik_long_session_bench [--days N] [--no-true-peak] [--catch-stalls MS]
//
// (default: 1 day). --catch-stalls prints the stack of every call that takes
// more than MS of the thread's CPU, caught while it runs (StallCatcher).

#include "SessionProgramme.h"
#include "StallCatcher.h"

#include "processor/DorvikAudioProcessor.h"

#include <ebur128.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
    struct Call
    {
        double cpuMs, simulatedSeconds;
        long stealMs, pageFaults;
        double userMs, systemMs;
    };

    // The machine's steal time so far, in ms (the eighth figure of the
    // "cpu" line of /proc/stat, in clock ticks).
    long stealMilliseconds()
    {
        unsigned long long user, nice, system, idle, iowait, irq, softirq, steal = 0;

        if (FILE* stat = std::fopen ("/proc/stat", "r"))
        {
            if (std::fscanf (stat, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &system, &idle, &iowait,
                             &irq, &softirq, &steal) != 8)
                steal = 0;

            std::fclose (stat);
        }

        return (long) (steal * 1000 / (unsigned long long) sysconf (_SC_CLK_TCK));
    }

    // This thread's page faults and its CPU time in its own code and in the
    // kernel's.
    struct ThreadUsage
    {
        long pageFaults = 0;
        double userMs = 0.0, systemMs = 0.0;

        static ThreadUsage now()
        {
            rusage usage {};
            getrusage (RUSAGE_THREAD, &usage);
            const auto ms = [] (const timeval& t) { return (double) t.tv_sec * 1.0e3 + (double) t.tv_usec * 1.0e-3; };
            return { usage.ru_minflt + usage.ru_majflt, ms (usage.ru_utime), ms (usage.ru_stime) };
        }
    };

    double libebur128CpuPerSecond (const juce::AudioBuffer<float>& minute, bool truePeak)
    {
        const int mode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | (truePeak ? EBUR128_MODE_TRUE_PEAK : 0);
        auto* state = ebur128_init (2, (unsigned long) SessionProgramme::sampleRate, mode);
        std::vector<float> interleaved ((size_t) minute.getNumSamples() * 2);

        for (int i = 0; i < minute.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                interleaved[(size_t) (2 * i + ch)] = minute.getSample (ch, i);

        const int minutes = 10;
        const auto start = SessionProgramme::threadCpuMilliseconds();

        for (int m = 0; m < minutes; ++m)
            for (int i = 0; i + SessionProgramme::blockSize <= minute.getNumSamples(); i += SessionProgramme::blockSize)
                ebur128_add_frames_float (state, interleaved.data() + 2 * i, (size_t) SessionProgramme::blockSize);

        const auto elapsed = SessionProgramme::threadCpuMilliseconds() - start;
        ebur128_destroy (&state);
        return elapsed / (minutes * 60.0);
    }
}

int main (int argc, char** argv)
{
    double days = 1.0;
    double stallThresholdMs = 0.0;
    bool truePeak = true;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--days" && i + 1 < argc)
            days = juce::jmax (0.01, juce::String (argv[++i]).getDoubleValue());
        else if (argument == "--no-true-peak")
            truePeak = false;
        else if (argument == "--catch-stalls" && i + 1 < argc)
            stallThresholdMs = juce::jmax (0.1, juce::String (argv[++i]).getDoubleValue());
    }

    const auto minute = SessionProgramme::minute();
    const auto residentAtStart = SessionProgramme::residentMegabytes();

    auto processor = std::make_unique<DorvikAudioProcessor>();
    processor->measureTruePeak = truePeak;
    processor->prepareToPlay (SessionProgramme::sampleRate, SessionProgramme::blockSize);
    processor->timerCallback();
    processor->getTruePeakMeter().waitUntilReady();
    const auto residentFresh = SessionProgramme::residentMegabytes();

    std::cout << "Long session: " << days << " simulated days of 48 kHz stereo programme in blocks of "
              << SessionProgramme::blockSize << ", true peak " << (truePeak ? "on" : "off") << "\n"
              << "  resident at start " << juce::String (residentAtStart, 1) << " MB, with a fresh instance "
              << juce::String (residentFresh, 1) << " MB\n";

    juce::AudioBuffer<float> block (2, SessionProgramme::blockSize);
    juce::MidiBuffer midi;
    const auto totalBlocks = (long long) (days * 86400.0 * SessionProgramme::sampleRate / SessionProgramme::blockSize);
    const int blocksPerMinute = minute.getNumSamples() / SessionProgramme::blockSize;
    const auto blocksPerReport = (long long) (6 * 3600 * SessionProgramme::sampleRate / SessionProgramme::blockSize);
    std::vector<Call> longest;
    // Calls counted in 1 µs bins up to 50 ms: a list of every call would
    // itself grow the resident memory this bench watches.
    std::vector<long long> callsPerMicrosecond (50000, 0);
    double totalCpu = 0.0;
    // Taken again every 4096 calls (about 40 ms as fast as it runs).
    std::unique_ptr<StallCatcher> stalls;

    if (stallThresholdMs > 0.0)
        stalls = std::make_unique<StallCatcher> (stallThresholdMs);

    long stealBefore = stealMilliseconds();
    auto usageBefore = ThreadUsage::now();

    for (long long n = 0; n < totalBlocks; ++n)
    {
        if (n % 4096 == 0)
        {
            stealBefore = stealMilliseconds();
            usageBefore = ThreadUsage::now();
        }

        const int offset = (int) (n % blocksPerMinute) * SessionProgramme::blockSize;

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, minute, ch, offset, SessionProgramme::blockSize);

        const auto start = SessionProgramme::threadCpuMilliseconds();
        if (stalls != nullptr)
            stalls->callStarts();

        processor->processBlock (block, midi);
        const auto cpu = SessionProgramme::threadCpuMilliseconds() - start;

        if (stalls != nullptr && stalls->callEnds())
            std::cerr << "  (" << juce::String (cpu, 3) << " ms at "
                      << SessionProgramme::simulatedTime ((double) (n + 1) * SessionProgramme::blockSize / SessionProgramme::sampleRate)
                      << ")\n";
        totalCpu += cpu;
        ++callsPerMicrosecond[(size_t) juce::jlimit (0, (int) callsPerMicrosecond.size() - 1, (int) (cpu * 1000.0))];

        const double simulated = (double) (n + 1) * SessionProgramme::blockSize / SessionProgramme::sampleRate;

        if (longest.size() < 8 || cpu > longest.back().cpuMs)
        {
            const auto usage = ThreadUsage::now();
            longest.push_back ({ cpu, simulated, stealMilliseconds() - stealBefore, usage.pageFaults - usageBefore.pageFaults,
                                 usage.userMs - usageBefore.userMs, usage.systemMs - usageBefore.systemMs });
            std::sort (longest.begin(), longest.end(), [] (const Call& a, const Call& b) { return a.cpuMs > b.cpuMs; });

            if (longest.size() > 8)
                longest.pop_back();
        }

        if ((n + 1) % blocksPerReport == 0)
            std::cout << "  " << SessionProgramme::simulatedTime (simulated) << ": resident "
                      << juce::String (SessionProgramme::residentMegabytes(), 1) << " MB, "
                      << processor->getHistory().getNumberOfRecords() << " history records\n";
    }

    const auto percentile = [&] (double p)
    {
        const auto wanted = (long long) ((double) totalBlocks * p);
        long long seen = 0;

        for (size_t us = 0; us < callsPerMicrosecond.size(); ++us)
            if ((seen += callsPerMicrosecond[us]) > wanted)
                return (double) us / 1000.0;

        return (double) callsPerMicrosecond.size() / 1000.0;
    };
    const auto simulatedSeconds = (double) totalBlocks * SessionProgramme::blockSize / SessionProgramme::sampleRate;

    std::cout << "  at the end: resident " << juce::String (SessionProgramme::residentMegabytes(), 1) << " MB ("
              << juce::String (SessionProgramme::residentMegabytes() - residentFresh, 1) << " MB more than fresh)\n"
              << "  processBlock, thread CPU: p99.9 " << juce::String (percentile (0.999), 3) << " ms, p99.99 "
              << juce::String (percentile (0.9999), 3) << " ms; the longest:\n";

    for (const auto& call : longest)
        std::cout << "    " << juce::String (call.cpuMs, 3) << " ms at " << SessionProgramme::simulatedTime (call.simulatedSeconds)
                  << " (around it: the machine's steal time " << call.stealMs << " ms; this thread's page faults "
                  << call.pageFaults << ", CPU in its own code " << juce::String (call.userMs, 1) << " ms, in the kernel "
                  << juce::String (call.systemMs, 1) << " ms)\n";

    const auto ours = totalCpu / simulatedSeconds;
    const auto theirs = libebur128CpuPerSecond (minute, truePeak);
    std::cout << "  CPU per second of audio: ours " << juce::String (ours, 3) << " ms, libebur128 (ten minutes, same modes) "
              << juce::String (theirs, 3) << " ms, ours / libebur128 " << juce::String (ours / theirs, 2) << "\n";

    processor.reset();
    std::cout << "  resident after deleting the instance " << juce::String (SessionProgramme::residentMegabytes(), 1) << " MB\n";
    return 0;
}
