#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// Where the host's transport stood at a record, as the read-out shows it.
struct MusicalPosition
{
    double hostTime;   // seconds, -1 when the host gave no time signature
    int bar, beat, tick;
};

// The host's position as the audio thread saw it when a record was written:
// the few numbers a run needs, taken without allocating.
struct HostSnapshot
{
    bool valid = false;  // false: no time signature, so no position to show
    double time = 0.0;
    double ppq = 0.0;
    double ppqPerSecond = 0.0;  // 0 while stopped or without a tempo
    float secondsPerRecord = 0.0f;  // how far the host's time moves a record
    int numerator = 0, denominator = 0;

    static HostSnapshot of (const juce::AudioPlayHead::PositionInfo* position);
};

// A stretch of records over which the host's position follows from the first
// one: its time moves by 100 ms a record while it plays (not at all while it
// is stopped) and its beats follow its tempo. A record of the run then needs
// only the small difference between where the host really was and where the
// run predicts, in 16 bits; a jump, a stop, a change of tempo or of signature,
// or a position the difference cannot give exactly starts a new run.
//
// "Exactly" is what the read-out and the log show: the same bar, beat and
// tick, and the same host time to the millisecond. The time itself is kept to
// 15 microseconds: the nearest step of 10, or the one beside it where that
// keeps a tick or a millisecond from rounding the other way.
class HostRun
{
public:
    HostRun() = default;
    // A run whose first record is the block firstBlock, where the host stood
    // as the snapshot says.
    HostRun (int64_t firstBlock, const HostSnapshot& snapshot);

    // The difference that gives a record of the block this snapshot, if the
    // run can give it; false when the record must start a new run.
    bool offsetOf (int64_t block, const HostSnapshot& snapshot, int16_t& offset) const;
    MusicalPosition positionAt (int64_t block, int16_t offset) const;

    // The position the read-out shows for a host's numbers: bar, beat and
    // tick from quarter notes and the signature.
    static MusicalPosition positionOf (double time, double ppq, int numerator, int denominator);
    static MusicalPosition positionOf (const HostSnapshot& snapshot);

    static constexpr double secondsPerOffset = 1.0e-5;

private:
    double predictedTime (int64_t block, int16_t offset) const;

    int64_t firstBlock = 0;
    double time = 0.0;
    double ppq = 0.0;
    double ppqPerSecond = 0.0;
    float secondsPerRecord = 0.0f;
    int numerator = 0, denominator = 0;  // 0: no position in this run
};
