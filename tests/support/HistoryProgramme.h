#pragma once

// History records of a made-up programme, for pictures and benchmarks of the
// history views that need hours or a week of measurement in a moment: the
// momentary loudness of speech-like or music-like material with scenes of
// different level, and the short-term, integrated and range values computed
// from it the way a meter would (power means, an ungated integral, the 10th
// and 95th percentile of the short-term loudness for the range).

#include "engine/LoudnessHistoryData.h"

#include <array>
#include <cmath>
#include <deque>
#include <random>

namespace HistoryProgramme
{
    enum class Kind
    {
        speech, // syllables and pauses, level steps between speakers
        music   // a denser programme with quiet and loud passages
    };

    // growLikeTheTimer: make room the way the store's timer does (an hour
    // ahead); without it the array doubles, which fills a week much faster.
    inline void append (LoudnessHistoryData& history, double seconds, Kind kind, unsigned seed = 1,
                        bool growLikeTheTimer = true)
    {
        std::mt19937 random (seed);
        std::normal_distribution<float> jitter (0.0f, kind == Kind::speech ? 4.0f : 1.5f);
        std::uniform_real_distribution<float> uniform (0.0f, 1.0f);

        const auto records = (juce::int64) (seconds * 10.0);
        std::deque<double> window; // the powers of the last 3 s
        double windowSum = 0.0, integralSum = 0.0;
        juce::int64 integralCount = 0;
        std::array<juce::int64, 800> histogram {}; // short-term in 0.1 LU bins from -80 LUFS
        juce::int64 histogramCount = 0;
        float rangeLow = -300.0f, rangeHigh = -300.0f;
        float sceneLevel = -23.0f;
        float peak = -100.0f;

        const auto toPower = [] (float lufs) { return std::pow (10.0, ((double) lufs + 0.691) / 10.0); };
        const auto toLufs = [] (double power) { return power > 0.0 ? (float) (-0.691 + 10.0 * std::log10 (power)) : -300.0f; };

        for (juce::int64 i = 0; i < records; ++i)
        {
            // A new scene every 20 to 90 s.
            if (i % 600 == 0 && uniform (random) < 0.4f)
                sceneLevel = -30.0f + 14.0f * uniform (random);

            float momentary;

            if (kind == Kind::speech)
            {
                // Syllables about four a second, pauses of about a second.
                const double phase = std::fmod ((double) i * 0.1, 7.3);
                const bool pause = phase > 6.1 || uniform (random) < 0.05f;
                momentary = pause ? sceneLevel - 25.0f + jitter (random)
                                  : sceneLevel + 3.0f * (float) std::sin ((double) i * 2.5) + jitter (random);
            }
            else
            {
                momentary = sceneLevel + 4.0f * (float) std::sin ((double) i * 0.013) + jitter (random);
            }

            momentary = juce::jmax (-70.0f, momentary);
            const double power = toPower (momentary);
            window.push_back (power);
            windowSum += power;

            if (window.size() > 30)
            {
                windowSum -= window.front();
                window.pop_front();
            }

            const float shortTerm = toLufs (windowSum / (double) window.size());
            integralSum += power;
            ++integralCount;
            const float integrated = toLufs (integralSum / (double) integralCount);

            if (i % 10 == 9)
            {
                ++histogram[(size_t) juce::jlimit (0, 799, (int) ((shortTerm + 80.0f) * 10.0f))];
                ++histogramCount;
            }

            // Percentiles, every second (a range is a slow value).
            if (i % 10 == 9 && histogramCount > 3)
            {
                juce::int64 seen = 0;
                rangeLow = rangeHigh = -300.0f;

                for (size_t bin = 0; bin < histogram.size(); ++bin)
                {
                    seen += histogram[bin];

                    if (rangeLow <= -300.0f && seen * 10 >= histogramCount)
                        rangeLow = -80.0f + 0.1f * (float) bin;

                    if (seen * 100 >= histogramCount * 95)
                    {
                        rangeHigh = -80.0f + 0.1f * (float) bin;
                        break;
                    }
                }
            }

            history.appendLoudness (momentary, shortTerm, integrated, rangeLow, rangeHigh);
            const float blockPeak = momentary + 12.0f + 2.0f * uniform (random);
            peak = juce::jmax (peak, blockPeak);
            history.setTruePeak (blockPeak, peak);

            if (growLikeTheTimer && i % LoudnessHistoryData::headroomRecords == 0)
                history.ensureCapacity();
        }

        // The last writes wait in the writer's queue while a reader (the
        // history's upkeep thread) holds the lock, until the writer's next
        // hand-over, as the audio thread's next block would make it.
        for (int attempt = 0; attempt < 10000 && ! history.flushPending(); ++attempt)
            juce::Thread::sleep (1);

        history.setMeasurementDuration ((float) (history.getLastRecord().measurementTime));
    }
}
