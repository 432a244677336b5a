#pragma once

#include "MappedPages.h"
#include "MemoryUpkeepThread.h"

#include <atomic>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The loudness values of a measurement that passed the absolute gate (the
// 400 ms gating blocks, or the 3 s short-term values), kept so that the
// relative gate and the loudness range's percentiles come out as if every
// value had been kept in a sorted list, with memory that does not grow with
// the measurement's length.
//
// A value counts in a fine bin of 0.001 LU; each 0.1 LU of fine bins also
// holds the exact sum of its values' energies (mean squares). A gate that
// cuts through a 0.1 LU bin is therefore decided value by value, to 0.001 LU:
// deciding it per 0.1 LU dropped or kept whole bins of blocks just above the
// gate, which moved the integrated loudness by tenths of an LU. The largest
// error left is 0.0005 LU on a value that sits within 0.0005 LU of the gate
// or of a percentile, far inside what the arithmetic of two meters agrees on.
//
// The fine counts lie in pages the system maps on first use, so a fresh
// instance costs only the coarse sums, and a programme only the pages of the
// loudness it visits. The process's MemoryUpkeepThread has the pages a few
// LU around what was seen made resident, so that a louder passage after an
// hour does not make the audio thread fault a page in.
//
// Audio thread: add, clear and every reader allocate nothing.
class LoudnessDistribution : private MemoryUpkeepThread::Client
{
public:
    // BS.1770's absolute gate: only values above it are entered.
    static constexpr double absoluteGate = -70.0;
    // SampleGuard lets through +100 dBFS; what reads louder is counted in
    // the top bin with its exact energy.
    static constexpr double loudest = 130.0;

    LoudnessDistribution();
    ~LoudnessDistribution() override;

    LoudnessDistribution (const LoudnessDistribution&) = delete;
    LoudnessDistribution& operator= (const LoudnessDistribution&) = delete;

    // Values at or below the absolute gate, and NaN, are not entered.
    void add (double loudness, double energy);
    void clear();

    bool isEmpty() const { return valueCount == 0; }
    double getLargestLoudness() const { return largestLoudness; }

    struct Sum
    {
        double count = 0.0;
        double energy = 0.0;
    };

    // The values that pass the gate (louder than it): their number and the
    // sum of their energies.
    Sum sumAbove (double gate) const;

    // Of the values that pass the gate, sorted, the one at index
    // trunc ((n - 1) * fraction + 0.5): the percentile rule of EBU Tech 3342's
    // reference implementations. None when no value passes.
    std::optional<double> percentileAbove (double gate, double fraction) const;

    // Address space reserved for the fine counts and the coarse sums; what
    // the system actually backs is only the part that was touched.
    size_t getReservedBytes() const;

    // Whether the pages around the loudness seen so far are resident (any
    // thread; for tests).
    bool isResidentAroundWhatWasSeen() const;

    // The pages this many LU around the loudness seen are kept resident.
    static constexpr double residentMarginLu = 4.0;

private:
    static constexpr int finePerLu = 1000;
    static constexpr int finePerCoarse = 100;
    static constexpr int fineBinCount = (int) ((loudest - absoluteGate) * finePerLu);
    static constexpr int coarseBinCount = fineBinCount / finePerCoarse;

    struct CoarseBin
    {
        uint32_t count = 0;
        double energy = 0.0;
    };

    // On the upkeep thread: the pages around the fine bins seen so far
    // become resident without their contents changing (nothing the audio
    // thread writes is written here).
    void keepAhead() override;

    static int fineIndexOf (double loudness);
    static double loudnessOfFineBin (int index);
    // The first fine bin whose values pass the gate.
    static int firstFineIndexAbove (double gate);

    MappedPages finePages;
    std::vector<uint32_t> fineCountsOnHeap;
    uint32_t* fineCounts = nullptr;
    std::vector<CoarseBin> coarseBins;
    int lowestFine = fineBinCount;
    int highestFine = -1;
    uint64_t valueCount = 0;
    // The fine bins seen since the distribution was made (a reset keeps
    // them: their pages stay resident), for the upkeep thread; and the range
    // it has made resident.
    std::atomic<int> seenLowest { fineBinCount }, seenHighest { -1 };
    std::atomic<int> residentLowest { fineBinCount }, residentHighest { -1 };
    double largestLoudness = -HUGE_VAL;
};
