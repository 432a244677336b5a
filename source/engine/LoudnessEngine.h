#pragma once

#include "LoudnessDistribution.h"
#include "SecondOrderIIRFilter.h"
#include "SubBlockGrid.h"

class LoudnessHistoryData;

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

// Momentary, short-term and integrated loudness (ITU-R BS.1770) and the
// loudness range (EBU Tech 3342) on a 10 ms sub-block grid. Host blocks are cut
// at sub-block boundaries, so results do not depend on the host's block size.
//
// The integrated loudness is the mean of the gated blocks' energies and the
// loudness range the spread of the gated short-term values, both as exact as
// a list of every value would give them (LoudnessDistribution), without the
// list.
//
// processBlock and reset run on the audio thread; the published values are
// atomics that any thread may read.
class LoudnessEngine
{
public:
    // Published when there is no value yet (or the window is silent).
    static constexpr float noValue = -400.0f;

    LoudnessEngine();

    void prepareToPlay (double newSampleRate, int numChannels, int blockSize);
    void processBlock (const juce::AudioBuffer<float>& buffer);
    void reset();

    // Any thread: the published values read "no value" and the history is
    // emptied at once; the measurement itself restarts on the audio thread
    // at the start of the next block, so that a reset from the message
    // thread never clears what processBlock is writing.
    void requestReset();

    // Audio thread: a requested reset, if any, now.
    void applyRequestedReset();

    void setUseGating (bool shouldUseGating) { useGating = shouldUseGating; }
    void setFreezeLraOnSilence (bool shouldFreeze) { freezeLraOnSilence = shouldFreeze; }
    void setHistory (LoudnessHistoryData* newHistory) { history = newHistory; }

    float getMomentaryLoudness() const { return momentaryLoudness.load(); }
    float getShortTermLoudness() const { return shortTermLoudness.load(); }
    float getMaximumMomentaryLoudness() const { return maximumMomentaryLoudness.load(); }
    float getMaximumShortTermLoudness() const { return maximumShortTermLoudness.load(); }
    float getIntegratedLoudness() const { return integratedLoudness.load(); }
    float getLoudnessRangeStart() const { return loudnessRangeStart.load(); }
    float getLoudnessRangeEnd() const { return loudnessRangeEnd.load(); }
    float getLoudnessRange() const { return getLoudnessRangeEnd() - getLoudnessRangeStart(); }
    // Seconds in the completed 100 ms blocks, added up block by block from
    // their samples: a rate change must not rescale what was measured before.
    float getMeasurementDuration() const { return (float) measuredSeconds.load(); }

    // Computed on the calling thread from the latest per-channel mean
    // squares; a value torn between two audio blocks only affects one frame.
    // A copy, so that no caller writes into what the engine holds.
    std::vector<float> getChannelMomentaryLoudness() const;

    // Samples since the last 100 ms boundary; the true-peak windows align to it.
    int getSamplesIntoCurrentBlock() const { return samplesIntoBlock; }

    // Where the 100 ms grid stands now, for the true-peak windows.
    SubBlockGrid::Position getBlockPosition() const { return { samplesIntoBlock, blockCount.load(), blockStartPhase }; }

    // Samples in the 10 ms sub-block in progress: rate / 100, one more now
    // and then where that is not whole. Ten of them make the 100 ms block
    // that the true-peak windows and the history records share.
    int getSamplesPerSubBlock() const { return grid.currentStepLength(); }
    static constexpr int subBlocksPerBlock = SubBlockGrid::stepsPerBlock;
    int getBlockCount() const { return blockCount.load(); }

    // Address space both loudness distributions reserve, whatever was
    // measured; only the pages of the loudness values that occur are used.
    size_t getDistributionBytes() const { return integratedDistribution.getReservedBytes() + lraDistribution.getReservedBytes(); }

private:
    static constexpr int ringLength = 300;
    static constexpr int momentaryLengthInSubBlocks = 40;

    void addToCurrentSlot (const float* const* samples, int channels, int start, int numSamples);
    void completeSubBlock (int channels);
    void completeBlock (int channels);
    void updateIntegratedLoudness();
    void updateLoudnessRange();

    static double weightedLoudness (double meanSquare);

    // Only blocks with bad samples are copied here, to be repaired.
    juce::AudioBuffer<float> measurementBuffer;
    SecondOrderIIRFilter preFilter;
    SecondOrderIIRFilter rlbFilter;
    // Set by the message thread, read by the audio thread.
    std::atomic<bool> useGating { true };

    std::vector<double> channelSumsOfSquares;
    int64_t totalSamples = 0;

    SubBlockGrid grid;
    // Samples in each ring slot, and in the slots of the two windows: the
    // sub-blocks are not all of one length.
    std::vector<int> slotLengths;
    int64_t shortTermWindowLength = 300 * 441;  // samples; 64 bits for a host's absurd rates
    int64_t momentaryWindowLength = 40 * 441;
    int subBlockCounter = 1;
    int samplesIntoBlock = 0;
    int blockStartPhase = 0;
    std::atomic<int> blockCount { 0 };
    std::atomic<bool> resetRequested { false };
    double sampleRate = 44100.0;

    void restartGrid();
    std::atomic<double> measuredSeconds { 0.0 };

    // Sub-blocks since the windows last started from silence (reset or
    // preparation), counted up to a full short-term window. A gating block or
    // short-term value whose window still reaches back before that moment is
    // not a 400 ms / 3 s stretch of the programme and is not gated.
    int subBlocksSinceWindowsCleared = 0;

    std::vector<std::vector<double>> subBlockRing;
    // One piece of each channel and its sum of squares, sized when prepared.
    std::vector<const float*> pieceInputs;
    std::vector<double> pieceSums;
    int ringPosition = 0;
    int samplesInSubBlock = 0;

    std::vector<double> channelShortTermMeanSquares;
    // Atomics: the reader of the per-channel loudness takes them on its own
    // thread while the audio thread writes them.
    std::vector<std::atomic<double>> channelMomentaryMeanSquares;
    std::vector<double> channelWeights;

    int integratedGateCount = 0;
    double integratedGateSum = 0.0;
    double relativeGate = -70.0;
    int lraGateCount = 0;
    double lraGateSum = 0.0;
    double lraGate = -70.0;
    // Blocks and short-term values that passed the absolute gate.
    LoudnessDistribution integratedDistribution;
    LoudnessDistribution lraDistribution;

    std::atomic<float> integratedLoudness { noValue };
    std::atomic<float> shortTermLoudness { noValue };
    std::atomic<float> maximumShortTermLoudness { noValue };
    std::atomic<float> momentaryLoudness { noValue };
    std::atomic<float> maximumMomentaryLoudness { noValue };
    std::atomic<float> loudnessRangeStart { noValue };
    std::atomic<float> loudnessRangeEnd { noValue };
    std::atomic<bool> freezeLraOnSilence { false };
    std::atomic<bool> bufferIsSilent { false };
    LoudnessHistoryData* history = nullptr;

    JUCE_LEAK_DETECTOR (LoudnessEngine)
};
