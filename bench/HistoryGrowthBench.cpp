// How long the history store's growth step stalls the message thread, with
// an hour, a hundred hours and a week (at the limit) of records stored, and
// how much memory a fresh store holds.
//
// "Copying" is the growth of one contiguous array, rebuilt here as it was:
// a new array an hour larger receives a copy of every record, and at the
// limit the oldest hour is erased from its front. "Chunked" is the store
// itself, whose step hangs in one hour-long chunk or retires the oldest one.
// Prints the longest and the median step in milliseconds.

#include "engine/LoudnessHistoryData.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <ctime>
#include <iostream>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;
    constexpr int hour = LoudnessHistoryData::recordsPerHour;

    struct Stalls
    {
        double longest = 0.0, median = 0.0, longestCpu = 0.0;
    };

    // This thread's own CPU time: a step's work without the time the
    // scheduler gave to other processes on a shared machine.
    double threadCpuMilliseconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1.0e3 + (double) now.tv_nsec * 1.0e-6;
    }

    Stalls measure (int repeats, const std::function<void()>& prepare, const std::function<void()>& step)
    {
        std::vector<double> milliseconds;
        double longestCpu = 0.0;

        for (int i = 0; i < repeats; ++i)
        {
            prepare();
            const auto cpuStart = threadCpuMilliseconds();
            const auto start = Clock::now();
            step();
            milliseconds.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
            longestCpu = std::max (longestCpu, threadCpuMilliseconds() - cpuStart);
        }

        std::sort (milliseconds.begin(), milliseconds.end());
        return { milliseconds.back(), milliseconds[milliseconds.size() / 2], longestCpu };
    }

    HistoryRecord recordOf (int block)
    {
        HistoryRecord record;
        record.measurementTime = (block + 1) * 0.1;
        record.momentary = record.shortTerm = record.integrated = -23.0f;
        return record;
    }

    // The step of the contiguous array on a store of count records: the copy
    // into a larger array, the erase at the limit, and freeing the old array.
    Stalls copyingStep (int count, int limit, int repeats)
    {
        std::vector<HistoryRecord> records;

        return measure (
            repeats,
            [&]
            {
                records.clear();
                records.shrink_to_fit();
                records.reserve ((size_t) count + hour);

                for (int i = 0; i < count; ++i)
                    records.push_back (recordOf (i));
            },
            [&]
            {
                std::vector<HistoryRecord> larger;
                larger.reserve (records.size() + (size_t) hour);
                larger.insert (larger.end(), records.begin(), records.end());

                if (larger.size() > (size_t) limit)
                    larger.erase (larger.begin(), larger.begin() + hour);

                records.swap (larger);
            });
    }

    // The store's own step, made each time the store holds count records:
    // past the limit the step brings it back below, so every repeat drops;
    // below the limit every repeat finds the store an hour fuller.
    Stalls chunkedStep (int count, bool pastTheLimit, int repeats)
    {
        LoudnessHistoryData history (LoudnessHistoryData::maximumRecords,
                                     LoudnessHistoryData::Upkeep::caller);
        int target = count;

        // Appends as the audio thread does, with the step every 10 s of
        // records, up to the record before the step.
        const auto fillTo = [&history] (int records)
        {
            while (history.getNumberOfRecords() < records - 1)
            {
                history.appendLoudness (-23.0f, -23.0f, -23.0f, -24.0f, -22.0f);

                if (history.getNumberOfRecords() % 100 == 0)
                    history.ensureCapacity();
            }

            history.appendLoudness (-23.0f, -23.0f, -23.0f, -24.0f, -22.0f);
        };

        return measure (
            repeats,
            [&]
            {
                fillTo (target);

                if (! pastTheLimit)
                    target += hour;
            },
            [&] { history.ensureCapacity(); });
    }

    juce::String megabytes (size_t bytes) { return juce::String ((double) bytes / (1024.0 * 1024.0), 2) + " MB"; }
}

int main()
{
    struct Store
    {
        const char* name;
        int records;
        int repeats;
    };

    // At one hour and a hundred hours the step grows the store; a week of
    // records plus one is past the limit, so the step drops the oldest hour.
    // The chunked store's step only grows once the headroom (half an hour)
    // is used up, so its stores are half an hour fuller.
    const Store stores[] = {
        { "1 h", hour, 20 },
        { "100 h", 100 * hour, 5 },
        { "a week (limit)", LoudnessHistoryData::maximumRecords + 1, 3 },
    };

    const auto figures = [] (const Stalls& stalls)
    {
        return juce::String (stalls.longest, 3) + " / " + juce::String (stalls.median, 3) + " / "
             + juce::String (stalls.longestCpu, 3) + " ms";
    };

    std::cout << "History growth step, message-thread stall in ms (longest / median / longest in the thread's own CPU time):\n";

    for (const auto& store : stores)
    {
        const auto before = copyingStep (store.records, LoudnessHistoryData::maximumRecords, store.repeats);
        const int chunkedRecords = store.records < LoudnessHistoryData::maximumRecords
                                     ? store.records + hour - LoudnessHistoryData::headroomRecords + 1
                                     : store.records;
        const auto after = chunkedStep (chunkedRecords, store.records > LoudnessHistoryData::maximumRecords, store.repeats);

        std::cout << "  " << store.name << " stored:  copying " << figures (before) << ",  chunked " << figures (after);

        if (after.median >= 0.001)
            std::cout << ",  median copying / chunked " << juce::String (before.median / after.median, 1);

        std::cout << "\n";
    }

    const LoudnessHistoryData fresh;
    std::cout << "History store reserved at start, per instance: " << megabytes (fresh.getReservedBytes()) << " ("
              << fresh.getReservedBytes() << " bytes: " << LoudnessHistoryData::preparedAheadRecords << " records of "
              << LoudnessHistoryData::bytesPerRecord << " bytes written ahead, and the chunk table; the rest of the hour is mapped, not resident)\n";
    return 0;
}
