#include "LoudnessEngine.h"

#include "LoudnessHistoryData.h"
#include "SampleGuard.h"

#include <cmath>
#include <cstring>

namespace
{
    // ITU-R BS.1770 K-weighting at 48 kHz.
    constexpr double preFilterCoefficients[] = { 1.53512485958697, -2.69169618940638, 1.19839281085285,
                                                 -1.69065929318241, 0.73248077421585 };
    constexpr double rlbFilterCoefficients[] = { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };

    // Surround weights of BS.1770 for the first six channels; the sixth (LFE)
    // does not count.
    constexpr double initialChannelWeights[] = { 1.0, 1.0, 1.0, 1.41, 1.41, 0.0 };

    float loudnessOrNoValue (double meanSquare)
    {
        if (! (meanSquare > 0.0))
            return LoudnessEngine::noValue;

        const double loudness = 10.0 * std::log10 (meanSquare) - 0.691;
        return loudness < (double) LoudnessEngine::noValue ? LoudnessEngine::noValue : (float) loudness;
    }

    void storeMaximum (std::atomic<float>& maximum, float value)
    {
        if (value > maximum.load())
            maximum.store (value);
    }

    // Eight running sums, two to a register: the additions of a window
    // don't wait on each other, which a single running sum over the 300
    // slots of the short-term window did for every sub-block. The order
    // differs from one running sum only in the last bits.
    double sumOf (const double* values, int count)
    {
        using Pair = double __attribute__ ((vector_size (2 * sizeof (double))));
        Pair sums[4] = {};
        int i = 0;

        for (; i + 8 <= count; i += 8)
        {
            for (int k = 0; k < 4; ++k)
            {
                Pair v;
                std::memcpy (&v, values + i + 2 * k, sizeof (v));
                sums[k] += v;
            }
        }

        const Pair total = (sums[0] + sums[1]) + (sums[2] + sums[3]);
        double sum = total[0] + total[1];

        for (; i < count; ++i)
            sum += values[i];

        return sum;
    }
}

//==============================================================================
LoudnessEngine::LoudnessEngine()
    : measurementBuffer (2, 2048),
      preFilter (preFilterCoefficients[0], preFilterCoefficients[1], preFilterCoefficients[2],
                 preFilterCoefficients[3], preFilterCoefficients[4]),
      rlbFilter (rlbFilterCoefficients[0], rlbFilterCoefficients[1], rlbFilterCoefficients[2],
                 rlbFilterCoefficients[3], rlbFilterCoefficients[4])
{
    prepareToPlay (44100.0, 2, 512);
}

void LoudnessEngine::prepareToPlay (double newSampleRate, int numChannels, int blockSize)
{
    sampleRate = newSampleRate;
    numChannels = juce::jmax (0, numChannels);
    blockSize = juce::jmax (1, blockSize);

    if (numChannels != measurementBuffer.getNumChannels() || blockSize != measurementBuffer.getNumSamples())
        measurementBuffer.setSize (numChannels, blockSize);

    preFilter.prepareToPlay (newSampleRate, numChannels);
    rlbFilter.prepareToPlay (newSampleRate, numChannels);

    // The ungated integrated loudness divides the sums by totalSamples, which
    // survives a re-preparation; the sums must survive with it, or a sample
    // rate change in the middle of a measurement would skew the result.
    channelSumsOfSquares.resize ((size_t) numChannels, 0.0);

    grid.setSampleRate (newSampleRate);
    slotLengths.resize ((size_t) ringLength);
    restartGrid();
    ringPosition = 0;
    samplesInSubBlock = 0;
    subBlocksSinceWindowsCleared = 0;

    subBlockRing.assign ((size_t) numChannels, std::vector<double> ((size_t) ringLength, 0.0));
    pieceInputs.assign ((size_t) numChannels, nullptr);
    pieceSums.assign ((size_t) numChannels, 0.0);
    channelShortTermMeanSquares.assign ((size_t) numChannels, 0.0);
    channelMomentaryMeanSquares = std::vector<std::atomic<double>> ((size_t) numChannels);

    for (auto& meanSquare : channelMomentaryMeanSquares)
        meanSquare.store (0.0);

    if (channelWeights.empty())
        channelWeights.assign (std::begin (initialChannelWeights), std::end (initialChannelWeights));

    while ((int) channelWeights.size() < numChannels)
        channelWeights.push_back (1.0);
}

void LoudnessEngine::processBlock (const juce::AudioBuffer<float>& buffer)
{
    // The filters' state decays into denormals after the music stops; the
    // analyser and the benchmarks call here without the processor's guard.
    juce::ScopedNoDenormals noDenormals;
    applyRequestedReset();
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // The host's samples are measured where they are: only a block with
    // bad samples is copied, to be repaired. The same pass that checks them
    // finds their peak for the silence test.
    const float* const* samples = buffer.getArrayOfReadPointers();
    float largest = 0.0f;
    bool clean = true;

    if (! buffer.hasBeenCleared())
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float channelLargest = 0.0f;
            clean = SampleGuard::isClean (samples[ch], numSamples, channelLargest) && clean;
            largest = juce::jmax (largest, channelLargest);
        }
    }

    if (! clean)
    {
        // Keeps the allocation when a block is shorter than the prepared
        // size, so hosts with varying block sizes cause no allocation here.
        measurementBuffer.makeCopyOf (buffer, true);
        SampleGuard::repair (measurementBuffer);
        samples = measurementBuffer.getArrayOfReadPointers();
        largest = 0.0f;

        for (int ch = 0; ch < numChannels; ++ch)
            largest = juce::jmax (largest, SampleGuard::peakOfRepaired (buffer.getReadPointer (ch), numSamples));
    }

    if (freezeLraOnSilence.load())
        bufferIsSilent.store (buffer.hasBeenCleared() || numChannels == 0 || largest < 1.0e-12f);
    else
        bufferIsSilent.store (false);

    const int channels = juce::jmin ((int) channelWeights.size(), (int) subBlockRing.size(), numChannels);
    totalSamples += numSamples;

    // The block is cut at sub-block boundaries; each piece is filtered and
    // its squares summed in one pass, and the sums go both into the ring
    // slot and into the running sums.
    int position = 0;

    while (position < numSamples)
    {
        const int needed = grid.currentStepLength() - samplesInSubBlock;
        const int piece = juce::jmin (needed, numSamples - position);
        addToCurrentSlot (samples, channels, position, piece);
        position += piece;
        samplesInSubBlock += piece;
        samplesIntoBlock += piece;

        if (samplesInSubBlock == grid.currentStepLength())
            completeSubBlock (channels);
    }
}

void LoudnessEngine::addToCurrentSlot (const float* const* samples, int channels, int start, int numSamples)
{
    if (numSamples <= 0)
        return;

    for (int ch = 0; ch < channels; ++ch)
        pieceInputs[(size_t) ch] = samples[ch] + start;

    SecondOrderIIRFilter::sumSquaresInSeries (preFilter, rlbFilter, pieceInputs.data(), channels, numSamples, pieceSums.data());

    for (int ch = 0; ch < channels; ++ch)
    {
        const double sum = pieceSums[(size_t) ch];
        subBlockRing[(size_t) ch][(size_t) ringPosition] += sum;
        channelSumsOfSquares[(size_t) ch] += sum;
    }
}

void LoudnessEngine::restartGrid()
{
    // The windows start from silence, counted at the shortest step length.
    grid.restart();
    std::fill (slotLengths.begin(), slotLengths.end(), grid.shortestStepLength());
    shortTermWindowLength = (int64_t) ringLength * grid.shortestStepLength();
    momentaryWindowLength = (int64_t) momentaryLengthInSubBlocks * grid.shortestStepLength();
    subBlockCounter = 1;
    samplesIntoBlock = 0;
    blockStartPhase = 0;
}

void LoudnessEngine::completeSubBlock (int channels)
{
    // The slot leaving the short-term window is the one overwritten now; the
    // one leaving the momentary window lies 40 slots back.
    const int length = grid.currentStepLength();
    shortTermWindowLength += length - slotLengths[(size_t) ringPosition];
    momentaryWindowLength += length - slotLengths[(size_t) ((ringPosition - momentaryLengthInSubBlocks + ringLength) % ringLength)];
    slotLengths[(size_t) ringPosition] = length;
    grid.advance();

    double shortTermSum = 0.0;
    double momentarySum = 0.0;

    // The momentary window's slots, up to the current one; before the
    // ring's start they continue at its end.
    const int momentaryFirst = ringPosition - momentaryLengthInSubBlocks + 1;

    for (int ch = 0; ch < channels; ++ch)
    {
        const double* const ring = subBlockRing[(size_t) ch].data();
        const double shortTerm = sumOf (ring, ringLength);
        const double momentary = momentaryFirst >= 0
                                   ? sumOf (ring + momentaryFirst, momentaryLengthInSubBlocks)
                                   : sumOf (ring, ringPosition + 1) + sumOf (ring + ringLength + momentaryFirst, -momentaryFirst);

        channelShortTermMeanSquares[(size_t) ch] = shortTerm / (double) shortTermWindowLength;
        channelMomentaryMeanSquares[(size_t) ch].store (momentary / (double) momentaryWindowLength, std::memory_order_relaxed);

        shortTermSum += channelWeights[(size_t) ch] * channelShortTermMeanSquares[(size_t) ch];
        momentarySum += channelWeights[(size_t) ch] * channelMomentaryMeanSquares[(size_t) ch];
    }

    const float shortTerm = loudnessOrNoValue (shortTermSum);
    const float momentary = loudnessOrNoValue (momentarySum);
    shortTermLoudness.store (shortTerm);
    momentaryLoudness.store (momentary);
    storeMaximum (maximumShortTermLoudness, shortTerm);
    storeMaximum (maximumMomentaryLoudness, momentary);

    if (subBlocksSinceWindowsCleared < ringLength)
        ++subBlocksSinceWindowsCleared;

    if (subBlockCounter == subBlocksPerBlock)
    {
        subBlockCounter = 1;
        blockCount.store (blockCount.load() + 1);

        if (sampleRate > 0.0)
            measuredSeconds.store (measuredSeconds.load() + samplesIntoBlock / sampleRate);

        samplesIntoBlock = 0;
        blockStartPhase = grid.getPhase();
        completeBlock (channels);
    }
    else
    {
        ++subBlockCounter;
    }

    ringPosition = (ringPosition + 1) % ringLength;

    for (auto& ring : subBlockRing)
        ring[(size_t) ringPosition] = 0.0;

    samplesInSubBlock = 0;
}

double LoudnessEngine::weightedLoudness (double meanSquare)
{
    return 10.0 * std::log10 (meanSquare) - 0.691;
}

void LoudnessEngine::completeBlock (int channels)
{
    // The momentary window is one 400 ms gating block, overlapping the
    // previous one by 75 %.
    double momentarySum = 0.0;
    double shortTermSum = 0.0;

    for (int ch = 0; ch < channels; ++ch)
    {
        momentarySum += channelWeights[(size_t) ch] * channelMomentaryMeanSquares[(size_t) ch];
        shortTermSum += channelWeights[(size_t) ch] * channelShortTermMeanSquares[(size_t) ch];
    }

    const bool momentaryWindowFull = subBlocksSinceWindowsCleared >= momentaryLengthInSubBlocks;
    const bool shortTermWindowFull = subBlocksSinceWindowsCleared >= ringLength;
    const double blockLoudness = momentaryWindowFull ? weightedLoudness (momentarySum) : -HUGE_VAL;

    if (blockLoudness > -70.0)
    {
        ++integratedGateCount;
        integratedGateSum += momentarySum;
        relativeGate = juce::jmax (-70.0, weightedLoudness (integratedGateSum / integratedGateCount) - 10.0);
    }

    integratedDistribution.add (blockLoudness, momentarySum);

    updateIntegratedLoudness();

    const double shortTermValue = shortTermWindowFull ? weightedLoudness (shortTermSum) : -HUGE_VAL;

    if (shortTermValue > -70.0)
    {
        ++lraGateCount;
        lraGateSum += shortTermSum;
        lraGate = weightedLoudness (lraGateSum / lraGateCount) - 20.0;
    }

    lraDistribution.add (shortTermValue, shortTermSum);

    if (! (freezeLraOnSilence.load() && bufferIsSilent.load()))
        updateLoudnessRange();

    if (history != nullptr)
        history->appendLoudness (momentaryLoudness.load(), shortTermLoudness.load(), integratedLoudness.load(),
                                 loudnessRangeStart.load(), loudnessRangeEnd.load());
}

void LoudnessEngine::updateIntegratedLoudness()
{
    if (! useGating)
    {
        if (totalSamples > 0)
        {
            double weightedSum = 0.0;

            for (size_t ch = 0; ch < channelSumsOfSquares.size() && ch < channelWeights.size(); ++ch)
                weightedSum += channelWeights[ch] * channelSumsOfSquares[ch];

            // Silence gives no value rather than minus infinity.
            integratedLoudness.store (loudnessOrNoValue (weightedSum / (double) totalSamples));
        }

        return;
    }

    const auto& blocks = integratedDistribution;

    if (blocks.isEmpty() || ! (blocks.getLargestLoudness() > relativeGate))
        return;

    // Every block counts with its own energy when its own loudness passes
    // the gate.
    const auto gated = blocks.sumAbove (relativeGate);
    integratedLoudness.store (gated.count > 0.0 ? (float) weightedLoudness (gated.energy / gated.count) : noValue);
}

void LoudnessEngine::updateLoudnessRange()
{
    const auto& values = lraDistribution;
    const double gate = juce::jmax (LoudnessDistribution::absoluteGate, lraGate);

    if (values.isEmpty() || ! (values.getLargestLoudness() > gate))
        return;

    // The 10 % and 95 % points of the gated short-term values.
    const auto low = values.percentileAbove (gate, 0.10);
    const auto high = values.percentileAbove (gate, 0.95);

    if (! low || ! high)
        return;

    loudnessRangeStart.store ((float) *low);
    loudnessRangeEnd.store ((float) *high);
}

std::vector<float> LoudnessEngine::getChannelMomentaryLoudness() const
{
    const size_t channels = juce::jmin (channelMomentaryMeanSquares.size(), channelWeights.size());
    std::vector<float> loudness (channels);

    for (size_t ch = 0; ch < channels; ++ch)
        loudness[ch] = loudnessOrNoValue (channelMomentaryMeanSquares[ch].load (std::memory_order_relaxed) * channelWeights[ch]);

    return loudness;
}

void LoudnessEngine::requestReset()
{
    for (auto* value : { &integratedLoudness, &shortTermLoudness, &maximumShortTermLoudness, &momentaryLoudness,
                         &maximumMomentaryLoudness, &loudnessRangeStart, &loudnessRangeEnd })
        value->store (noValue);

    blockCount.store (0);
    measuredSeconds.store (0.0);

    if (history != nullptr)
        history->clearNow();

    resetRequested.store (true);
}

void LoudnessEngine::applyRequestedReset()
{
    if (resetRequested.exchange (false))
        reset();
}

void LoudnessEngine::reset()
{
    resetRequested.store (false);
    preFilter.reset();
    rlbFilter.reset();

    std::fill (channelSumsOfSquares.begin(), channelSumsOfSquares.end(), 0.0);
    totalSamples = 0;

    for (auto& ring : subBlockRing)
        std::fill (ring.begin(), ring.end(), 0.0);

    ringPosition = 0;
    samplesInSubBlock = 0;
    std::fill (channelShortTermMeanSquares.begin(), channelShortTermMeanSquares.end(), 0.0);
    // The per-channel loudness follows from these on its reader's thread.
    for (auto& meanSquare : channelMomentaryMeanSquares)
        meanSquare.store (0.0, std::memory_order_relaxed);

    blockCount.store (0);
    measuredSeconds.store (0.0);
    restartGrid();
    subBlocksSinceWindowsCleared = 0;

    integratedGateCount = 0;
    integratedGateSum = 0.0;
    relativeGate = -70.0;
    lraGateCount = 0;
    lraGateSum = 0.0;
    lraGate = -70.0;
    integratedDistribution.clear();
    lraDistribution.clear();

    integratedLoudness.store (noValue);
    shortTermLoudness.store (noValue);
    maximumShortTermLoudness.store (noValue);
    momentaryLoudness.store (noValue);
    maximumMomentaryLoudness.store (noValue);
    loudnessRangeStart.store (noValue);
    loudnessRangeEnd.store (noValue);

    if (history != nullptr)
        history->clear();
}
