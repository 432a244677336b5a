#include "TruePeakMeter.h"

#include "LoudnessHistoryData.h"
#include "SampleGuard.h"

#include <cmath>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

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

    // The largest magnitude of the oversampled signal. Four running maxima
    // of four lanes each: with a single one every comparison waited for
    // the one before, which over four or eight times the input's samples
    // made the scan cost a good part of the oversampling itself.
    float largestMagnitude (const float* samples, int numSamples)
    {
        int i = 0;
        float largest = 0.0f;

       #if defined (__SSE2__)
        const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        __m128 lanes[4] = { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };

        for (; i + 16 <= numSamples; i += 16)
            for (int k = 0; k < 4; ++k)
                lanes[k] = _mm_max_ps (lanes[k], _mm_and_ps (_mm_loadu_ps (samples + i + 4 * k), magnitudeMask));

        __m128 all = _mm_max_ps (_mm_max_ps (lanes[0], lanes[1]), _mm_max_ps (lanes[2], lanes[3]));
        all = _mm_max_ps (all, _mm_movehl_ps (all, all));
        all = _mm_max_ss (all, _mm_shuffle_ps (all, all, 1));
        largest = _mm_cvtss_f32 (all);
       #endif

        for (; i < numSamples; ++i)
            largest = juce::jmax (largest, std::abs (samples[i]));

        return largest;
    }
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

        startSettling();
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
    const int numSamples = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    // While a new oversampler is wanted, leave the meter to the worker: a
    // host calling back to back must not keep it from ever claiming it.
    if (recreateRequested.load() || ! claim())
    {
        blocksSkipped = blocksSkipped || numSamples > 0;
        return;
    }

    if (recreateRequested.load() || oversampler == nullptr)
    {
        blocksSkipped = blocksSkipped || numSamples > 0;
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
        blocksSkipped = true;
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
    const bool oversampling = oversamplerExponent > 0;

    // Without oversampling the peak is read from the host's samples in one
    // pass that leaves bad ones out, as a repaired copy would; only the
    // oversampler's filters need them repaired first.
    if (oversampling && ! SampleGuard::isClean (buffer))
    {
        for (int ch = 0; ch < channels; ++ch)
            repairedInput.copyFrom (ch, 0, buffer, ch, 0, numSamples);

        SampleGuard::repair (repairedInput);
        input = repairedInput.getArrayOfReadPointers();
    }

    if (blocksSkipped)
        startSettling();

    blocksSkipped = false;

    const float* const* const upsampled = oversampling ? oversampler->processSamplesUp (input, numSamples) : input;
    const int total = numSamples << oversamplerExponent;

    // While the filters settle, the samples themselves stand in for the
    // oversampled signal (see startSettling).
    if (inputSamplesToSettle > 0)
    {
        const int count = juce::jmin (inputSamplesToSettle, numSamples);

        for (int ch = 0; ch < channels; ++ch)
            windowPeak = juce::jmax (windowPeak, (double) largestMagnitude (input[ch], count));

        if (windowPeak > maximumTruePeak.load())
            maximumTruePeak.store (windowPeak);

        inputSamplesToSettle -= count;
    }

    const int unsettled = juce::jmin (oversampledSamplesToIgnore, total);
    oversampledSamplesToIgnore -= unsettled;

    const auto scan = [&] (int start, int count)
    {
        float peak = (float) windowPeak;
        const int end = start + count;
        start = juce::jmax (start, unsettled);
        count = juce::jmax (0, end - start);

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* samples = upsampled[ch] + start;

            peak = juce::jmax (peak, oversampling ? largestMagnitude (samples, count)
                                                  : SampleGuard::peakOfRepaired (samples, count));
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

void TruePeakMeter::startSettling()
{
    // After a reset or blocks that went by unmeasured, the filters hold
    // samples that do not belong to what is measured now: their output
    // carries those for as long as the filters reach back, and cleared
    // filters meet the signal as a step from silence and ring above its real
    // peak. That stretch is read from the samples instead, which never reads
    // high and at worst misses an inter-sample peak in the first milliseconds.
    if (oversampler == nullptr || oversamplerExponent == 0)
        return;

    oversampler->reset();
    inputSamplesToSettle = 2 * flushLength.load();
    oversampledSamplesToIgnore = inputSamplesToSettle << oversamplerExponent;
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
