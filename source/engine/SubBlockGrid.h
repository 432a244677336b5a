#pragma once

// The 10 ms steps of the loudness measurement, in whole samples. At rates that
// are not a multiple of 100 Hz a step is one sample longer now and then
// (22050 Hz: 220, 221, 220, 221, ...), so that every 100 steps make exactly
// one second: a 100 ms block averages 100 ms, times counted in blocks never
// drift from the samples, and a 400 ms or 3 s window holds 400 ms or 3 s of
// samples (to a sample, at rates where that is not a whole number).
class SubBlockGrid
{
public:
    static constexpr int stepsPerSecond = 100;
    static constexpr int stepsPerBlock = 10;

    // Where the grid stands at the first sample of a buffer: a reader that
    // keeps its own 100 ms windows (the true-peak meter) ends them where the
    // loudness engine's blocks end.
    struct Position
    {
        int samplesIntoBlock = 0;
        int blockNumber = 0;  // 100 ms blocks completed since the reset
        int phase = 0;        // the grid's phase at the first sample of that block
    };

    // The rate is taken in whole hertz; a host's nonsense rate (NaN, zero,
    // below 100 Hz) gives steps of one sample.
    void setSampleRate (double rate);
    void restart() { phase = 0; }

    int getPhase() const { return phase; }
    void setPhase (int newPhase);

    // Samples in the next `steps` steps, starting with the current one.
    int lengthOfSteps (int steps) const { return steps * base + (phase + steps * remainder) / stepsPerSecond; }
    int currentStepLength() const { return lengthOfSteps (1); }
    int currentBlockLength() const { return lengthOfSteps (stepsPerBlock); }
    int shortestStepLength() const { return base; }

    void advance (int steps = 1) { phase = (phase + steps * remainder) % stepsPerSecond; }

private:
    int base = 441;
    int remainder = 0;  // the rate's hertz beyond a multiple of 100
    int phase = 0;      // hundredths of a sample owed to the steps so far
};
