/*
 * Turns the play head's position into a snapshot and lets a run of records predict later positions
 * from its first one. A snapshot is valid only with a usable time signature and a ppq in range. A
 * HostRun built from one snapshot moves time by secondsPerRecord per block and ppq by ppqPerSecond
 * per second. offsetOf finds the 16-bit offset, in 10 µs steps, that makes positionAt show a later
 * snapshot's bar, beat, tick and millisecond, or reports that a new run must start.
 */
#include "HostRun.h"

#include <cmath>

namespace
{
    // Host time moves this far per record while playing; copied into secondsPerRecord.
    constexpr double recordSeconds = 0.1;

    // What a host may report and still be drawn: beyond this, conversions to
    // int are undefined.
    constexpr double largestPosition = 1.0e12;

    // NaN, infinities and values at or beyond largestPosition all read as 0.
    double finiteOrZero (double value)
    {
        return std::isfinite (value) && std::abs (value) < largestPosition ? value : 0.0;
    }

    // In 64 bits: a host's numerator times four may not fit an int.
    int64_t quartersPerBarOf (int numerator, int denominator)
    {
        // Integer division truncates: 6/8 gives 3, while 3/8 gives 1 and 1/8 gives 0.
        return denominator != 0 ? (int64_t) numerator * 4 / denominator : 0;
    }
}

HostSnapshot HostSnapshot::of (const juce::AudioPlayHead::PositionInfo* position)
{
    HostSnapshot snapshot;

    if (position == nullptr)
        return snapshot;

    const auto signature = position->getTimeSignature();

    if (! signature.hasValue() || signature->numerator == 0 || signature->denominator == 0)
        return snapshot;

    const double ppq = position->getPpqPosition().orFallback (0.0);

    // A bar shorter than one quarter (quartersPerBar 0) or an out-of-range ppq gives no position,
    // so the snapshot stays invalid.
    if (quartersPerBarOf (signature->numerator, signature->denominator) <= 0 || ! (std::abs (ppq) < largestPosition))
        return snapshot;

    const bool playing = position->getIsPlaying();
    snapshot.valid = true;
    snapshot.time = finiteOrZero (position->getTimeInSeconds().orFallback (0.0));
    snapshot.ppq = ppq;
    // While stopped, both rates are 0, so a run predicts the same time and ppq for every block.
    snapshot.ppqPerSecond = playing ? finiteOrZero (position->getBpm().orFallback (0.0)) / 60.0 : 0.0;
    snapshot.secondsPerRecord = playing ? (float) recordSeconds : 0.0f;
    snapshot.numerator = signature->numerator;
    snapshot.denominator = signature->denominator;
    return snapshot;
}

//==============================================================================
HostRun::HostRun (int64_t first, const HostSnapshot& snapshot)
    : firstBlock (first), time (snapshot.time), ppq (snapshot.ppq), ppqPerSecond (snapshot.ppqPerSecond),
      secondsPerRecord (snapshot.secondsPerRecord),
      numerator (snapshot.valid ? snapshot.numerator : 0), denominator (snapshot.valid ? snapshot.denominator : 0)
{
}

MusicalPosition HostRun::positionOf (double time, double ppq, int numerator, int denominator)
{
    if (numerator != 0 && denominator != 0)
    {
        const auto quartersPerBar = quartersPerBarOf (numerator, denominator);

        if (quartersPerBar > 0 && std::abs (ppq) < largestPosition)
        {
            // Example: 4/4 at ppq 5.5 gives quartersPerBar 4 and inBar 1.5, so bar 2, beat 2 and
            // tick 480.
            const double inBar = std::fmod (ppq, (double) quartersPerBar) / (double) quartersPerBar * numerator;
            return { time,
                     (int) ((juce::int64) ppq / quartersPerBar) + 1,
                     (int) inBar + 1,
                     (int) (std::fmod (inBar, 1.0) * 960.0 + 0.5) };
        }
    }

    return { -1.0, 1, 1, 0 };
}

MusicalPosition HostRun::positionOf (const HostSnapshot& snapshot)
{
    return snapshot.valid ? positionOf (snapshot.time, snapshot.ppq, snapshot.numerator, snapshot.denominator)
                          : MusicalPosition { -1.0, 1, 1, 0 };
}

double HostRun::predictedTime (int64_t block, int16_t offset) const
{
    // Linear prediction from the run's first record; offset adds the stored correction.
    return time + (double) (block - firstBlock) * (double) secondsPerRecord + offset * secondsPerOffset;
}

MusicalPosition HostRun::positionAt (int64_t block, int16_t offset) const
{
    if (numerator == 0)
        return { -1.0, 1, 1, 0 };

    const double recordTime = predictedTime (block, offset);
    return positionOf (recordTime, ppq + (recordTime - time) * ppqPerSecond, numerator, denominator);
}

bool HostRun::offsetOf (int64_t block, const HostSnapshot& snapshot, int16_t& offset) const
{
    offset = 0;

    // When either side has no position, offset 0 serves only if neither has one.
    if (! snapshot.valid || numerator == 0)
        return snapshot.valid == (numerator != 0);

    // Even when the run cannot give the position, the nearest it gives.
    const double steps = (snapshot.time - predictedTime (block, 0)) / secondsPerOffset;
    // Limited, with NaN taken as 0, before conversion, so lround and the int16_t cast stay
    // defined.
    offset = (int16_t) std::lround (juce::jlimit (-32767.0, 32767.0, std::isnan (steps) ? 0.0 : steps));

    // A changed signature, tempo or play state, or a difference beyond 16 bits, cannot be carried
    // by this run.
    if (snapshot.numerator != numerator || snapshot.denominator != denominator
        || snapshot.ppqPerSecond != ppqPerSecond || snapshot.secondsPerRecord != secondsPerRecord
        || ! (std::abs (steps) <= 32767.0))
        return false;

    // The nearest offset, or one beside it where the nearest leaves a tick
    // or the millisecond on the other side of a rounding.
    const auto wanted = positionOf (snapshot);
    const int nearest = offset;

    // Nearest first, so the rounded offset wins whenever it already reproduces the position.
    for (const int candidate : { nearest, nearest + 1, nearest - 1 })
    {
        // Nearest ± 1 can step past the int16_t range at the clamp's edges.
        if (std::abs (candidate) > 32767)
            continue;

        const auto kept = positionAt (block, (int16_t) candidate);

        if (kept.bar == wanted.bar && kept.beat == wanted.beat && kept.tick == wanted.tick
            && std::llround (kept.hostTime * 1000.0) == std::llround (wanted.hostTime * 1000.0))
        {
            offset = (int16_t) candidate;
            return true;
        }
    }

    return false;
}
