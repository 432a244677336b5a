#pragma once

#include "../engine/LoudnessEngine.h"
#include "../engine/LoudnessHistoryData.h"
#include "../engine/TruePeakMeter.h"
#include "Synchroniser.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <vector>

// The plug-in object. The audio path is: input × measurementGain (the
// adjustment gain in force at the last reset) → measurement → × the output
// factor, ramped over the block. The product of both stages is the current
// adjustment gain, so the measurement never has to restart when the gain or
// its power switch changes; readings are shifted by the gain offsets instead.
class DorvikAudioProcessor : public juce::AudioProcessor,
                             public juce::AudioProcessorParameter::Listener,
                             public juce::AsyncUpdater,
                             public juce::Timer
{
public:
    DorvikAudioProcessor();
    ~DorvikAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Dorvik"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    void reset() override {}
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 1; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Current program"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;
    void timerCallback() override;

    //==============================================================================
    // 20·log10(factor), but never below -100 dB, so a gain offset can move a
    // reading by at most 100 dB downwards.
    static float gainOffsetDb (float factor);

    // Readings for the GUI, in LUFS / LU / dB TP. "after adjustment" is what the
    // host hears, "before" is the loudness of the input.
    float getMomentaryLoudness() const;
    float getShortTermLoudness() const;
    float getIntegratedLoudness (bool afterAdjustment) const;
    float getMaximumMomentaryLoudness (bool afterAdjustment) const;
    float getMaximumShortTermLoudness (bool afterAdjustment) const;
    std::vector<float>& getMomentaryLoudnessForIndividualChannels();
    float getLoudnessRangeStart() const;
    float getLoudnessRangeEnd() const;
    float getLoudnessRange() const;
    float getMeasurementDuration() const;
    float getMaximumTruePeak (bool afterAdjustment) const;

    //==============================================================================
    void resetMeasurement();
    void adjustToTarget();
    void bumpResetParameter();
    void bumpAdjustParameter();
    void notifyHostOfStateChange();

    //==============================================================================
    // Host parameters, in the order the host sees them.
    juce::AudioParameterBool* resetParameter = nullptr;
    juce::AudioParameterBool* pauseParameter = nullptr;
    juce::AudioParameterBool* adjustParameter = nullptr;
    juce::AudioParameterFloat* adjustmentTargetParameter = nullptr;
    juce::AudioParameterBool* enableAdjustmentParameter = nullptr;
    juce::AudioParameterFloat* adjustmentGainParameter = nullptr;
    juce::AudioParameterChoice* syncGroupParameter = nullptr;

    // State members (one per key, named like the key).
    int timeCaptionMode = 1;
    double truePeakTolerance = 0.0;
    double integratedTarget = -23.0;
    bool measureTruePeak = true;
    bool automaticOversampling = true;
    int oversamplingExponent = 2;
    int integratedMeasurementMethod = 2;
    bool freezeLraOnSilence = true;
    int adjustmentThreshold = -70;

    // Reactions to the host's transport.
    bool resetWhenPlaybackStarts = false;
    bool resetOnlyAtStart = false;
    bool turnPauseOffWhenPlaybackStarts = false;
    bool pauseWhenPlaybackStops = false;
    bool adjustWhenPlaybackStops = false;

    // The largest under-read of the true peak at the current rate and
    // oversampling, and the level from which the GUI shows the true peak as
    // "over" (dB TP).
    double truePeakMaxUnderRead = 1.0;
    double effectiveTruePeakTolerance = -1.0;

    // Under-read the automatic oversampling aims for.
    static constexpr double automaticOversamplingUnderReadDb = 0.564;

    // Read by the GUI.
    int resetIndicatorCountdown = 0;
    bool historyResetPending = false;
    juce::String wrapperTypeName { "unknown" };

    // For tests and the GUI: the gain stages as the audio path sees them.
    float getMeasurementGain() const { return measurementGain; }
    float getOutputGainFactor() const { return outputGainFactor.load(); }
    bool isTransportPlaying() const { return isPlaying; }
    int64_t getSamplesMeasured() const { return samplesMeasured.load(); }
    const LoudnessEngine& getEngine() const { return loudnessEngine; }
    const TruePeakMeter& getTruePeakMeter() const { return truePeakMeter; }
    LoudnessHistoryData& getHistory() { return loudnessHistory; }
    Synchroniser& getSynchroniser() { return synchroniser; }

private:
    class FinalCutTimer : public juce::Timer
    {
    public:
        void timerCallback() override { stopTimer(); }
    };

    // Turns a bool parameter on and, 125 ms later, off again, so that "reset"
    // and "adjust" reach automation and the timer as a rising edge.
    class BoolParameterBumpGenerator : public juce::MultiTimer
    {
    public:
        BoolParameterBumpGenerator();
        ~BoolParameterBumpGenerator() override;
        void bump (juce::AudioParameterBool* parameter);
        void timerCallback (int timerID) override;

    private:
        juce::Array<juce::AudioParameterBool*> parameters;
    };

    float computeTargetOutputFactor() const;
    void updateOutputFactorFromLastGain();
    void applyOutputGain (juce::AudioBuffer<float>& buffer);
    void readHostPosition (int numSamples);
    void playbackStarted (int numSamples);
    void playbackStopped();
    void playbackStoppedInAudioPath();
    bool isAtStartOfTimeline (int numSamples) const;
    void detectHostStop();
    void applyProToolsStartRule();
    void takeOverAdjustmentGain();
    void prepareTruePeakMeter();
    void updateEffectiveTruePeakTolerance();

    Synchroniser synchroniser { *this };

    std::atomic<float> lastAdjustmentGainDb { 0.0f };
    float measurementGain = 1.0f;
    std::atomic<float> outputGainFactor { 1.0f };

    // The history is created first: the engine and the meter write into it.
    LoudnessHistoryData loudnessHistory { &outputGainFactor, &timeCaptionMode, &measureTruePeak };
    LoudnessEngine loudnessEngine;
    TruePeakMeter truePeakMeter;

    // The host's position at the current block, for the history's musical time.
    juce::AudioPlayHead::PositionInfo hostPosition;
    bool measureTruePeakInAudioPath = true;
    float previousOutputGainFactor = 1.0f;
    std::atomic<int64_t> samplesMeasured { 0 };

    double currentSampleRate = 1000000.0;
    double currentBlockSize = 1000000.0;
    double lastPreparedSampleRate = 0.0;
    int lastPreparedNumChannels = 0;
    int lastPreparedBlockSize = 0;

    bool isPlaying = false;
    int ticksSinceLastBlock = 0;
    // Set only on the thread that runs the audio path's own "adjust to".
    static thread_local bool adjustingInAudioPath;

    juce::PluginHostType hostType;

    FinalCutTimer finalCutTimer;
    BoolParameterBumpGenerator boolParameterBumpGenerator;

    // Values last acted on by the timer.
    bool resetShadow = false;
    bool pauseShadow = false;
    bool adjustShadow = false;
    bool enableAdjustmentShadow = true;
    int syncGroupShadow = 0;
    double integratedTargetShadow = -24.0;
    float adjustmentTargetShadow = -16.0f;
    int integratedMeasurementMethodShadow = 2;
    bool freezeLraOnSilenceShadow = true;
    double truePeakToleranceShadow = -1.0;
    bool automaticOversamplingShadow = true;
    int oversamplingExponentShadow = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DorvikAudioProcessor)
};
