#include "engine/SampleGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // Audio of every length up to a few vector widths, so that a bad sample
    // lands in every lane of the vector loops and in the scalar rest.
    std::vector<float> audio (int length)
    {
        std::vector<float> samples ((size_t) length);
        juce::Random random (length);

        for (auto& sample : samples)
            sample = 2.0f * random.nextFloat() - 1.0f;

        return samples;
    }

    float largestOfAudio (const std::vector<float>& samples)
    {
        float largest = 0.0f;

        for (float sample : samples)
            if (SampleGuard::isAudio (sample))
                largest = juce::jmax (largest, std::abs (sample));

        return largest;
    }

    const float notAudio[] = { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               2.0f * SampleGuard::largestMagnitude, -2.0f * SampleGuard::largestMagnitude };
}

// The meter checks and measures a block in one pass; every sample counts,
// wherever it stands in the block.
TEST (SampleGuard, OnePassCheckFindsEveryBadSampleAndTheLargestMagnitude)
{
    for (int length = 0; length <= 37; ++length)
    {
        SCOPED_TRACE (length);
        auto samples = audio (length);
        float largest = -1.0f;
        EXPECT_TRUE (SampleGuard::isClean (samples.data(), length, largest));
        EXPECT_EQ (largest, largestOfAudio (samples));
        EXPECT_EQ (SampleGuard::peakOfRepaired (samples.data(), length), largestOfAudio (samples));

        for (int position = 0; position < length; ++position)
        {
            // The largest magnitude at this place, then a bad sample there.
            auto loud = samples;
            loud[(size_t) position] = -SampleGuard::largestMagnitude;
            EXPECT_TRUE (SampleGuard::isClean (loud.data(), length, largest)) << position;
            EXPECT_EQ (largest, SampleGuard::largestMagnitude) << position;

            for (const float bad : notAudio)
            {
                auto broken = samples;
                broken[(size_t) position] = bad;
                EXPECT_FALSE (SampleGuard::isClean (broken.data(), length, largest)) << position << " " << bad;
                EXPECT_FALSE (SampleGuard::isClean (broken.data(), length)) << position << " " << bad;
                // Counted as the silence it is repaired to.
                EXPECT_EQ (SampleGuard::peakOfRepaired (broken.data(), length), largestOfAudio (broken)) << position << " " << bad;
            }
        }
    }
}
