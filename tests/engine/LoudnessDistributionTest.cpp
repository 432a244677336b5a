#include "engine/LoudnessDistribution.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    double energyOf (double loudness) { return std::pow (10.0, (loudness + 0.691) / 10.0); }
    double loudnessOf (double energy) { return 10.0 * std::log10 (energy) - 0.691; }

    // The rules as a plain meter applies them to a list of every value.
    struct PlainList
    {
        std::vector<double> values;

        void add (double loudness)
        {
            if (loudness > -70.0)
                values.push_back (loudness);
        }

        std::vector<double> above (double gate) const
        {
            std::vector<double> passing;
            std::copy_if (values.begin(), values.end(), std::back_inserter (passing), [gate] (double v) { return v > gate; });
            std::sort (passing.begin(), passing.end());
            return passing;
        }

        double gatedMean (double gate) const
        {
            const auto passing = above (gate);
            double energy = 0.0;

            for (const auto v : passing)
                energy += energyOf (v);

            return loudnessOf (energy / (double) passing.size());
        }

        double percentile (double gate, double fraction) const
        {
            const auto passing = above (gate);
            return passing[(size_t) ((double) (passing.size() - 1) * fraction + 0.5)];
        }
    };

    // Programme-like spreads: a loud body and quiet passages, some values
    // within hundredths of an LU of the gates asked below.
    struct Spread
    {
        const char* name;
        double centre, width;
        int count;
    };
}

TEST (LoudnessDistribution, GatedMeanAndPercentilesAsFromAListOfEveryValue)
{
    const Spread spreads[] = {
        { "narrow body", -23.0, 3.0, 5000 },
        { "wide programme", -30.0, 30.0, 20000 },
        { "few values", -16.0, 1.0, 7 },
        { "one value", -40.0, 0.0, 1 },
    };

    juce::Random random (1770);

    for (const auto& s : spreads)
    {
        SCOPED_TRACE (s.name);
        LoudnessDistribution distribution;
        PlainList list;

        for (int i = 0; i < s.count; ++i)
        {
            const double loudness = s.centre + s.width * (random.nextDouble() - 0.5);
            distribution.add (loudness, energyOf (loudness));
            list.add (loudness);
        }

        // Gates through the middle of the 0.1 LU bins, and on their edges.
        for (const double gate : { -70.0, s.centre - 10.0, s.centre - 0.37, s.centre - 0.05, s.centre + 0.012 })
        {
            SCOPED_TRACE ("gate " + juce::String (gate, 3));
            const auto passing = list.above (gate);
            const auto sum = distribution.sumAbove (gate);
            ASSERT_NEAR (sum.count, (double) passing.size(), 1.0);

            if (passing.empty())
            {
                EXPECT_FALSE (distribution.percentileAbove (gate, 0.1).has_value());
                continue;
            }

            EXPECT_NEAR (loudnessOf (sum.energy / sum.count), list.gatedMean (gate), 0.001);

            for (const double fraction : { 0.0, 0.1, 0.5, 0.95, 1.0 })
            {
                const auto percentile = distribution.percentileAbove (gate, fraction);
                ASSERT_TRUE (percentile.has_value());
                EXPECT_NEAR (*percentile, list.percentile (gate, fraction), 0.001) << "fraction " << fraction;
            }
        }
    }
}

// Blocks a hair above the gate count, a hair below do not, though both lie
// in the same 0.1 LU bin: deciding per bin dropped or kept them all.
TEST (LoudnessDistribution, TheGateSplitsABinByEachValuesOwnLoudness)
{
    LoudnessDistribution distribution;

    for (const double loudness : { -32.79, -32.77, -32.76, -32.76, -20.0 })
        distribution.add (loudness, energyOf (loudness));

    EXPECT_EQ (distribution.sumAbove (-32.775).count, 4.0);
    EXPECT_EQ (distribution.sumAbove (-32.765).count, 3.0);
    EXPECT_NEAR (distribution.sumAbove (-32.78).energy, 2.0 * energyOf (-32.76) + energyOf (-32.77) + energyOf (-20.0),
                 1.0e-3 * energyOf (-32.76));
}

TEST (LoudnessDistribution, KeepsOnlyWhatPassesTheAbsoluteGateAndEmptiesOnClear)
{
    LoudnessDistribution distribution;

    for (const double loudness : { -70.0, -75.0, -HUGE_VAL, std::nan (""), -400.0 })
        distribution.add (loudness, 1.0e-9);

    EXPECT_TRUE (distribution.isEmpty());
    EXPECT_FALSE (distribution.percentileAbove (-70.0, 0.5).has_value());

    // Louder than anything real still counts, with its own energy.
    distribution.add (250.0, energyOf (250.0));
    distribution.add (-69.99, energyOf (-69.99));
    EXPECT_EQ (distribution.sumAbove (-70.0).count, 2.0);
    EXPECT_NEAR (loudnessOf (distribution.sumAbove (0.0).energy), 250.0, 1.0e-9);

    distribution.clear();
    EXPECT_TRUE (distribution.isEmpty());
    EXPECT_EQ (distribution.sumAbove (-70.0).count, 0.0);

    distribution.add (-23.0, energyOf (-23.0));
    EXPECT_NEAR (*distribution.percentileAbove (-70.0, 0.95), -23.0, 0.001);
}

namespace
{
    // A sanitizer's shadow memory is faulted in beside the program's own
    // pages, so there the count says nothing about ours.
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    constexpr bool faultsAreOursAlone = false;
   #elif defined (__has_feature)
    #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
    constexpr bool faultsAreOursAlone = false;
    #else
    constexpr bool faultsAreOursAlone = true;
    #endif
   #else
    constexpr bool faultsAreOursAlone = true;
   #endif

    long firstTouchesOfThisThread()
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    }
}

// A louder passage an hour into a programme must not make the audio thread
// fault in a page of fine counts: the upkeep thread has the pages a few LU
// around what was seen made resident ahead of it.
TEST (LoudnessDistribution, PagesAroundWhatWasSeenAreResidentBeforeTheyAreNeeded)
{
    LoudnessDistribution distribution;
    distribution.add (-23.0, energyOf (-23.0));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (! distribution.isResidentAroundWhatWasSeen() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_TRUE (distribution.isResidentAroundWhatWasSeen());

    // The values first: the maths library's own pages fault in on its
    // first calls, which is not what is counted here.
    const double margin = LoudnessDistribution::residentMarginLu - 0.01;
    std::vector<std::pair<double, double>> values;

    for (double loudness = -23.0 - margin; loudness <= -23.0 + margin; loudness += 0.001)
        values.push_back ({ loudness, energyOf (loudness) });

    const auto before = firstTouchesOfThisThread();

    for (const auto& [loudness, energy] : values)
        distribution.add (loudness, energy);

    if (faultsAreOursAlone)
    {
        EXPECT_EQ (firstTouchesOfThisThread() - before, 0);
    }
}
