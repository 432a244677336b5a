#include "LoudnessDistribution.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
    double energyOf (double loudness) { return std::pow (10.0, (loudness + 0.691) / 10.0); }
}

LoudnessDistribution::LoudnessDistribution()
    : finePages ((size_t) fineBinCount * sizeof (uint32_t)),
      coarseBins ((size_t) coarseBinCount)
{
    // Without the pages, the heap: the same counts, only touched at once.
    if (finePages.isEmpty())
    {
        fineCountsOnHeap.assign ((size_t) fineBinCount, 0);
        fineCounts = fineCountsOnHeap.data();
    }
    else
    {
        fineCounts = static_cast<uint32_t*> (finePages.data());
        MemoryUpkeepThread::add (*this);
    }
}

LoudnessDistribution::~LoudnessDistribution()
{
    if (! finePages.isEmpty())
        MemoryUpkeepThread::remove (*this);
}

void LoudnessDistribution::keepAhead()
{
    const int seenLow = seenLowest.load (std::memory_order_relaxed);
    const int seenHigh = seenHighest.load (std::memory_order_relaxed);

    if (seenHigh < seenLow)
        return;

    const int margin = (int) (residentMarginLu * finePerLu);
    const int low = std::max (0, seenLow - margin);
    const int high = std::min (fineBinCount - 1, seenHigh + margin);

    if (low >= residentLowest.load() && high <= residentHighest.load())
        return;

    // Whole pages: the call wants page-aligned addresses.
    const auto pageSize = (uintptr_t) sysconf (_SC_PAGESIZE);
    const auto begin = reinterpret_cast<uintptr_t> (fineCounts + low) & ~(pageSize - 1);
    const auto end = reinterpret_cast<uintptr_t> (fineCounts + high + 1);

    // A kernel without it (before Linux 5.14) leaves the pages to be faulted
    // in as before.
    if (madvise (reinterpret_cast<void*> (begin), end - begin, MADV_POPULATE_WRITE) == 0)
    {
        residentLowest.store (low);
        residentHighest.store (high);
    }
}

bool LoudnessDistribution::isResidentAroundWhatWasSeen() const
{
    const int seenLow = seenLowest.load(), seenHigh = seenHighest.load();
    const int margin = (int) (residentMarginLu * finePerLu);
    return seenHigh >= seenLow && residentLowest.load() <= std::max (0, seenLow - margin)
        && residentHighest.load() >= std::min (fineBinCount - 1, seenHigh + margin);
}

int LoudnessDistribution::fineIndexOf (double loudness)
{
    // Limited before the conversion: a value outside the range of int is
    // undefined behaviour.
    const double position = std::floor ((loudness - absoluteGate) * finePerLu);
    return (int) std::clamp (position, 0.0, (double) (fineBinCount - 1));
}

double LoudnessDistribution::loudnessOfFineBin (int index)
{
    return absoluteGate + (index + 0.5) / finePerLu;
}

int LoudnessDistribution::firstFineIndexAbove (double gate)
{
    if (! (gate > absoluteGate))
        return 0;

    // The bin the gate falls in counts when its middle lies above the gate.
    const int index = fineIndexOf (gate);
    return loudnessOfFineBin (index) > gate ? index : index + 1;
}

void LoudnessDistribution::add (double loudness, double energy)
{
    if (! (loudness > absoluteGate))
        return;

    const int index = fineIndexOf (loudness);

    ++fineCounts[index];

    auto& coarse = coarseBins[(size_t) (index / finePerCoarse)];
    ++coarse.count;
    coarse.energy += energy;
    lowestFine = std::min (lowestFine, index);
    highestFine = std::max (highestFine, index);

    if (index < seenLowest.load (std::memory_order_relaxed))
        seenLowest.store (index, std::memory_order_relaxed);

    if (index > seenHighest.load (std::memory_order_relaxed))
        seenHighest.store (index, std::memory_order_relaxed);
    largestLoudness = std::max (largestLoudness, loudness);
    ++valueCount;
}

void LoudnessDistribution::clear()
{
    if (highestFine >= lowestFine)
    {
        std::memset (fineCounts + lowestFine, 0, (size_t) (highestFine - lowestFine + 1) * sizeof (uint32_t));

        std::fill (coarseBins.begin() + lowestFine / finePerCoarse, coarseBins.begin() + highestFine / finePerCoarse + 1,
                   CoarseBin());
    }

    lowestFine = fineBinCount;
    highestFine = -1;
    valueCount = 0;
    largestLoudness = -HUGE_VAL;
}

LoudnessDistribution::Sum LoudnessDistribution::sumAbove (double gate) const
{
    Sum sum;
    const int first = std::max (firstFineIndexAbove (gate), lowestFine);

    if (first > highestFine)
        return sum;

    // The 0.1 LU bin the gate cuts through, value by value; each value
    // counts with its fine bin's loudness, 0.0005 LU at most from its own.
    const int firstWholeCoarse = (first + finePerCoarse - 1) / finePerCoarse;
    const int cutEnd = std::min (firstWholeCoarse * finePerCoarse, highestFine + 1);

    for (int index = first; index < cutEnd; ++index)
    {
        if (const auto n = fineCounts[index]; n > 0)
        {
            sum.count += n;
            sum.energy += n * energyOf (loudnessOfFineBin (index));
        }
    }

    // Above it, whole bins with their exact sums.
    for (int coarse = firstWholeCoarse; coarse <= highestFine / finePerCoarse; ++coarse)
    {
        sum.count += coarseBins[(size_t) coarse].count;
        sum.energy += coarseBins[(size_t) coarse].energy;
    }

    return sum;
}

std::optional<double> LoudnessDistribution::percentileAbove (double gate, double fraction) const
{
    const int first = std::max (firstFineIndexAbove (gate), lowestFine);

    if (first > highestFine)
        return std::nullopt;

    const double passing = sumAbove (gate).count;

    if (! (passing > 0.0))
        return std::nullopt;

    // Zero-based index of the wanted value among the passing ones, sorted.
    const double wanted = std::floor ((passing - 1.0) * std::clamp (fraction, 0.0, 1.0) + 0.5);
    double below = 0.0;
    int index = first;

    // Whole 0.1 LU bins are skipped by their counts; the one that holds the
    // wanted value is walked bin by bin.
    while (index <= highestFine)
    {
        if (index % finePerCoarse == 0)
        {
            const double inCoarse = coarseBins[(size_t) (index / finePerCoarse)].count;

            if (below + inCoarse <= wanted)
            {
                below += inCoarse;
                index += finePerCoarse;
                continue;
            }
        }

        below += fineCounts[index];

        if (below > wanted)
            return loudnessOfFineBin (index);

        ++index;
    }

    return loudnessOfFineBin (highestFine);
}

size_t LoudnessDistribution::getReservedBytes() const
{
    return (size_t) fineBinCount * sizeof (uint32_t) + coarseBins.capacity() * sizeof (CoarseBin);
}
