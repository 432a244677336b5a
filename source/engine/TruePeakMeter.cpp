#include "TruePeakMeter.h"

#include "LoudnessHistoryData.h"
#include "SampleGuard.h"

#include <cmath>

namespace
{
    constexpr double noValue = -400.0;

    double toDecibels (double linear)
    {
        if (! (linear > 0.0))
            return noValue;

        const double decibels = 20.0 * std::log10 (linear);
        return decibels > noValue ? decibels : noValue;
    }

    // Below this a 20 kHz sine is at or above Nyquist (see the header).
    constexpr double antiAliasingPassband = 0.45;
}

TruePeakMeter::TruePeakMeter() : juce::Thread ("TruePeakMeterOversamplerCreator") {}

TruePeakMeter::~TruePeakMeter()
{
    stopThread (1000);
    oversampler.reset();
}

//==============================================================================
void TruePeakMeter::prepare (double newSampleRate, int newExponent, int newNumChannels, int newBlockSize)
{
    sampleRate.store (newSampleRate);
    exponent.store (juce::jlimit (0, 4, newExponent));
    numChannels.store (juce::jmax (1, newNumChannels));

    if (newBlockSize > 0)
        blockSize.store (newBlockSize);

    recreateRequested.store (true);

    if (! isThreadRunning())
        startThread();

    notify();
}

void TruePeakMeter::requestReset (bool includingMaximum)
{
    // No notify() here: this may run on the audio thread, and waking the
    // worker takes a lock. The next audio block or the worker's poll serves it.
    if (includingMaximum)
        fullResetRequested.store (true);
    else
        resetRequested.store (true);
}

bool TruePeakMeter::hasPendingRequest() const
{
    return recreateRequested.load() || resetRequested.load() || fullResetRequested.load();
}

bool TruePeakMeter::claim()
{
    int expected = ready;
    return state.compare_exchange_strong (expected, claimed);
}

void TruePeakMeter::releaseClaim()
{
    state.store (oversampler != nullptr ? ready : empty);
}

//==============================================================================
void TruePeakMeter::run()
{
    while (! threadShouldExit())
    {
        if (! hasPendingRequest())
        {
            wait (100);
            continue;
        }

        int expected = state.load();

        if (expected != claimed && state.compare_exchange_strong (expected, claimed))
        {
            workerHoldsClaim.store (true);
            serviceRequests();
            releaseClaim();
            workerHoldsClaim.store (false);
        }
        else
        {
            // The audio thread is inside process() for a moment.
            wait (1);
        }
    }
}

void TruePeakMeter::serviceRequests()
{
    if (recreateRequested.exchange (false))
    {
        oversamplerInPlace.store (false);

        const double rate = sampleRate.load();
        const int e = exponent.load();

        if (rate > 0.0)
        {
            const int channels = numChannels.load();
            const int capacity = 4 * blockSize.load();
            oversampler = std::make_unique<HalfBandOversampler> (channels, e, capacity);
            oversamplerCapacity = capacity;
            oversamplerChannels = channels;
            oversamplerExponent = e;
            flushLength.store ((int) std::ceil (oversampler->getLatencyInSamples()) + 1);
            grid.setSampleRate (rate);
            setWindowLength();
            repairedInput.setSize (channels, capacity);
        }
        else
        {
            oversampler.reset();
            oversamplerCapacity = 0;
            oversamplerChannels = 0;
        }

        resetWindow();
        oversamplerInPlace.store (oversampler != nullptr);
    }

    const bool full = fullResetRequested.exchange (false);
    const bool partial = resetRequested.exchange (false);

    if (full || partial)
    {
        resetWindow();

        if (full)
        {
            windowPeak = 0.0;
            maximumTruePeak.store (0.0);
        }

        if (oversampler != nullptr)
            oversampler->reset();
    }
}

void TruePeakMeter::setWindowLength()
{
    // Blocks at rates that are not a multiple of 10 Hz differ by a sample
    // (11025 Hz: 1102, 1103, ...); each window is as long as its block.
    windowLength = grid.currentBlockLength();
    oversampledWindowLength = windowLength << oversamplerExponent;
}

void TruePeakMeter::resetWindow()
{
    oversampledSamplesInWindow = 0;
    windowPeak = 0.0;
    alignmentRequested.store (true);
}

//==============================================================================
void TruePeakMeter::process (const juce::AudioBuffer<float>& buffer)
{
    process (buffer, BlockPosition());
}

void TruePeakMeter::process (const juce::AudioBuffer<float>& buffer, BlockPosition position)
{
    // While a new oversampler is wanted, leave the meter to the worker: a
    // host calling back to back must not keep it from ever claiming it.
    if (recreateRequested.load() || ! claim())
        return;

    const int numSamples = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    if (recreateRequested.load() || oversampler == nullptr)
    {
        releaseClaim();
        return;
    }

    // More than the oversampler was built for: ask the worker for a bigger
    // one instead of allocating here, and skip until it is in place.
    if (numSamples > oversamplerCapacity || channels != oversamplerChannels)
    {
        blockSize.store (juce::jmax (blockSize.load(), numSamples));
        numChannels.store (juce::jmax (1, channels));
        recreateRequested.store (true);
        releaseClaim();
        return;
    }

    // Resets are cheap (no allocation), so the audio thread serves them itself.
    if (resetRequested.load() || fullResetRequested.load())
        serviceRequests();

    if (channels == 0 || numSamples == 0)
    {
        releaseClaim();
        return;
    }

    if (alignmentRequested.exchange (false))
        alignWindow (position);

    const float* const* input = buffer.getArrayOfReadPointers();

    if (! SampleGuard::isClean (buffer))
    {
        for (int ch = 0; ch < channels; ++ch)
            repairedInput.copyFrom (ch, 0, buffer, ch, 0, numSamples);

        SampleGuard::repair (repairedInput);
        input = repairedInput.getArrayOfReadPointers();
    }

    const float* const* const upsampled = oversampler->processSamplesUp (input, numSamples);
    const int total = numSamples << oversamplerExponent;

    const auto scan = [&] (int start, int count)
    {
        float peak = (float) windowPeak;

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* samples = upsampled[ch] + start;
            const auto range = juce::FloatVectorOperations::findMinAndMax (samples, count);
            peak = juce::jmax (peak, -range.getStart(), range.getEnd());
        }

        windowPeak = (double) peak;

        if (windowPeak > maximumTruePeak.load())
            maximumTruePeak.store (windowPeak);
    };

    int done = 0;

    while (total - done >= oversampledWindowLength - oversampledSamplesInWindow)
    {
        const int count = juce::jmax (0, oversampledWindowLength - oversampledSamplesInWindow);
        scan (done, count);
        done += count;
        closeWindow();
    }

    const int rest = total - done;
    scan (done, rest);
    oversampledSamplesInWindow += rest;

    releaseClaim();
}

void TruePeakMeter::flush (BlockPosition position)
{
    if (const int length = flushLength.load(); length > 0)
    {
        juce::AudioBuffer<float> silence (juce::jmax (1, numChannels.load()), length);
        silence.clear();
        process (silence, position);
    }
}

void TruePeakMeter::closeWindow()
{
    if (history != nullptr)
        history->setTruePeak ((float) toDecibels (windowPeak), (float) toDecibels (maximumTruePeak.load()));

    windowPeak = 0.0;
    oversampledSamplesInWindow = 0;
    grid.advance (SubBlockGrid::stepsPerBlock);
    setWindowLength();
}

void TruePeakMeter::alignWindow (BlockPosition position)
{
    // Called with the claim held. The window in progress is the engine's
    // block in progress, and its peak goes into that block's record.
    grid.setPhase (position.phase);
    setWindowLength();
    oversampledSamplesInWindow = juce::jlimit (0, windowLength - 1, position.samplesIntoBlock) << oversamplerExponent;
    windowPeak = 0.0;

    if (history != nullptr)
        history->startTruePeakAtBlock (position.blockNumber);
}

bool TruePeakMeter::waitUntilReady (int timeoutMilliseconds) const
{
    // Answer with what was seen: a second look may already see the next request.
    for (int waited = 0;; ++waited)
    {
        if (isReady())
            return true;

        if (waited >= timeoutMilliseconds)
            return false;

        juce::Thread::sleep (1);
    }
}

//==============================================================================
double TruePeakMeter::getMaximumTruePeakDb() const
{
    return toDecibels (maximumTruePeak.load());
}

double TruePeakMeter::getMaximumUnderReadDb() const
{
    return maximumUnderReadDb (sampleRate.load(), exponent.load());
}

double TruePeakMeter::maximumUnderReadDb (double rate, int e)
{
    const double oversampled = rate * std::pow (2.0, juce::jlimit (0, 4, e));

    if (! (oversampled > 0.0))
        return 0.0;

    double angle = juce::MathConstants<double>::pi * 20000.0 / oversampled;

    if (angle >= juce::MathConstants<double>::halfPi)
        angle = juce::MathConstants<double>::pi * antiAliasingPassband * rate / oversampled;

    return -20.0 * std::log10 (std::cos (angle));
}

int TruePeakMeter::automaticOversamplingExponent (double rate, double maxUnderReadDb)
{
    if (! (rate > 0.0))
        return 0;

    const double angle = std::acos (std::pow (10.0, -maxUnderReadDb / 20.0));
    const double e = std::ceil (std::log2 ((20000.0 / rate) * juce::MathConstants<double>::pi / angle));
    return juce::jlimit (0, 4, (int) e);
}
