#include "support/MessageLoop.h"
#include "support/ProcessorFixture.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace
{
    float maxDeviation (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& input,
                        float startFactor, float endFactor)
    {
        float worst = 0.0f;
        const int n = input.getNumSamples();

        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float factor = startFactor + (float) i * (endFactor - startFactor) / (float) n;
                worst = juce::jmax (worst, std::abs (actual.getSample (ch, i) - input.getSample (ch, i) * factor));
            }

        return worst;
    }

    const float plus6 = std::pow (10.0f, 6.0f / 20.0f);
}

TEST (DorvikAudioProcessorParameters, PublishesTheSevenHostParametersInOrder)
{
    DorvikAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 7);

    struct Expected
    {
        const char* id;
        const char* name;
        float minimum, maximum, defaultValue;
        const char* label;
    };

    const Expected expected[] = {
        { "reset", "Reset", 0, 1, 0, "" },
        { "pause", "Pause", 0, 1, 0, "" },
        { "adjust", "Adjust", 0, 1, 0, "" },
        { "adjustmentTarget", "Adjustment target", -60, 0, -16, "LUFS" },
        { "enableAdjustment", "Enable adjustment gain", 0, 1, 1, "" },
        { "adjustmentGain", "Adjustment gain", -60, 60, 0, "LU" },
        { "syncGroup", "Sync group", 0, 32, 0, "" },
    };

    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (expected[i].id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected[i].id);
        EXPECT_EQ (parameter->getName (100), expected[i].name);
        EXPECT_EQ (parameter->getLabel(), expected[i].label);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, expected[i].minimum);
        EXPECT_EQ (range.end, expected[i].maximum);
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), expected[i].defaultValue);
    }

    EXPECT_FLOAT_EQ (processor.adjustmentTargetParameter->getNormalisableRange().interval, 0.1f);
    EXPECT_EQ (processor.adjustmentGainParameter->getNormalisableRange().interval, 0.0f);
    EXPECT_EQ (processor.syncGroupParameter->choices.size(), 33);
    EXPECT_EQ (processor.syncGroupParameter->choices[0], "off");
    EXPECT_EQ (processor.syncGroupParameter->choices[32], "Group 32");
}

TEST (DorvikAudioProcessorParameters, IdentityAndPrograms)
{
    DorvikAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Dorvik");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Current program");
    // Hosts are told there is a window. These tests run headless and get no
    // editor from createEditor(); the GUI tests check the one the plug-in makes.
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (DorvikAudioProcessorParameters, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    DorvikAudioProcessor processor;

    struct Case
    {
        juce::AudioChannelSet input, output;
        bool accepted;
    };

    const Case cases[] = {
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST (DorvikAudioProcessorParameters, GainOffsetNeverGoesBelowMinus100)
{
    const std::pair<float, float> cases[] = { { 1.0f, 0.0f }, { 10.0f, 20.0f }, { 0.5f, -6.0206f },
                                              { 0.0f, -100.0f }, { -1.0f, -100.0f }, { 1.0e-6f, -100.0f },
                                              { 1.1754944e-38f, -100.0f } };

    for (const auto& [factor, expected] : cases)
        EXPECT_NEAR (DorvikAudioProcessor::gainOffsetDb (factor), expected, 1.0e-3f) << factor;
}

using DorvikAudioProcessorAudio = ProcessorFixture;

TEST_F (DorvikAudioProcessorAudio, DefaultParametersPassTheSignalBitExact)
{
    const auto input = sine (-12.0, 1.0);
    const auto output = processAll (input);
    EXPECT_EQ (maxDeviation (output, input, 1.0f, 1.0f), 0.0f);
}

TEST_F (DorvikAudioProcessorAudio, GainFromTheStartIsHeardAndShiftsTheAfterAdjustmentReadings)
{
    setGain (6.0f);
    processor->resetMeasurement();

    const auto input = sine (-29.0, 20.0);
    const auto output = processAll (input);
    EXPECT_LT (maxDeviation (output, input, plus6, plus6), 1.0e-6f);

    EXPECT_NEAR (processor->getIntegratedLoudness (false), -29.0f, 0.1f);
    EXPECT_NEAR (processor->getIntegratedLoudness (true) - processor->getIntegratedLoudness (false), 6.0f, 1.0e-3f);
    EXPECT_NEAR (processor->getShortTermLoudness(), -23.0f, 0.1f);
}

TEST_F (DorvikAudioProcessorAudio, DisablingDuringAMeasurementRampsOutAndKeepsMeasuring)
{
    setGain (6.0f);
    processAll (sine (-26.0, 20.0));
    const float durationBefore = processor->getMeasurementDuration();
    const float afterBefore = processor->getIntegratedLoudness (true);
    EXPECT_NEAR (afterBefore, -20.0f, 0.1f);

    setEnabled (false);
    EXPECT_NEAR (processor->getIntegratedLoudness (true), afterBefore - 6.0f, 1.0e-3f);

    const auto first = sine (-26.0, blockSize / sampleRate);
    EXPECT_LT (maxDeviation (process (first), first, plus6, 1.0f), 1.0e-5f);
    const auto second = sine (-26.0, 0.2);
    EXPECT_EQ (maxDeviation (processAll (second), second, 1.0f, 1.0f), 0.0f);

    EXPECT_GT (processor->getMeasurementDuration(), durationBefore);
}

TEST_F (DorvikAudioProcessorAudio, GainChangeIsImmediateWhileStoppedAndRampedWhilePlaying)
{
    const float plus10 = std::pow (10.0f, 10.0f / 20.0f);

    playHead.playing = false;
    process (sine (-20.0, 0.1));
    setGain (10.0f);
    const auto stopped = sine (-20.0, blockSize / sampleRate);
    EXPECT_LT (maxDeviation (process (stopped), stopped, plus10, plus10), 1.0e-5f);

    playHead.playing = true;
    process (sine (-20.0, 0.1));
    setGain (0.0f);
    const auto playing = sine (-20.0, blockSize / sampleRate);
    EXPECT_LT (maxDeviation (process (playing), playing, plus10, 1.0f), 1.0e-5f);
    const auto settled = sine (-20.0, blockSize / sampleRate);
    EXPECT_EQ (maxDeviation (process (settled), settled, 1.0f, 1.0f), 0.0f);
}

TEST_F (DorvikAudioProcessorAudio, PauseFreezesTheMeasurementButNotTheGain)
{
    processAll (sine (-23.0, 3.0));
    setGain (6.0f);
    *processor->pauseParameter = true;
    tick();

    const float duration = processor->getMeasurementDuration();
    const float momentary = processor->getMomentaryLoudness();
    const float integrated = processor->getIntegratedLoudness (false);
    const auto samples = processor->getSamplesMeasured();

    const auto input = sine (-10.0, 2.0);
    const auto output = processAll (input);
    EXPECT_LT (maxDeviation (output, input, plus6, plus6), 1.0e-5f);

    EXPECT_EQ (processor->getMeasurementDuration(), duration);
    EXPECT_EQ (processor->getMomentaryLoudness(), momentary);
    EXPECT_EQ (processor->getIntegratedLoudness (false), integrated);
    EXPECT_EQ (processor->getSamplesMeasured(), samples);
}

TEST_F (DorvikAudioProcessorAudio, UnchangedPreparationLeavesTheMeasurementAlone)
{
    processAll (sine (-23.0, 3.0));
    const float duration = processor->getMeasurementDuration();
    const float shortTerm = processor->getShortTermLoudness();

    processor->prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (processor->getMeasurementDuration(), duration);
    EXPECT_EQ (processor->getShortTermLoudness(), shortTerm);

    // The windows were not cleared: one more block keeps the short-term value.
    process (sine (-23.0, blockSize / sampleRate));
    EXPECT_NEAR (processor->getShortTermLoudness(), shortTerm, 0.05f);
}

// An offline render starts the moment the plug-in is prepared: a click in
// its first block counts for the true peak like any other.
TEST_F (DorvikAudioProcessorAudio, TheFirstBlockAfterPreparingIsMeasuredForTruePeak)
{
    processor->prepareToPlay (44100.0, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    block.setSample (0, 10, 0.5f);
    process (block);
    block.clear();
    process (block);

    EXPECT_GE (processor->getMaximumTruePeak (false), -6.03f);
}

TEST_F (DorvikAudioProcessorAudio, ResetAtMinus60ThenRaisingTheGainShiftsReadingsWithoutRemeasuring)
{
    setGain (-60.0f);
    processor->resetMeasurement();
    EXPECT_NEAR (processor->getMeasurementGain(), 0.001f, 1.0e-7f);
    EXPECT_EQ (processor->getOutputGainFactor(), 1.0f);

    // -3 dBFS measured 60 dB down still passes the -70 LUFS gate.
    processAll (sine (-3.0, 20.0));
    const auto& engine = processor->getEngine();
    EXPECT_EQ (processor->getIntegratedLoudness (true), engine.getIntegratedLoudness());
    EXPECT_EQ (processor->getShortTermLoudness(), engine.getShortTermLoudness());
    EXPECT_NEAR (processor->getIntegratedLoudness (false) - processor->getIntegratedLoudness (true), 60.0f, 1.0e-3f);
    EXPECT_NEAR (processor->getIntegratedLoudness (false), -3.0f, 0.1f);

    const float shortTermBefore = processor->getShortTermLoudness();
    const float maxMomentaryBefore = processor->getMaximumMomentaryLoudness (true);
    setGain (0.0f);
    EXPECT_NEAR (processor->getOutputGainFactor(), 1000.0f, 0.01f);
    EXPECT_NEAR (processor->getShortTermLoudness() - shortTermBefore, 60.0f, 1.0e-3f);
    EXPECT_NEAR (processor->getMaximumMomentaryLoudness (true) - maxMomentaryBefore, 60.0f, 1.0e-3f);
    EXPECT_NEAR (processor->getIntegratedLoudness (true), processor->getIntegratedLoudness (false), 1.0e-3f);
}

// Whatever gain was in force at the last reset, the host hears its input
// times the current gain to the last bit, as from an instance reset at 0 dB:
// the measurement's gain must not be multiplied in and divided out again.
TEST_F (DorvikAudioProcessorAudio, AfterAResetAtAnyGainTheHostHearsTheGainToTheBit)
{
    struct Case
    {
        float resetGain, gain;
        bool enabled;
    };

    const Case cases[] = {
        { 6.0f, 6.0f, true },   { 6.0f, 6.0f, false },  { 6.0f, -3.5f, true },
        { -60.0f, 0.0f, true }, { -7.3f, 0.0f, false }, { 13.1f, 42.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("reset at " + juce::String (c.resetGain) + " dB, then " + juce::String (c.gain) + " dB, "
                      + (c.enabled ? "on" : "off"));
        FreshUserFolder::clear();
        processor = std::make_unique<DorvikAudioProcessor>();
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (sampleRate, blockSize);
        setGain (c.resetGain);
        setEnabled (c.enabled);
        processor->resetMeasurement();
        setGain (c.gain);

        DorvikAudioProcessor resetAtZero;
        resetAtZero.setPlayHead (&playHead);
        resetAtZero.prepareToPlay (sampleRate, blockSize);
        *resetAtZero.adjustmentGainParameter = c.gain;
        *resetAtZero.enableAdjustmentParameter = c.enabled;
        resetAtZero.handleUpdateNowIfNeeded();
        resetAtZero.timerCallback();
        ASSERT_EQ (resetAtZero.getMeasurementGain(), 1.0f);

        // Switching the gain off ramps over one block, whatever the
        // transport does.
        juce::MidiBuffer midi;
        auto warmUp = sine (-20.0, blockSize / sampleRate);
        resetAtZero.processBlock (warmUp, midi);
        process (warmUp);

        // Blocks as announced and larger ones, which the measurement takes
        // in parts.
        for (const int size : { blockSize, 4 * blockSize + 17 })
        {
            const auto input = TestSignals::sine (2, { 0, 1 }, 997.0, -20.0, sampleRate, size);
            auto expected = input;
            resetAtZero.processBlock (expected, midi);
            const auto output = process (input);

            int differing = 0;
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                for (int i = 0; i < size; ++i)
                    differing += output.getSample (ch, i) != expected.getSample (ch, i) ? 1 : 0;

            EXPECT_EQ (differing, 0) << "in blocks of " << size;

            if (! c.enabled || c.gain == 0.0f)
            {
                EXPECT_EQ (maxDeviation (output, input, 1.0f, 1.0f), 0.0f) << "in blocks of " << size;
            }
        }
    }
}

// Blocks larger than the host announced are measured in parts: every
// sample counts once, as in blocks of the announced size.
TEST_F (DorvikAudioProcessorAudio, BlocksLargerThanAnnouncedMeasureLikeAnnouncedOnes)
{
    const auto input = sine (-23.0, 12.0, 997.0);
    float readings[2][4] {};

    for (const int size : { blockSize, 9 * blockSize + 5 })
    {
        FreshUserFolder::clear();
        processor = std::make_unique<DorvikAudioProcessor>();
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (sampleRate, blockSize);
        setGain (6.0f);
        processor->resetMeasurement();

        TestSignals::feed (input, 0, input.getNumSamples(), size, [&] (const auto& block) { process (block); });
        const int row = size == blockSize ? 0 : 1;
        readings[row][0] = processor->getIntegratedLoudness (false);
        readings[row][1] = processor->getShortTermLoudness();
        readings[row][2] = processor->getMeasurementDuration();
        readings[row][3] = (float) processor->getSamplesMeasured();
    }

    EXPECT_NEAR (readings[0][0], -23.0f, 0.1f);

    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (readings[1][i], readings[0][i], 1.0e-3f) << "reading " << i;
}

// A VST3 host may queue the gain "adjust to" sent it from the plug-in's own
// thread and hand it back a moment later, after the host has set a gain of
// its own: the host's later gain stays, in the parameter and in the audio,
// and a later edit of the host to that same value is taken as it comes.
TEST_F (DorvikAudioProcessorAudio, TheHostsGainAfterAdjustToWinsOverALateEchoOfOurOwn)
{
    struct Case
    {
        const char* what;
        std::vector<float> hostGains;
        std::optional<float> expected;  // none: the gain "adjust to" set
    };

    // Integrated -20 LUFS and the target -16: "adjust to" sets about +4 dB.
    const Case cases[] = {
        { "one host gain", { -3.0f }, -3.0f },
        { "two host gains, the later wins", { -3.0f, 7.5f }, 7.5f },
        { "no host gain: the echo is only a repeat", {}, std::nullopt },
    };

    processAll (sine (-20.0, 5.0));
    juce::RangedAudioParameter* gain = processor->adjustmentGainParameter;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setGain (0.0f);
        *processor->adjustParameter = false;
        tick();
        *processor->adjustParameter = true;
        tick();
        ASSERT_NEAR (processor->adjustmentGainParameter->get(), 4.0f, 0.1f);
        const float own = gain->getValue();
        const float expected = c.expected.value_or (processor->adjustmentGainParameter->get());

        for (const float hostGain : c.hostGains)
        {
            gain->setValueNotifyingHost (gain->convertTo0to1 (hostGain));
            process (sine (-20.0, blockSize / sampleRate));
        }

        gain->setValueNotifyingHost (own);

        // The audio path hears the host's gain before the message thread ran.
        const float factor = std::pow (10.0f, expected / 20.0f);
        const auto input = sine (-20.0, blockSize / sampleRate);
        EXPECT_LT (maxDeviation (process (input), input, factor, factor), 1.0e-6f);

        tick();
        EXPECT_NEAR (processor->adjustmentGainParameter->get(), expected, 1.0e-4f);
        EXPECT_LT (maxDeviation (process (input), input, factor, factor), 1.0e-6f);

        // One echo per "adjust to": the host may set our value itself.
        gain->setValueNotifyingHost (own);
        tick();
        EXPECT_EQ (gain->getValue(), own);
    }
}

TEST_F (DorvikAudioProcessorAudio, AdjustToTargetNeedsALoudnessAboveTheThreshold)
{
    // Nothing measured yet.
    processor->adjustToTarget();
    processor->handleUpdateNowIfNeeded();
    EXPECT_EQ (processor->adjustmentGainParameter->get(), 0.0f);

    // Only material below the threshold.
    processAll (sine (-75.0, 3.0));
    processor->adjustToTarget();
    EXPECT_EQ (processor->adjustmentGainParameter->get(), 0.0f);

    processor->resetMeasurement();
    processAll (sine (-30.0, 20.0));
    processor->adjustToTarget();
    processor->handleUpdateNowIfNeeded();
    // The startup preset's target is -16 LUFS.
    EXPECT_NEAR (processor->adjustmentGainParameter->get(), 14.0f, 0.1f);

    const auto input = sine (-30.0, blockSize / sampleRate);
    process (input);
    const auto settled = sine (-30.0, blockSize / sampleRate);
    const float gain = std::pow (10.0f, processor->adjustmentGainParameter->get() / 20.0f);
    EXPECT_LT (maxDeviation (process (settled), settled, gain, gain), 1.0e-5f);

    processor->adjustmentThreshold = -20;
    processor->resetMeasurement();
    processAll (sine (-30.0, 3.0));
    *processor->adjustmentGainParameter = 0.0f;
    processor->adjustToTarget();
    EXPECT_EQ (processor->adjustmentGainParameter->get(), 0.0f);
}

TEST_F (DorvikAudioProcessorAudio, AdjustToNeverActsOnNoValue)
{
    // However low the threshold, "no value yet" (-400, moved by at most the
    // gain offsets) is no loudness to adjust to.
    for (const float gainDb : { 0.0f, -60.0f, 60.0f })
    {
        SCOPED_TRACE (gainDb);
        processor->adjustmentThreshold = -500;
        setGain (gainDb);
        processor->resetMeasurement();
        processAll (sine (-30.0, 0.2));
        ASSERT_LE (processor->getIntegratedLoudness (false), -300.0f);

        processor->adjustToTarget();
        processor->handleUpdateNowIfNeeded();
        EXPECT_EQ (processor->adjustmentGainParameter->get(), gainDb);
    }
}

TEST_F (DorvikAudioProcessorAudio, TimerActsOnTheRisingEdgeOfResetAndAdjust)
{
    processAll (sine (-30.0, 3.0));
    ASSERT_GT (processor->getMeasurementDuration(), 0.0f);

    // Two bumps within 125 ms give one rising edge and one reset.
    processor->bumpResetParameter();
    tick();
    EXPECT_EQ (processor->getMeasurementDuration(), 0.0f);
    processAll (sine (-30.0, 1.0));
    processor->bumpResetParameter();
    tick();
    EXPECT_NEAR (processor->getMeasurementDuration(), 1.0f, 1.0e-4f);

    // The bump generator lets go after 125 ms.
    MessageLoop::runFor (300);
    EXPECT_FALSE (processor->resetParameter->get());
    tick();

    processAll (sine (-30.0, 20.0));
    processor->bumpAdjustParameter();
    tick();
    EXPECT_NEAR (processor->adjustmentGainParameter->get(), 14.0f, 0.1f);
}

TEST_F (DorvikAudioProcessorAudio, TargetFollowsBetweenStateAndParameter)
{
    // A change of the state's target reaches the parameter at the next tick.
    processor->integratedTarget = -23.0;
    tick();
    EXPECT_FLOAT_EQ (processor->adjustmentTargetParameter->get(), -23.0f);

    *processor->adjustmentTargetParameter = -16.0f;
    tick();
    EXPECT_DOUBLE_EQ (processor->integratedTarget, -16.0);

    processor->integratedTarget = -31.0;
    tick();
    EXPECT_FLOAT_EQ (processor->adjustmentTargetParameter->get(), -31.0f);
    EXPECT_DOUBLE_EQ (processor->integratedTarget, -31.0);
}

TEST_F (DorvikAudioProcessorAudio, PerChannelMomentaryCarriesTheOutputOffset)
{
    processAll (TestSignals::sine (2, { 0 }, 1000.0, -20.0, sampleRate, 48000));
    setGain (6.0f);
    const auto& channels = processor->getMomentaryLoudnessForIndividualChannels();
    ASSERT_EQ (channels.size(), 2u);
    EXPECT_NEAR (channels[0], -17.0f, 0.1f);
    EXPECT_LT (channels[1], -300.0f);
}

// The offset is the processor's: what the engine measured stays as measured,
// however often and in whichever order the views and the engine are read.
TEST_F (DorvikAudioProcessorAudio, PerChannelReadingsLeaveTheEngineAsMeasured)
{
    processAll (TestSignals::sine (2, { 0 }, 1000.0, -20.0, sampleRate, 48000));
    setGain (6.0f);
    const auto first = processor->getMomentaryLoudnessForIndividualChannels();
    const auto measured = processor->getEngine().getChannelMomentaryLoudness();
    const auto second = processor->getMomentaryLoudnessForIndividualChannels();

    ASSERT_EQ (measured.size(), 2u);
    EXPECT_NEAR (measured[0], -23.0f, 0.1f);
    EXPECT_EQ (measured[1], LoudnessEngine::noValue);
    EXPECT_EQ (first, second);
    EXPECT_NEAR (first[0] - measured[0], 6.0f, 1.0e-3f);
}

TEST_F (DorvikAudioProcessorAudio, NoPlayHeadMeansNoTransportState)
{
    playHead.playing = true;
    process (sine (-20.0, 0.01));
    EXPECT_TRUE (processor->isTransportPlaying());

    processor->setPlayHead (nullptr);
    playHead.playing = false;
    process (sine (-20.0, 0.01));
    EXPECT_TRUE (processor->isTransportPlaying());
}

TEST_F (DorvikAudioProcessorAudio, AutomaticOversamplingAndTheTruePeakTolerance)
{
    EXPECT_EQ (processor->oversamplingExponent, 2);
    EXPECT_NEAR (processor->truePeakMaxUnderRead, 0.4736, 1.0e-4);

    // The startup preset colours from -1 dB TP on; "auto" uses the under-read.
    EXPECT_EQ (processor->effectiveTruePeakTolerance, -1.0);
    processor->truePeakTolerance = 0.0;
    tick();
    EXPECT_NEAR (processor->effectiveTruePeakTolerance, -0.4736, 1.0e-4);

    processor->truePeakTolerance = -1.5;
    tick();
    EXPECT_EQ (processor->effectiveTruePeakTolerance, -1.5);

    // Manual 8x: a smaller under-read, and "auto" follows it.
    processor->truePeakTolerance = 0.0;
    processor->automaticOversampling = false;
    processor->oversamplingExponent = 3;
    tick();
    EXPECT_NEAR (processor->truePeakMaxUnderRead, TruePeakMeter::maximumUnderReadDb (48000.0, 3), 1.0e-9);
    EXPECT_NEAR (processor->effectiveTruePeakTolerance, -processor->truePeakMaxUnderRead, 1.0e-9);

    processor->automaticOversampling = true;
    tick();
    tick();
    EXPECT_EQ (processor->oversamplingExponent, 2);
}

// The true peak of a short burst must land in the history record of the
// engine's 100 ms block that holds the burst, whatever happened to the
// true-peak meter before: a sample rate whose 100 ms is not a whole number
// of 10 ms sub-blocks, rebuilds of the oversampler, switching it on midway.
class TruePeakRecords : public ProcessorFixture
{
protected:
    void prepare (double rate)
    {
        currentRate = rate;
        processor->prepareToPlay (rate, blockSize);
        tick();
        ASSERT_TRUE (processor->getTruePeakMeter().waitUntilReady());
    }

    // The shortest of the engine's blocks at this rate; at 11025 Hz they are
    // 1102 and 1103 samples long by turns.
    int blockLength() const { return (int) (currentRate / 10.0); }

    // Samples from here to the start of the engine's block `blocksAhead`
    // blocks after the current one, with its grid.
    int64_t samplesToBlock (int blocksAhead) const
    {
        const auto position = processor->getEngine().getBlockPosition();
        SubBlockGrid grid;
        grid.setSampleRate (currentRate);
        grid.setPhase (position.phase);
        int64_t samples = -position.samplesIntoBlock;

        for (int b = 0; b < blocksAhead; ++b)
        {
            samples += grid.currentBlockLength();
            grid.advance (SubBlockGrid::stepsPerBlock);
        }

        return samples;
    }

    void processSilence (int64_t samples)
    {
        juce::AudioBuffer<float> zeros (2, blockSize);

        for (int64_t done = 0; done < samples; done += blockSize)
        {
            const int n = (int) juce::jmin ((int64_t) blockSize, samples - done);
            zeros.setSize (2, n, false, false, true);
            juce::FloatVectorOperations::clear (zeros.getWritePointer (0), n);
            juce::FloatVectorOperations::clear (zeros.getWritePointer (1), n);
            process (zeros);
        }
    }

    // Silence up to `offset` samples into the engine's block `blocksAhead`
    // blocks after the current one, then a 4-sample burst at 0.5; returns the
    // number of that block.
    int burstInBlock (int blocksAhead, int offset)
    {
        const auto& engine = processor->getEngine();
        const int block = engine.getBlockCount() + blocksAhead;
        processSilence (samplesToBlock (blocksAhead) + offset);
        juce::AudioBuffer<float> burst (2, 4);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (burst.getWritePointer (ch), 0.5f, 4);
        process (burst);
        return block;
    }

    // The records whose 100 ms true peak is above -20 dB TP.
    std::vector<int> recordsWithTheBurst()
    {
        std::vector<int> records;
        auto& history = processor->getHistory();

        for (int i = 0; i < history.getNumberOfRecords(); ++i)
            if (history.getRecord (i).truePeak > -20.0f)
                records.push_back (i);

        return records;
    }

    double currentRate = sampleRate;
};

TEST_F (TruePeakRecords, WindowsFollowTheEngineBlocksAtEveryRate)
{
    // At 11025 Hz the blocks are 1102 and 1103 samples by turns: a window of
    // a fixed length would drift away from the loudness records.
    for (const double rate : { 48000.0, 22050.0, 11025.0, 47952.0 })
    {
        SCOPED_TRACE (rate);
        prepare (rate);
        processor->resetMeasurement();
        tick();

        const int block = burstInBlock (600, blockLength() / 2);
        processSilence (2 * blockLength());
        EXPECT_EQ (recordsWithTheBurst(), std::vector<int> { block });
    }
}

TEST_F (TruePeakRecords, RebuildsOfTheOversamplerKeepTheRecordsAligned)
{
    processor->automaticOversampling = false;

    // Each rebuild lands in the middle of an engine block; the second half of
    // the changes let a few blocks pass unmeasured while the worker builds.
    for (int change = 0; change < 6; ++change)
    {
        processor->oversamplingExponent = change % 2 == 0 ? 1 : 3;
        tick();

        if (change >= 3)
            processSilence (3 * blockSize);

        ASSERT_TRUE (processor->getTruePeakMeter().waitUntilReady());
        processSilence (11040 + 1000 * change);
    }

    const int early = burstInBlock (2, 300);
    const int late = burstInBlock (2, blockLength() - 300);
    processSilence (2 * blockLength());
    EXPECT_EQ (recordsWithTheBurst(), (std::vector<int> { early, late }));
}

TEST_F (TruePeakRecords, SwitchedOnMidwayTheWindowsStartAtTheEngineBlock)
{
    // Measured for a while, off for 1.208 s, on again: the windows must not
    // go on from where they stood when the meter was switched off.
    ASSERT_TRUE (processor->getTruePeakMeter().waitUntilReady());
    processSilence (48000);
    processor->measureTruePeak = false;
    tick();
    processSilence (58000);
    const int recordsBefore = processor->getHistory().getNumberOfRecords();
    processor->measureTruePeak = true;
    tick();

    const int justAfterStart = burstInBlock (2, 50);
    const int justBeforeEnd = burstInBlock (2, blockLength() - 300);
    processSilence (2 * blockLength());
    EXPECT_EQ (recordsWithTheBurst(), (std::vector<int> { justAfterStart, justBeforeEnd }));

    // No record from before the switch gets a true peak late, and every one
    // from the block in progress at the switch on gets one.
    auto& history = processor->getHistory();
    EXPECT_EQ (history.getRecord (recordsBefore - 1).truePeak, HistoryRecord::emptyValue);
    EXPECT_NE (history.getRecord (recordsBefore).truePeak, HistoryRecord::emptyValue);
}

// After a rate change the duration goes on counting seconds, not samples at
// the old rate divided by the new one.
TEST_F (TruePeakRecords, DurationAddsUpSecondsAcrossARateChange)
{
    processSilence (10 * 48000);
    prepare (96000.0);
    processSilence (96000);
    EXPECT_NEAR (processor->getHistory().getMeasurementDuration(), 11.0f, 0.01f);
    EXPECT_NEAR (processor->getMeasurementDuration(), 11.0f, 0.01f);
}

namespace
{
    bool isFiniteOrNoValue (float value) { return std::isfinite (value) && value >= -400.0f; }
}

// Another plug-in hands us NaN, infinity or 1e30 for a moment: the host
// hears exactly what came in (times the gain), and the meter carries on.
TEST_F (DorvikAudioProcessorAudio, BadSamplesPassUntouchedAndTheMeterCarriesOn)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e30f })
    {
        SCOPED_TRACE (bad);
        processor->resetMeasurement();
        tick();
        processAll (sine (-20.0, 2.0));

        auto damaged = sine (-20.0, blockSize / sampleRate);
        damaged.setSample (0, 100, bad);
        damaged.setSample (1, 200, -bad);
        const auto output = process (damaged);
        EXPECT_EQ (std::isnan (output.getSample (0, 100)), std::isnan (bad));
        EXPECT_EQ (output.getSample (0, 101), damaged.getSample (0, 101));

        if (! std::isnan (bad))
        {
            EXPECT_EQ (output.getSample (1, 200), -bad);
        }

        processAll (sine (-20.0, 3.5));

        for (const float value : { processor->getMomentaryLoudness(), processor->getShortTermLoudness(),
                                   processor->getIntegratedLoudness (true), processor->getMaximumMomentaryLoudness (true),
                                   processor->getMaximumShortTermLoudness (true), processor->getLoudnessRangeStart(),
                                   processor->getLoudnessRangeEnd(), processor->getMaximumTruePeak (true) })
            EXPECT_TRUE (isFiniteOrNoValue (value)) << value;

        EXPECT_LT (processor->getMaximumTruePeak (true), 101.0f);
        EXPECT_NEAR (processor->getMomentaryLoudness(), -20.0f, 0.1f);
        EXPECT_NEAR (processor->getShortTermLoudness(), -20.0f, 0.1f);
    }
}

// Reset at -60 dB, then the gain raised to +60: readings that have no value
// yet must not appear as -280 LUFS.
TEST_F (DorvikAudioProcessorAudio, NoValueStaysNoValueAfterAGainOffset)
{
    setGain (-60.0f);
    processor->resetMeasurement();
    setGain (60.0f);
    ASSERT_GT (processor->getOutputGainFactor(), 1.0e5f);

    const auto& engine = processor->getEngine();
    ASSERT_EQ (engine.getMomentaryLoudness(), -400.0f);

    for (const float value : { processor->getMomentaryLoudness(), processor->getShortTermLoudness(),
                               processor->getIntegratedLoudness (true), processor->getIntegratedLoudness (false),
                               processor->getMaximumMomentaryLoudness (true), processor->getMaximumShortTermLoudness (true),
                               processor->getMaximumMomentaryLoudness (false), processor->getLoudnessRangeStart(),
                               processor->getLoudnessRangeEnd(), processor->getMaximumTruePeak (true),
                               processor->getMaximumTruePeak (false),
                               processor->getHistory().getShortTermLoudnessAtTime (1.0) })
        EXPECT_LE (value, -300.0f);

    for (const float value : processor->getMomentaryLoudnessForIndividualChannels())
        EXPECT_LE (value, -300.0f);
}
