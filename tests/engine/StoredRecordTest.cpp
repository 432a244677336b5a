#include "engine/HostRun.h"
#include "engine/StoredRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// What a reading becomes in the store's 16 bits: within 0.005 LU where it
// is a value, and "no value" or empty where it is none, whatever a damaged
// signal or an absurd gain made of it.
TEST (StoredRecord, ReadingsKeepTheirValueToAHundredthOrWhatTheyMean)
{
    constexpr float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        float value;
        float expected;
    };

    const Case cases[] = {
        { "a reading", -23.0f, -23.0f },
        { "a hundredth", -22.78f, -22.78f },
        { "rounded to the nearest hundredth", -22.784f, -22.78f },
        { "up as well", -22.786f, -22.79f },
        { "positive", 3.456f, 3.46f },
        { "zero", 0.0f, 0.0f },
        { "just above no value", -299.99f, -299.99f },
        { "no value (the engine's)", -400.0f, StoredRecord::noValueReading },
        { "no value (its edge)", -300.0f, StoredRecord::noValueReading },
        { "minus infinity: no value", -inf, StoredRecord::emptyReading },
        { "empty", StoredRecord::emptyReading, StoredRecord::emptyReading },
        { "NaN: empty", std::numeric_limits<float>::quiet_NaN(), StoredRecord::emptyReading },
        { "the largest kept", 327.67f, 327.67f },
        { "beyond: the largest", 1.0e30f, 327.67f },
        { "infinity: the largest", inf, 327.67f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FLOAT_EQ (StoredRecord::decode (StoredRecord::encode (c.value)), c.expected);
    }

    // Codes order as the readings do, so that a maximum over codes is the
    // maximum reading.
    EXPECT_LT (StoredRecord::encode (StoredRecord::emptyReading), StoredRecord::encode (-400.0f));
    EXPECT_LT (StoredRecord::encode (-400.0f), StoredRecord::encode (-299.0f));
}

// A host that reports nonsense (no finite time, an infinite tempo, a position
// beyond any bar) gives records that read back as something sane, never as
// undefined conversions (UndefinedBehaviorSanitizer watches this).
TEST (HostRun, AHostileHostsNumbersGiveASanePosition)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* name;
        double seconds, ppq, bpm;
        int numerator, denominator;
        MusicalPosition expected;
    };

    const Case cases[] = {
        { "NaN time", nan, 8.0, 120.0, 4, 4, { 0.0, 3, 1, 0 } },
        { "infinite time", inf, 8.0, 120.0, 4, 4, { 0.0, 3, 1, 0 } },
        { "infinite tempo", 4.0, 8.0, inf, 4, 4, { 4.0, 3, 1, 0 } },
        { "NaN position", 4.0, nan, 120.0, 4, 4, { -1.0, 1, 1, 0 } },
        { "a position beyond any bar", 4.0, 1.0e300, 120.0, 4, 4, { -1.0, 1, 1, 0 } },
        { "a negative signature", 4.0, 8.0, 120.0, -3, 4, { -1.0, 1, 1, 0 } },
        { "a signature of more quarters than an int holds", 4.0, 8.0, 120.0, 1 << 30, 1, { 4.0, 1, 3, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioPlayHead::PositionInfo position;
        position.setIsPlaying (true);
        position.setTimeInSeconds (c.seconds);
        position.setPpqPosition (c.ppq);
        position.setBpm (c.bpm);
        position.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, c.denominator });
        const auto snapshot = HostSnapshot::of (&position);

        const HostRun run (100, snapshot);
        int16_t offset = 0;
        EXPECT_TRUE (run.offsetOf (100, snapshot, offset));

        for (const auto block : { (int64_t) 100, (int64_t) 101, (int64_t) 5000 })
        {
            const auto kept = run.positionAt (block, offset);
            EXPECT_TRUE (std::isfinite (kept.hostTime));
            EXPECT_GE (kept.bar, 1);
        }

        const auto atStart = run.positionAt (100, offset);
        EXPECT_EQ (atStart.hostTime, c.expected.hostTime);
        EXPECT_EQ (atStart.bar, c.expected.bar);
        EXPECT_EQ (atStart.beat, c.expected.beat);
        EXPECT_EQ (atStart.tick, c.expected.tick);
    }
}
