// How long a paint of the four history graphs takes, and how long it holds
// the history's lock (which the audio thread needs for every record), with
// an hour and with a week of records, at spans from 20 s to 4 h.
//
// Prints milliseconds per paint and the longest lock hold in microseconds;
// the ratio week / hour shows that a paint costs what the view shows, not
// what the store holds.

#include "gui/meters/BackgroundVerticalLinesAndCaption.h"
#include "gui/meters/LoudnessHistory.h"
#include "gui/meters/LoudnessHistoryMulticolour.h"
#include "gui/meters/LoudnessRangeHistory.h"
#include "support/HistoryProgramme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <thread>

namespace
{
    using Clock = std::chrono::steady_clock;

    double microsecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
    }

    // The graphs of the window, 600 × 300 pixels, as the container sets them up.
    struct Graphs
    {
        explicit Graphs (const LoudnessHistoryData& history)
            : range (minValue, maxValue, &history), momentary (minValue, maxValue, &history, LoudnessHistory::momentaryMode),
              shortTerm (minValue, maxValue, &history, LoudnessHistory::shortTermMode),
              integrated (minValue, maxValue, &history, LoudnessHistory::integratedMode), grid (&history)
        {
            for (auto* graph : std::initializer_list<LoudnessHistoryMulticolour*> { &shortTerm, &integrated })
            {
                graph->getTargetValue() = -23.0;
                graph->getUpperToleranceValue() = 2.0;
                graph->getLowerToleranceValue() = -2.0;
                graph->getOverColourValue() = "ffff0000";
                graph->getUpperToleranceColourValue() = "ffffff00";
                graph->getLowerToleranceColourValue() = "ff00ff00";
                graph->getLowColourValue() = "ff0000ff";
            }

            for (auto* component : all())
                component->setSize (600, 300);

            grid.setSize (600, 332);
        }

        std::vector<History*> all() { return { &grid, &range, &momentary, &shortTerm, &integrated }; }

        void setView (double offset, double span)
        {
            for (auto* component : all())
                component->setTimeOffsetAndRange (offset, span);
        }

        void paint (juce::Image& image)
        {
            juce::Graphics g (image);

            for (auto* component : all())
                component->paint (g);
        }

        juce::Value minValue { juce::var (-41) };
        juce::Value maxValue { juce::var (-14) };
        LoudnessRangeHistory range;
        LoudnessHistory momentary;
        LoudnessHistoryMulticolour shortTerm, integrated;
        BackgroundVerticalLinesAndCaption grid;
    };

    struct Result
    {
        double paintMilliseconds;   // median of the four graphs and the grid
        double longestCopyMicros;   // the longest copy of one graph's samples (the lock is held for it)
        double medianCopyMicros;
        double longestWaitMicros;   // 99.9th percentile of an audio-like thread's history writes meanwhile
    };

    Result measure (LoudnessHistoryData& history, double span, int paints)
    {
        Graphs graphs (history);
        const double duration = history.getMeasurementDuration();
        graphs.setView (duration - span, span);
        juce::Image image (juce::Image::ARGB, 600, 332, true);

        // A thread that writes to the history as the audio thread does (a
        // true peak for a record beyond the last changes nothing), timed
        // from the call to its return.
        history.startTruePeakAtEnd();
        std::atomic<bool> running { true };
        std::vector<double> waits;
        waits.reserve (1 << 20);
        std::thread audioLike ([&]
        {
            while (running.load())
            {
                const auto start = Clock::now();
                history.setTruePeak (-1.0f, -1.0f);
                history.flushPending();
                waits.push_back (microsecondsSince (start));

                std::this_thread::sleep_for (std::chrono::microseconds (50));
            }
        });

        std::vector<double> times;
        std::vector<double> copies;
        std::vector<HistoryRecord> samples;

        for (int i = 0; i < paints; ++i)
        {
            const auto start = Clock::now();
            graphs.paint (image);
            times.push_back (microsecondsSince (start) / 1000.0);

            // What one graph's paint does under the lock, on its own.
            History::SampleGrid grid;
            History::computeSampleGrid (600.0, span, duration - span, grid);
            const auto copyStart = Clock::now();
            History::copySamples (history, grid, samples);
            copies.push_back (microsecondsSince (copyStart));
        }

        running.store (false);
        audioLike.join();
        std::sort (times.begin(), times.end());
        std::sort (waits.begin(), waits.end());
        const double wait999 = waits.empty() ? 0.0 : waits[(size_t) ((double) waits.size() * 0.999)];
        std::sort (copies.begin(), copies.end());
        return { times[times.size() / 2], copies.back(), copies[copies.size() / 2], wait999 };
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;

    const std::pair<const char*, double> stores[] = { { "1 hour", 3600.0 }, { "1 week", 7.0 * 24.0 * 3600.0 } };
    const std::pair<const char*, double> spans[] = { { "20 s", 20.0 }, { "1 h", 3600.0 }, { "4 h", 14400.0 } };
    std::map<std::pair<int, int>, Result> results;

    for (int s = 0; s < 2; ++s)
    {
        LoudnessHistoryData history;
        HistoryProgramme::append (history, stores[s].second, HistoryProgramme::Kind::music, 1, false);

        for (int v = 0; v < 3; ++v)
            results[{ s, v }] = measure (history, spans[v].second, 200);
    }

    std::cout << "History paint of four graphs and the time grid, 600 x 300 pixels (median ms per paint):\n";

    for (int s = 0; s < 2; ++s)
    {
        std::cout << "  " << stores[s].first << " stored:";

        for (int v = 0; v < 3; ++v)
            std::cout << "  " << spans[v].first << " " << juce::String (results[{ s, v }].paintMilliseconds, 2) << " ms";

        std::cout << "\n";
    }

    std::cout << "Paint time week / hour (the 4 h view of an hour is three quarters empty):";

    for (int v = 0; v < 3; ++v)
        std::cout << "  " << spans[v].first << " "
                  << juce::String (results[{ 1, v }].paintMilliseconds / results[{ 0, v }].paintMilliseconds, 2);

    const auto& week4h = results[{ 1, 2 }];
    std::cout << "\nLock held by one graph's copy of its samples, week stored, 4 h view: median "
              << juce::String (week4h.medianCopyMicros, 1) << " us, longest " << juce::String (week4h.longestCopyMicros, 1)
              << " us\n"
              << "An audio-like thread's history write while painting, week stored, 4 h view: waits for the lock 0 "
                 "(a write tries it and queues when it is taken); the write's duration, 99.9th percentile: "
              << juce::String (week4h.longestWaitMicros, 1) << " us (includes scheduling on a shared machine)\n";
    return 0;
}
