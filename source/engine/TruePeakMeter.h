#pragma once

#include "HalfBandOversampler.h"
#include "SubBlockGrid.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class LoudnessHistoryData;

// Maximum true peak after ITU-R BS.1770-4: the largest absolute value of the
// oversampled signal, plus the peak of every 100 ms window for the history.
//
// Building an oversampler allocates and designs filters, which the audio
// thread must not do. A long-lived worker thread builds it on request; the
// audio thread and the worker take turns through one atomic state word, and
// the audio thread never waits: a block that arrives while the worker holds
// the oversampler is not measured, and the filters start afresh after it.
class TruePeakMeter : private juce::Thread
{
public:
    TruePeakMeter();
    ~TruePeakMeter() override;

    // Any thread but the audio thread. Asks the worker for a new oversampler.
    void prepare (double sampleRate, int exponent, int numChannels, int blockSize);

    // Any thread. The maximum is cleared only with includingMaximum.
    void requestReset (bool includingMaximum);

    // Where the loudness engine's 100 ms grid stands at the first sample of a
    // buffer: the true-peak windows end where the engine's blocks end, so both
    // land in the same history record.
    using BlockPosition = SubBlockGrid::Position;

    // Audio thread. Bad samples (NaN, infinity, absurd magnitudes) are
    // repaired in a copy before oversampling.
    void process (const juce::AudioBuffer<float>& buffer, BlockPosition position);
    // For callers without a loudness engine: the grid starts with the first
    // buffer after every rebuild or reset.
    void process (const juce::AudioBuffer<float>& buffer);

    // Offline callers at the end of a stream, never the audio thread (it
    // allocates). The oversampler's filters hold the last samples back by
    // their delay; silence of that length brings them to the peak detector,
    // so a click in the last samples is not lost.
    void flush (BlockPosition position);

    // Any thread. The next measured block starts the windows at its position.
    // Every rebuild and reset asks for this by itself, because either one
    // restarts the windows wherever the engine happens to be.
    void requestAlignment() { alignmentRequested.store (true); }

    void setHistory (LoudnessHistoryData* newHistory) { history = newHistory; }

    // dB TP, or -400 when nothing has been measured.
    double getMaximumTruePeakDb() const;

    // How far a 20 kHz sine can read low because its peak falls between two
    // oversampled samples, in dB. At 1x and 40 kHz or less, where 20 kHz is
    // not below Nyquist, the figure is taken at the highest frequency an
    // anti-aliasing filter passes (0.45 of the rate): 16.1 dB.
    double getMaximumUnderReadDb() const;
    static double maximumUnderReadDb (double sampleRate, int exponent);

    static int automaticOversamplingExponent (double sampleRate, double maxUnderReadDb);

    // Whether the oversampler for the last request is in place and the worker
    // has let go of it. The requests are read before the worker's hold: the
    // worker clears them while it still holds the claim, and an offline
    // caller that went on then would see its first blocks skipped.
    bool isReady() const
    {
        return oversamplerInPlace.load() && ! hasPendingRequest() && ! workerHoldsClaim.load();
    }

    // Offline callers (analyser, tests, benchmarks) that must not lose the
    // first blocks: waits up to timeoutMilliseconds. Never on the audio thread.
    bool waitUntilReady (int timeoutMilliseconds = 5000) const;
    int getExponent() const { return exponent.load(); }
    int getOversamplerCapacity() const { return oversamplerCapacity; }

private:
    enum State
    {
        empty,   // no oversampler
        ready,   // free to be claimed
        claimed  // in use by the audio thread or the worker
    };

    void run() override;
    bool hasPendingRequest() const;
    bool claim();
    void releaseClaim();
    void serviceRequests();
    void resetWindow();
    void closeWindow();
    void alignWindow (BlockPosition position);
    void setWindowLength();
    void startSettling();

    std::atomic<int> state { empty };
    std::atomic<bool> workerHoldsClaim { false };
    std::atomic<bool> oversamplerInPlace { false };
    std::atomic<bool> recreateRequested { false };
    std::atomic<bool> resetRequested { false };
    std::atomic<bool> fullResetRequested { false };
    std::atomic<bool> alignmentRequested { true };

    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> exponent { 2 };
    std::atomic<int> numChannels { 2 };
    std::atomic<int> blockSize { 1024 };

    // Owned by whoever holds the claim.
    std::unique_ptr<HalfBandOversampler> oversampler;
    int oversamplerCapacity = 0;
    int oversamplerChannels = 0;
    int oversamplerExponent = 0;
    std::atomic<int> flushLength { 0 }; // input samples that push the last ones through
    SubBlockGrid grid;                 // the engine's, followed block by block
    int windowLength = 4410;           // input samples, the engine's block
    int oversampledWindowLength = 4410;
    int oversampledSamplesInWindow = 0;
    juce::AudioBuffer<float> repairedInput;
    double windowPeak = 0.0;
    int inputSamplesToSettle = 0;
    int oversampledSamplesToIgnore = 0;

    bool blocksSkipped = false; // audio thread only

    std::atomic<double> maximumTruePeak { 0.0 };
    LoudnessHistoryData* history = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TruePeakMeter)
};
