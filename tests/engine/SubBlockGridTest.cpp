/*
 * Tests a grid that splits each second into 100 steps of whole samples, each step the rate divided
 * by 100 rounded down or up so that the steps end on the sample at or below each 10 ms mark. The
 * tests check step lengths at many rates, that lengthOfSteps looks ahead to the same sum as
 * stepping one by one, that blocks of stepsPerBlock steps carry the phase, that setPhase joins the
 * same pattern, and that unusable rates fall back to fixed lengths.
 */
#include "engine/SubBlockGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // The grid is taken by value, so the steps are taken on a copy and the caller's grid keeps its
    // phase; the lookahead test relies on this to compare from the same start.
    std::vector<int> stepLengths (SubBlockGrid grid, int steps)
    {
        std::vector<int> lengths;

        for (int i = 0; i < steps; ++i)
        {
            lengths.push_back (grid.currentStepLength());
            grid.advance();
        }

        return lengths;
    }
}

TEST (SubBlockGrid, StepsAddUpToTheSecondAtEveryRate)
{
    for (const double rate : { 8000.0, 11025.0, 22050.0, 44100.0, 47952.0, 48000.0, 88200.0, 176400.0, 352800.0 })
    {
        SCOPED_TRACE (rate);
        SubBlockGrid grid;
        grid.setSampleRate (rate);
        const auto lengths = stepLengths (grid, 1000);
        // The cast binds to rate before the integer division: at 47952 this gives 479, so every
        // step must be 479 or 480.
        const int shortest = (int) rate / 100;

        // Every stretch of 100 steps is one second, wherever it starts; every
        // step is rate / 100 rounded down or up; the k-th step ends at the
        // whole sample at or below k * 10 ms.
        int64_t end = 0;

        for (size_t k = 0; k < lengths.size(); ++k)
        {
            EXPECT_TRUE (lengths[k] == shortest || lengths[k] == shortest + 1) << k;
            end += lengths[k];
            // At 22050 the first two ends are floor (220.5) = 220 and floor (441) = 441, giving
            // steps of 220 and 221.
            EXPECT_EQ (end, (int64_t) std::floor ((double) (k + 1) * rate / 100.0)) << k;

            if (k + 100 <= lengths.size())
            {
                int64_t second = 0;

                for (size_t i = k; i < k + 100; ++i)
                    second += lengths[i];

                // Holds because every rate in the list is a whole number of samples per second.
                EXPECT_EQ (second, (int64_t) rate) << k;
            }
        }
    }
}

TEST (SubBlockGrid, LengthsAheadMatchTheStepsTakenOneByOne)
{
    SubBlockGrid grid;
    grid.setSampleRate (47952.0);

    // 130 starting points cover more than one full second of 100 steps, so every phase is tried at
    // least once.
    for (int start = 0; start < 130; ++start)
    {
        for (const int steps : { 1, 4, 10, 40, 300 })
        {
            const auto lengths = stepLengths (grid, steps);
            int sum = 0;

            for (const int length : lengths)
                sum += length;

            EXPECT_EQ (grid.lengthOfSteps (steps), sum) << start << ", " << steps;
        }

        // Only the original grid moves here, one step per round.
        grid.advance();
    }
}

TEST (SubBlockGrid, PatternsAtTheRatesThatNeedThem)
{
    SubBlockGrid grid;
    grid.setSampleRate (22050.0);
    // 22050 / 100 = 220.5, so short and long steps alternate.
    EXPECT_EQ (stepLengths (grid, 4), (std::vector<int> { 220, 221, 220, 221 }));
    EXPECT_EQ (grid.currentBlockLength(), 2205);

    grid.setSampleRate (11025.0);
    // 11025 / 100 = 110.25, so every fourth step is one sample longer.
    EXPECT_EQ (stepLengths (grid, 8), (std::vector<int> { 110, 110, 110, 111, 110, 110, 110, 111 }));

    // Blocks of 1102 and 1103 samples, the phase carried from one to the next.
    std::vector<int> blocks;

    for (int b = 0; b < 4; ++b)
    {
        blocks.push_back (grid.currentBlockLength());
        grid.advance (SubBlockGrid::stepsPerBlock);
    }

    EXPECT_EQ (blocks, (std::vector<int> { 1102, 1103, 1102, 1103 }));

    // A phase handed over from elsewhere continues the same pattern.
    SubBlockGrid follower;
    follower.setSampleRate (11025.0);
    // A grid placed mid-second gets the block length the pattern gives there, 1103, not the 1102 a
    // fresh grid starts with.
    follower.setPhase (50);
    EXPECT_EQ (follower.currentBlockLength(), 1103);
}

TEST (SubBlockGrid, NonsenseRatesGiveStepsOfOneSample)
{
    // Zero, negative, NaN and rates below 100 all give one-sample steps; an infinite rate gives a
    // capped length instead.
    for (const double rate : { 0.0, -48000.0, 99.0, std::nan (""), HUGE_VAL })
    {
        SubBlockGrid grid;
        grid.setSampleRate (rate);
        const auto lengths = stepLengths (grid, 3);

        if (rate == HUGE_VAL)
            EXPECT_EQ (lengths, (std::vector<int> (3, 10000000)));
        else
            EXPECT_EQ (lengths, (std::vector<int> (3, 1))) << rate;
    }
}
