#include "DorvikAudioProcessor.h"

#include "host/ParameterGesture.h"
#include "state/SettingsTable.h"
#include "state/StateXml.h"
#include "host/ParameterTexts.h"
#include "host/Vst2ParameterProperties.h"
#include "host/Vst2ParameterTexts.h"

#include <cmath>

namespace
{
    // Stands in for a gain of 0 so that the divisions by the measurement gain
    // stay finite.
    constexpr float smallestNormalFloat = 1.1754944e-38f;

    // Readings at or below this are no values (Shared types: -400 and -10000).
    constexpr float noValue = -300.0f;

    float decibelsToFactor (float decibels)
    {
        return decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
    }

    juce::StringArray syncGroupChoices()
    {
        juce::StringArray choices { "off" };

        for (int group = 1; group <= SyncRegistry::numGroups; ++group)
            choices.add ("Group " + juce::String (group));

        return choices;
    }

    juce::String nameOfWrapper (juce::AudioProcessor::WrapperType type)
    {
        switch (type)
        {
            case juce::AudioProcessor::wrapperType_Undefined:  return "undefined";
            case juce::AudioProcessor::wrapperType_VST:        return "VST";
            case juce::AudioProcessor::wrapperType_VST3:       return "VST3";
            case juce::AudioProcessor::wrapperType_AudioUnit:  return "AudioUnit";
            case juce::AudioProcessor::wrapperType_AAX:        return "AAX";
            case juce::AudioProcessor::wrapperType_Standalone: return "Standalone";
            default:                                           return "unknown";
        }
    }
}

thread_local bool DorvikAudioProcessor::adjustingInAudioPath = false;
thread_local bool DorvikAudioProcessor::processingBlock = false;

//==============================================================================
DorvikAudioProcessor::BoolParameterBumpGenerator::BoolParameterBumpGenerator()
{
    for (int i = 0; i < 5; ++i)
        parameters.add (nullptr);
}

DorvikAudioProcessor::BoolParameterBumpGenerator::~BoolParameterBumpGenerator()
{
    for (int i = 0; i < parameters.size(); ++i)
        stopTimer (i);
}

void DorvikAudioProcessor::BoolParameterBumpGenerator::bump (juce::AudioParameterBool* parameter)
{
    if (parameter == nullptr)
        return;

    const int index = parameter->getParameterIndex();

    if (index < 0)
        return;

    while (index >= parameters.size())
        parameters.add (nullptr);

    parameters.set (index, parameter);
    setParameterInGesture (parameter, true);
    startTimer (index, 125);
}

void DorvikAudioProcessor::BoolParameterBumpGenerator::timerCallback (int timerID)
{
    setParameterInGesture (parameters[timerID], false);
    stopTimer (timerID);
}

//==============================================================================
DorvikAudioProcessor::DorvikAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      hostType (juce::PluginHostType().type)
{
    wrapperTypeName = nameOfWrapper (wrapperType);
    setLatencySamples (0);

    using juce::ParameterID;
    addParameter (resetParameter = new juce::AudioParameterBool (ParameterID { "reset", 1 }, "Reset", false));
    addParameter (pauseParameter = new juce::AudioParameterBool (ParameterID { "pause", 1 }, "Pause", false));
    addParameter (adjustParameter = new juce::AudioParameterBool (ParameterID { "adjust", 1 }, "Adjust", false));
    addParameter (adjustmentTargetParameter = new juce::AudioParameterFloat (
                      ParameterID { "adjustmentTarget", 1 }, "Adjustment target",
                      juce::NormalisableRange<float> (-60.0f, 0.0f, 0.1f, 1.0f), -16.0f,
                      juce::AudioParameterFloatAttributes().withLabel ("LUFS").withStringFromValueFunction (
                          &ParameterTexts::loudness)));
    addParameter (enableAdjustmentParameter = new juce::AudioParameterBool (
                      ParameterID { "enableAdjustment", 1 }, "Enable adjustment gain", true));
    addParameter (adjustmentGainParameter = new juce::AudioParameterFloat (
                      ParameterID { "adjustmentGain", 1 }, "Adjustment gain",
                      juce::NormalisableRange<float> (-60.0f, 60.0f), 0.0f,
                      juce::AudioParameterFloatAttributes().withLabel ("LU").withStringFromValueFunction (
                          &ParameterTexts::gain)));
    const auto syncChoices = syncGroupChoices();
    addParameter (syncGroupParameter = new juce::AudioParameterChoice (
                      ParameterID { "syncGroup", 1 }, "Sync group", syncChoices, 0,
                      juce::AudioParameterChoiceAttributes()
                          .withStringFromValueFunction (&ParameterTexts::syncGroup)
                          .withValueFromStringFunction ([numChoices = syncChoices.size()] (const juce::String& text)
                                                        { return juce::jmax (0, ParameterTexts::syncGroupOfText (text, numChoices)); })));

    synchroniser = std::make_unique<Synchroniser> (Synchroniser::Instance {
        *pauseParameter, *enableAdjustmentParameter, *adjustmentTargetParameter, *adjustmentGainParameter,
        [this] { resetMeasurement(); },
        [this] { adjustToTarget(); },
        [this] (float target) { adoptTarget (target); },
        [this] (float gainDb) { gainAboutToBeSetByPlugin (gainDb); } });

    adjustmentGainParameter->addListener (this);

    migrateLegacyStartupSetting();
    presets.reloadPresets();
    presets.loadStartupPreset();

    loudnessEngine.setUseGating (integratedMeasurementMethod != 1);
    loudnessEngine.setFreezeLraOnSilence (freezeLraOnSilence);
    integratedMeasurementMethodShadow = integratedMeasurementMethod;
    freezeLraOnSilenceShadow = freezeLraOnSilence;
    loudnessEngine.setHistory (&loudnessHistory);
    truePeakMeter.setHistory (&loudnessHistory);
    loudnessHistory.setHostPosition (&hostPosition);

    settingsFile.read();

    // The parameter holds the state's target from here on; a change the host
    // makes to it from now is its own and wins.
    pushTargetToParameter();
    adjustmentTargetShadow = adjustmentTargetParameter->get();
    measureTruePeakForAudio.store (measureTruePeak);
    startTimer (50);
}

void DorvikAudioProcessor::migrateLegacyStartupSetting()
{
    // The first generation kept its startup state in the settings file; it
    // becomes the "startup" user preset.
    settings->reload();
    const auto legacyStartup = settings->readXml ("startup setting");

    if (legacyStartup == nullptr)
        return;

    loadStateFromXml (*legacyStartup, false);
    presets.scanUserPresets();

    // Until the new preset is on disk, the old entry is the only copy.
    if (presets.saveStartupPreset())
        settings->remove ("startup setting");
}

DorvikAudioProcessor::~DorvikAudioProcessor()
{
    synchroniser->leaveGroup();
    stopTimer();
    cancelPendingUpdate();
    adjustmentGainParameter->removeListener (this);
}

//==============================================================================
bool DorvikAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& input = layouts.getMainInputChannelSet();
    const auto& output = layouts.getMainOutputChannelSet();

    return input == output && ! input.isDisabled() && input.size() >= 1 && input.size() <= 2;
}

void DorvikAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = sampleRate;
    currentBlockSize = maximumExpectedSamplesPerBlock;
    const int numChannels = getTotalNumInputChannels();
    measurementCopy.setSize (juce::jmax (2, numChannels), juce::jmax (1, maximumExpectedSamplesPerBlock), false, false, true);

    if ((int64_t) sampleRate == (int64_t) lastPreparedSampleRate && numChannels == lastPreparedNumChannels
        && maximumExpectedSamplesPerBlock == lastPreparedBlockSize)
    {
        applyProToolsStartRule();
        return;
    }

    lastPreparedSampleRate = sampleRate;
    lastPreparedNumChannels = numChannels;
    lastPreparedBlockSize = maximumExpectedSamplesPerBlock;
    loudnessEngine.prepareToPlay (sampleRate, numChannels, maximumExpectedSamplesPerBlock);

    if (automaticOversampling)
        oversamplingExponent = TruePeakMeter::automaticOversamplingExponent (sampleRate, automaticOversamplingUnderReadDb);

    prepareTruePeakMeter();

    // The host may start an offline render with the next call, and blocks
    // that arrive before the oversampler is in place go unmeasured for true
    // peak. This is not the audio thread, and building it takes milliseconds.
    truePeakMeter.waitUntilReady (2000);

    updateEffectiveTruePeakTolerance();
    applyProToolsStartRule();
}

void DorvikAudioProcessor::applyProToolsStartRule()
{
    if (! HostQuirks (hostType).preparesWhenPlaybackStarts())
        return;

    // Wherever its timeline is: Pro Tools does not say where it starts.
    const auto actions = TransportRules::onStart (transportRules(), true);

    if (actions.reset)
        resetMeasurement();

    if (actions.turnPauseOff)
        *pauseParameter = false;
}

void DorvikAudioProcessor::prepareTruePeakMeter()
{
    truePeakMeter.prepare (currentSampleRate, oversamplingExponent, getTotalNumInputChannels(), (int) currentBlockSize);
    truePeakMaxUnderRead = truePeakMeter.getMaximumUnderReadDb();
    oversamplingExponentShadow = oversamplingExponent;
}

float DorvikAudioProcessor::computeHeardGainFactor() const
{
    return enableAdjustmentParameter->get() ? decibelsToFactor (lastAdjustmentGainDb.load()) : 1.0f;
}

float DorvikAudioProcessor::computeTargetOutputFactor() const
{
    return computeHeardGainFactor() / measurementGain;
}

void DorvikAudioProcessor::measure (const juce::AudioBuffer<float>& block)
{
    const auto blockPosition = loudnessEngine.getBlockPosition();
    loudnessEngine.processBlock (block);

    if (measureTruePeakInAudioPath)
        truePeakMeter.process (block, blockPosition);
}

void DorvikAudioProcessor::measureWithMeasurementGain (const juce::AudioBuffer<float>& buffer)
{
    const float gain = measurementGain;

    if (gain == 1.0f || buffer.hasBeenCleared())
    {
        measure (buffer);
        return;
    }

    // The engine measures a gained copy; the host's buffer keeps the input,
    // which the output stage multiplies by the adjustment gain alone. Blocks
    // larger than announced are measured in parts of the copy's size.
    const int numChannels = juce::jmin (buffer.getNumChannels(), measurementCopy.getNumChannels());
    const int partSize = measurementCopy.getNumSamples();

    for (int start = 0; start < buffer.getNumSamples(); start += partSize)
    {
        const int numSamples = juce::jmin (partSize, buffer.getNumSamples() - start);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (gain == 0.0f)
                juce::FloatVectorOperations::clear (measurementCopy.getWritePointer (ch), numSamples);
            else
                juce::FloatVectorOperations::multiply (measurementCopy.getWritePointer (ch), buffer.getReadPointer (ch, start),
                                                      gain, numSamples);
        }

        measure (juce::AudioBuffer<float> (measurementCopy.getArrayOfWritePointers(), numChannels, numSamples));
    }
}

void DorvikAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const juce::ScopedValueSetter<bool> inProcessBlock (processingBlock, true);
    const int numSamples = buffer.getNumSamples();

    // The gain the host automates is heard even when the message thread is
    // held up: JUCE's Linux VST2 leaves its own message thread stopped
    // after the window was open while the host's threads called in.
    takeOverAdjustmentGain();
    setOutputGainFactor (computeTargetOutputFactor());
    loudnessEngine.applyRequestedReset();
    // What the history's readers kept from the last block reaches them now.
    loudnessHistory.flushPending();
    readHostPosition (numSamples);
    ticksSinceLastBlock = 0;

    if (pauseParameter == nullptr || ! pauseParameter->get())
    {
        if (const bool wanted = measureTruePeakForAudio.load(); wanted != measureTruePeakInAudioPath)
        {
            measureTruePeakInAudioPath = wanted;

            // The windows restart where the engine's 100 ms block is, so
            // both land in the same history records.
            if (measureTruePeakInAudioPath)
                truePeakMeter.requestAlignment();
        }

        measureWithMeasurementGain (buffer);
        samplesMeasured.fetch_add (numSamples);

        // Added up block by block: samples counted at one rate and divided
        // by another after a rate change would give a wrong duration.
        if (currentSampleRate > 0.0)
        {
            // A reset from the message thread between a load and a store
            // would be overwritten with the duration before it.
            const double blockSeconds = numSamples / currentSampleRate;
            double seconds = secondsMeasured.load();

            while (! secondsMeasured.compare_exchange_weak (seconds, seconds + blockSeconds))
            {
            }

            loudnessHistory.setMeasurementDuration ((float) (seconds + blockSeconds));
        }
    }

    applyOutputGain (buffer);
}

void DorvikAudioProcessor::readHostPosition (int numSamples)
{
    // Without a position from the host none of the transport rules fire.
    auto* hostPlayHead = getPlayHead();

    if (hostPlayHead == nullptr)
        return;

    const auto position = hostPlayHead->getPosition();

    if (! position.hasValue())
        return;

    hostPosition = *position;

    if (position->getIsPlaying())
    {
        // A jump or a loop while playing is not a start.
        if (! isPlaying)
            playbackStarted (numSamples);
    }
    else if (isPlaying)
    {
        playbackStoppedInAudioPath();
    }
}

void DorvikAudioProcessor::playbackStarted (int numSamples)
{
    // Nothing was heard while stopped, so the gain starts where it is.
    previousHeardGainFactor = computeHeardGainFactor();

    const auto actions = TransportRules::onStart (transportRules(), isAtStartOfTimeline (numSamples));

    if (actions.reset)
        resetMeasurement();

    if (actions.turnPauseOff)
        setParameterInGesture (pauseParameter, false);

    isPlaying = true;
}

bool DorvikAudioProcessor::isAtStartOfTimeline (int numSamples) const
{
    return TransportRules::isAtStartOfTimeline (HostQuirks (hostType), hostPosition.getTimeInSamples().orFallback (0),
                                                hostPosition.getTimeInSeconds().orFallback (0.0), numSamples,
                                                lastPreparedSampleRate);
}

TransportRules::Rules DorvikAudioProcessor::transportRules() const
{
    TransportRules::Rules rules;
    rules.resetWhenPlaybackStarts = resetWhenPlaybackStarts;
    rules.resetOnlyAtStart = resetOnlyAtStart;
    rules.turnPauseOffWhenPlaybackStarts = turnPauseOffWhenPlaybackStarts;
    rules.pauseWhenPlaybackStops = pauseWhenPlaybackStops;
    rules.adjustWhenPlaybackStops = adjustWhenPlaybackStops;
    return rules;
}

void DorvikAudioProcessor::playbackStopped()
{
    const auto actions = TransportRules::onStop (transportRules());

    if (actions.turnPauseOn)
        setParameterInGesture (pauseParameter, true);

    if (actions.adjust)
    {
        const float before = adjustmentGainParameter->get();
        adjustToTarget();

        // The timer records it: the audio path may not take the history's lock.
        if (adjustmentGainParameter->get() != before)
            gainChangeToRecord.store (true);
    }

    isPlaying = false;
}

void DorvikAudioProcessor::playbackStoppedInAudioPath()
{
    // "adjust to" from here takes its gain over at once: posting a message
    // from the audio thread would lock and may allocate.
    const juce::ScopedValueSetter<bool> inAudioPath (adjustingInAudioPath, true);
    playbackStopped();
}

void DorvikAudioProcessor::detectHostStop()
{
    // The timer counts the ticks; the audio thread sets them back to 0.
    const int ticks = ticksSinceLastBlock.fetch_add (1);

    if (TransportRules::hasHostStoppedCalling (ticks, currentBlockSize, currentSampleRate))
        playbackStopped();
}

void DorvikAudioProcessor::applyOutputGain (juce::AudioBuffer<float>& buffer)
{
    // The input times the adjustment gain, not times the measurement gain
    // and the output factor: that product is not the gain to the last bit.
    const float target = computeHeardGainFactor();
    const float previous = previousHeardGainFactor;

    if (target == 1.0f && previous == 1.0f)
        return;

    previousHeardGainFactor = target;

    if (buffer.hasBeenCleared())
        return;

    const int numSamples = buffer.getNumSamples();

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        if (target != previous)
            buffer.applyGainRamp (ch, 0, numSamples, previous, target);
        else if (target == 0.0f)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (ch), numSamples);
        else
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), target, numSamples);
    }
}

//==============================================================================
void DorvikAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    if (parameterIndex != adjustmentGainParameter->getParameterIndex())
        return;

    // Our own older gain must not win over the host's newer one: the audio
    // path keeps the host's gain until the message thread has put it back.
    if (lateGainEcho.isLateEcho (newValue))
    {
        triggerAsyncUpdate();
        return;
    }

    if (adjustingInAudioPath)
        takeOverAdjustmentGain();
    else
        triggerAsyncUpdate();
}

void DorvikAudioProcessor::handleAsyncUpdate()
{
    // Put back first, then let the audio path read the parameter again.
    if (const float hostValue = lateGainEcho.getValueToRestore(); ! std::isnan (hostValue))
    {
        adjustmentGainParameter->beginChangeGesture();
        adjustmentGainParameter->setValueNotifyingHost (hostValue);
        adjustmentGainParameter->endChangeGesture();
        lateGainEcho.takeValueToRestore();
    }

    takeOverAdjustmentGain();
}

void DorvikAudioProcessor::takeOverAdjustmentGain()
{
    // Until the message thread has put the host's gain back, the parameter
    // holds our own older one.
    const float hostValue = lateGainEcho.getValueToRestore();
    const float gainDb = std::isnan (hostValue) ? adjustmentGainParameter->get()
                                                : adjustmentGainParameter->convertFrom0to1 (hostValue);

    if (gainDb == lastAdjustmentGainDb.load())
        return;

    lastAdjustmentGainDb.store (gainDb);
    updateOutputFactorFromLastGain();
}

void DorvikAudioProcessor::updateOutputFactorFromLastGain()
{
    if (enableAdjustmentParameter->get())
    {
        setOutputGainFactor (decibelsToFactor (lastAdjustmentGainDb.load()) / measurementGain);

        // Nothing plays, so there is nothing to ramp: the next block starts
        // at the new gain.
        if (! isPlaying)
            previousHeardGainFactor = computeHeardGainFactor();
    }
    else
    {
        setOutputGainFactor (1.0f / measurementGain);
    }
}

void DorvikAudioProcessor::setOutputGainFactor (float factor)
{
    outputGainFactor.store (factor);
    // The history's readers show the readings as the host hears them.
    loudnessHistory.setGainFactor (factor);
}

//==============================================================================
float DorvikAudioProcessor::gainOffsetDb (float factor)
{
    return LoudnessHistoryData::gainOffsetDb (factor);
}

float DorvikAudioProcessor::readingAfterAdjustment (float engineValue) const
{
    return LoudnessHistoryData::offsetReading (engineValue, gainOffsetDb (outputGainFactor.load()));
}

float DorvikAudioProcessor::readingBeforeAdjustment (float engineValue) const
{
    return LoudnessHistoryData::offsetReading (engineValue, -gainOffsetDb (measurementGain));
}

float DorvikAudioProcessor::getMomentaryLoudness() const
{
    return readingAfterAdjustment (loudnessEngine.getMomentaryLoudness());
}

float DorvikAudioProcessor::getShortTermLoudness() const
{
    return readingAfterAdjustment (loudnessEngine.getShortTermLoudness());
}

float DorvikAudioProcessor::getIntegratedLoudness (bool afterAdjustment) const
{
    const float engineValue = loudnessEngine.getIntegratedLoudness();
    return afterAdjustment ? readingAfterAdjustment (engineValue) : readingBeforeAdjustment (engineValue);
}

float DorvikAudioProcessor::getMaximumMomentaryLoudness (bool afterAdjustment) const
{
    const float engineValue = loudnessEngine.getMaximumMomentaryLoudness();
    return afterAdjustment ? readingAfterAdjustment (engineValue) : readingBeforeAdjustment (engineValue);
}

float DorvikAudioProcessor::getMaximumShortTermLoudness (bool afterAdjustment) const
{
    const float engineValue = loudnessEngine.getMaximumShortTermLoudness();
    return afterAdjustment ? readingAfterAdjustment (engineValue) : readingBeforeAdjustment (engineValue);
}

std::vector<float> DorvikAudioProcessor::getMomentaryLoudnessForIndividualChannels() const
{
    auto values = loudnessEngine.getChannelMomentaryLoudness();

    for (auto& value : values)
        value = readingAfterAdjustment (value);

    return values;
}

float DorvikAudioProcessor::getLoudnessRangeStart() const
{
    return readingAfterAdjustment (loudnessEngine.getLoudnessRangeStart());
}

float DorvikAudioProcessor::getLoudnessRangeEnd() const
{
    return readingAfterAdjustment (loudnessEngine.getLoudnessRangeEnd());
}

float DorvikAudioProcessor::getLoudnessRange() const
{
    return loudnessEngine.getLoudnessRange();
}

float DorvikAudioProcessor::getMeasurementDuration() const
{
    return loudnessEngine.getMeasurementDuration();
}

float DorvikAudioProcessor::getMaximumTruePeak (bool afterAdjustment) const
{
    const auto peak = (float) truePeakMeter.getMaximumTruePeakDb();
    return afterAdjustment ? readingAfterAdjustment (peak) : readingBeforeAdjustment (peak);
}

//==============================================================================
void DorvikAudioProcessor::resetMeasurement()
{
    if (processingBlock)
        loudnessEngine.reset();
    else
        loudnessEngine.requestReset();

    if (adjustmentGainParameter != nullptr)
    {
        // One store: the audio path divides by whatever it reads.
        const float gainDb = adjustmentGainParameter->get();
        const float gain = gainDb > -300.0f ? std::pow (10.0f, gainDb / 20.0f) : 0.0f;
        measurementGain.store (gain == 0.0f ? smallestNormalFloat : gain);
    }

    setOutputGainFactor (enableAdjustmentParameter->get() ? 1.0f : 1.0f / measurementGain.load());
    historyResetPending = true;
    truePeakMeter.requestReset (true);
    samplesMeasured.store (0);
    secondsMeasured.store (0.0);

    if (syncGroupParameter->getIndex() != 0)
        resetIndicatorCountdown = 1;
}

bool DorvikAudioProcessor::canAdjustToTarget() const
{
    const float inputLoudness = getIntegratedLoudness (false);

    // At or below -300 there is no value yet (-400, shifted by at most the
    // gain offsets), whatever the threshold says.
    return inputLoudness > (float) adjustmentThreshold && inputLoudness > noValue;
}

void DorvikAudioProcessor::adjustToTarget()
{
    if (adjustmentGainParameter == nullptr || adjustmentTargetParameter == nullptr || ! canAdjustToTarget())
        return;

    const float inputLoudness = getIntegratedLoudness (false);
    const float gainDb = adjustmentTargetParameter->get() - inputLoudness;
    gainAboutToBeSetByPlugin (gainDb);
    setParameterInGesture (adjustmentGainParameter, gainDb);
}

void DorvikAudioProcessor::gainAboutToBeSetByPlugin (float gainDb)
{
    if (adjustmentGainParameter != nullptr)
        lateGainEcho.ownValueSet (adjustmentGainParameter->convertTo0to1 (gainDb));
}

void DorvikAudioProcessor::bumpResetParameter()
{
    boolParameterBumpGenerator.bump (resetParameter);
}

void DorvikAudioProcessor::bumpAdjustParameter()
{
    boolParameterBumpGenerator.bump (adjustParameter);
}

void DorvikAudioProcessor::notifyHostOfStateChange()
{
    const HostQuirks host (hostType);

    if (host.takesStateChangesForEdits())
        return;

    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));

    if (host.noticesStateChangesThroughParametersOnly() && ! finalCutTimer.isTimerRunning())
    {
        auto& parameter = static_cast<juce::AudioProcessorParameter&> (*adjustmentGainParameter);
        parameter.setValueNotifyingHost (parameter.getValue());
        finalCutTimer.startTimer (100);
    }
}

juce::pointer_sized_int DorvikAudioProcessor::handleVstManufacturerSpecific (juce::int32 index,
                                                                            juce::pointer_sized_int value,
                                                                            void* pointer, float)
{
    if (Vst2ParameterTexts::answerVendorRequest (*this, index, value, pointer) != 0)
        return 1;

    return Vst2ParameterProperties::answerVendorRequest (*this, index, value, pointer);
}

//==============================================================================
void DorvikAudioProcessor::timerCallback()
{
    const juce::ScopedLock lock (stateLock);
    measureTruePeakForAudio.store (measureTruePeak);

    if (const bool reset = resetParameter->get(); reset != resetShadow)
    {
        resetShadow = reset;

        if (reset)
            synchroniser->broadcastReset();
    }

    if (resetIndicatorCountdown > 0 && ++resetIndicatorCountdown > 4)
        resetIndicatorCountdown = 0;

    if (const bool pause = pauseParameter->get(); pause != pauseShadow)
    {
        pauseShadow = pause;
        synchroniser->broadcastPause (pause);
        loudnessHistory.setPaused (pause);
    }

    if (const bool adjust = adjustParameter->get(); adjust != adjustShadow)
    {
        adjustShadow = adjust;

        if (adjust)
            synchroniser->broadcastAdjustTo (SyncRegistry::now());
    }

    if (const bool enabled = enableAdjustmentParameter->get(); enabled != enableAdjustmentShadow)
    {
        enableAdjustmentShadow = enabled;
        synchroniser->broadcastAdjustmentEnabled (enabled);
        updateOutputFactorFromLastGain();
    }


    if (const int syncGroup = syncGroupParameter->getIndex(); syncGroup != syncGroupShadow)
    {
        syncGroupShadow = syncGroup;

        if (syncGroup > 0)
            synchroniser->joinGroup (syncGroup);
        else
            synchroniser->leaveGroup();
    }

    if (integratedTarget != integratedTargetShadow)
        pushTargetToParameter();

    if (truePeakTolerance != truePeakToleranceShadow)
    {
        truePeakToleranceShadow = truePeakTolerance;
        updateEffectiveTruePeakTolerance();
    }

    // A NaN compares unequal to everything, so it is taken over as well.
    if (const float target = adjustmentTargetParameter->get(); ! (target == adjustmentTargetShadow))
    {
        adjustmentTargetShadow = target;
        synchroniser->broadcastTarget (target);
        integratedTarget = (double) target;
        integratedTargetShadow = (double) target;
    }


    followOversampling();

    if (integratedMeasurementMethod != integratedMeasurementMethodShadow)
    {
        integratedMeasurementMethodShadow = integratedMeasurementMethod;
        loudnessEngine.setUseGating (integratedMeasurementMethod != 1);
    }

    if (freezeLraOnSilence != freezeLraOnSilenceShadow)
    {
        freezeLraOnSilenceShadow = freezeLraOnSilence;
        loudnessEngine.setFreezeLraOnSilence (freezeLraOnSilence);
    }

    settingsFile.followInterfaceSize();

    if (settingsFile.writeChanges())
        notifyHostOfStateChange();

    presets.applySelectedPreset();

    // Every change to the preset files counts, however close they follow
    // each other.
    if (const auto generation = SyncRegistry::getInstance().presetsGeneration; generation != presetsGenerationShadow)
    {
        presetsGenerationShadow = generation;
        presets.reloadPresets();
        presets.presetListChanged = true;
    }

    if (isPlaying)
        detectHostStop();

    // A gain the transport's "adjust to" or a host thread's state set can be
    // undone like any other.
    if (gainChangeToRecord.exchange (false))
        synchroniser->recordGainChange (adjustmentGainParameter->get(), SyncRegistry::now());
}

void DorvikAudioProcessor::followLoadedState()
{
    measureTruePeakForAudio.store (measureTruePeak);
    pushTargetToParameter();
    truePeakToleranceShadow = truePeakTolerance;
    updateEffectiveTruePeakTolerance();
    followOversampling();
}

void DorvikAudioProcessor::pushTargetToParameter()
{
    // The parameter's range and step decide; the state keeps what the
    // parameter holds, so the two agree at once. The parameter's shadow is
    // left alone: the next tick tells the sync group of the new target.
    setParameterInGesture (adjustmentTargetParameter, (float) integratedTarget);
    integratedTarget = (double) adjustmentTargetParameter->get();
    integratedTargetShadow = integratedTarget;
}

void DorvikAudioProcessor::adoptTarget (float target)
{
    setParameterInGesture (adjustmentTargetParameter, target);
    adjustmentTargetShadow = adjustmentTargetParameter->get();
    integratedTarget = (double) adjustmentTargetShadow;
    integratedTargetShadow = integratedTarget;
}

void DorvikAudioProcessor::followOversampling()
{
    if (automaticOversampling != automaticOversamplingShadow)
    {
        automaticOversamplingShadow = automaticOversampling;

        if (automaticOversampling)
            oversamplingExponent = TruePeakMeter::automaticOversamplingExponent (currentSampleRate,
                                                                                 automaticOversamplingUnderReadDb);
    }

    // Before prepareToPlay the meter has no rate to work at; prepareToPlay
    // prepares it with whatever exponent the state holds by then.
    if (oversamplingExponent != oversamplingExponentShadow && lastPreparedSampleRate > 0.0)
    {
        prepareTruePeakMeter();
        truePeakMeter.requestReset (false);
        updateEffectiveTruePeakTolerance();
    }
}

void DorvikAudioProcessor::updateEffectiveTruePeakTolerance()
{
    // Any tolerance above -0.001 means "auto": colour a peak as over from the
    // level at which the true peak may already be over 0 dB TP.
    effectiveTruePeakTolerance = truePeakTolerance > -0.001 ? -truePeakMaxUnderRead : truePeakTolerance;
}

//==============================================================================
// createEditor() and the plug-in's entry point live with the editor
// (gui/main/DorvikAudioProcessorEditor.cpp), so that the processor library
// builds without the GUI.

std::unique_ptr<juce::XmlElement> DorvikAudioProcessor::createStateXml (const juce::String& presetName,
                                                                        bool forHost) const
{
    return StateXml::create (*this, stateInstance(), presetName, forHost);
}

StateXml::Instance DorvikAudioProcessor::stateInstance() const
{
    StateXml::Instance instance { *pauseParameter, *enableAdjustmentParameter, *adjustmentGainParameter,
                                  *syncGroupParameter, std::nullopt, instanceCreationTime, isPlaying.load(),
                                  wrapperTypeName == "Standalone" };

    // A target changed in the state itself is newer than the host's and wins,
    // as it does on the tick.
    if (integratedTarget == integratedTargetShadow)
        if (const float target = adjustmentTargetParameter->get(); ! (target == adjustmentTargetShadow))
            instance.targetNotYetTaken = target;

    return instance;
}

void DorvikAudioProcessor::loadStateFromXml (const juce::XmlElement& xml, bool isPreset)
{
    const float gainBefore = adjustmentGainParameter->get();
    StateXml::load (*this, stateInstance(), xml, isPreset);
    stateLoadToggle = ! stateLoadToggle;

    // Until its first ticks are done the synchroniser takes the loaded gain
    // as its first entry; after them a loaded gain is a step to undo.
    // The sync group's history is the message thread's: a host that loads the
    // state on a thread of its own leaves the step to the timer.
    if (synchroniser->isPastFirstTicks() && adjustmentGainParameter->get() != gainBefore)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            synchroniser->recordGainChange (adjustmentGainParameter->get(), SyncRegistry::now());
        else
            gainChangeToRecord.store (true);
    }

    if (xml.hasTagName ("DorvikState"))
        followLoadedState();
}

void DorvikAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);
    copyXmlToBinary (*createStateXml ({}, true), destData);
}

void DorvikAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;

    const auto xml = StateXml::parseChunk (data, (size_t) sizeInBytes);

    if (xml == nullptr)
        return;

    const juce::ScopedLock lock (stateLock);

    if (HostQuirks (hostType).isStateOfNewInstance (xml->getDoubleAttribute ("instanceAgeWhenStateWasSaved", 100000.0)))
    {
        presets.loadStartupPreset();
        return;
    }

    loadStateFromXml (*xml, false);
}

//==============================================================================
MeasurementLog::Summary DorvikAudioProcessor::measurementSummary() const
{
    MeasurementLog::Summary s;
    // No file: the log names what measured it.
    s.source = juce::String ("Dorvik 2 plug-in in ") + juce::PluginHostType().getHostDescription();
    s.sampleRate = getSampleRate();
    s.channels = getTotalNumInputChannels();
    s.duration = (double) getMeasurementDuration();
    s.integrated = getIntegratedLoudness (true);
    s.loudnessRange = getLoudnessRange();
    s.loudnessRangeStart = getLoudnessRangeStart();
    s.loudnessRangeEnd = getLoudnessRangeEnd();
    s.maximumMomentary = getMaximumMomentaryLoudness (true);
    s.maximumShortTerm = getMaximumShortTermLoudness (true);
    s.maximumTruePeak = getMaximumTruePeak (true);
    s.momentary = getMomentaryLoudness();
    s.shortTerm = getShortTermLoudness();
    s.oversamplingExponent = oversamplingExponent;
    s.automaticOversampling = automaticOversampling;
    s.freezeLraOnSilence = freezeLraOnSilence;
    s.truePeakMeasured = measureTruePeak;
    s.ungated = integratedMeasurementMethod == 1;
    MeasurementLog::complete (s, getIntegratedLoudness (false), integratedTarget, adjustmentThreshold);
    return s;
}

MeasurementExport::Source DorvikAudioProcessor::exportSource()
{
    // A host may load a state on its own thread meanwhile: the settings the
    // summary reports (target, oversampling, method) are read as one.
    const juce::ScopedLock lock (stateLock);
    MeasurementExport::Source s;
    s.history = &loudnessHistory;
    s.summary = measurementSummary();
    s.target = integratedTarget;
    s.captionMode = timeCaptionMode;
    s.truePeakMeasured = measureTruePeak;
    s.gainOffsetDb = loudnessHistory.getGainOffsetDb();
    return s;
}
