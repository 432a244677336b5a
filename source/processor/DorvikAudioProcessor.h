#pragma once

#include "../engine/LoudnessEngine.h"
#include "../engine/LoudnessHistoryData.h"
#include "../engine/TruePeakMeter.h"
#include "export/MeasurementExport.h"
#include "state/ApplicationSettings.h"
#include "state/InstanceSettings.h"
#include "state/StateXml.h"
#include "host/LateGainEchoFilter.h"
#include "presets/PresetManager.h"
#include "state/SettingsFileSync.h"
#include "sync/Synchroniser.h"
#include "host/TransportRules.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <vector>

// The plug-in object. The measurement hears input × measurementGain (the
// adjustment gain in force at the last reset); readings after adjustment are
// shifted by the output factor, the current gain over measurementGain, so the
// measurement never has to restart when the gain or its power switch
// changes. The host hears input × the current gain, ramped over the block:
// the two stages multiplied one after the other would not give that gain to
// the last bit.
class DorvikAudioProcessor : public juce::AudioProcessor,
                             public juce::AudioProcessorParameter::Listener,
                             public juce::AsyncUpdater,
                             public juce::Timer,
                             public juce::VSTCallbackHandler,
                             public InstanceSettings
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
    // Defined in the GUI library, next to the editor it creates.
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

    // VST2 vendor requests: the parameters' properties, values and units,
    // asked for by the plug-in's own VST2 entry point
    // (Vst2ParameterProperties, Vst2ParameterTexts).
    juce::pointer_sized_int handleVstManufacturerSpecific (juce::int32 index, juce::pointer_sized_int value,
                                                           void* pointer, float) override;

    //==============================================================================
    // 20·log10(factor), but never below -100 dB, so a gain offset can move a
    // reading by at most 100 dB downwards.
    static float gainOffsetDb (float factor);

    // Readings for the GUI, in LUFS / LU / dB TP. "after adjustment" is what the
    // host hears, "before" is the loudness of the input.
    float getMomentaryLoudness() const;
    float getShortTermLoudness() const;
    float getIntegratedLoudness (bool afterAdjustment) const;

    // Whether "adjust to" has an integrated loudness to act on: one above
    // the threshold.
    bool canAdjustToTarget() const;
    float getMaximumMomentaryLoudness (bool afterAdjustment) const;
    float getMaximumShortTermLoudness (bool afterAdjustment) const;
    std::vector<float> getMomentaryLoudnessForIndividualChannels() const;
    float getLoudnessRangeStart() const;
    float getLoudnessRangeEnd() const;
    float getLoudnessRange() const;
    float getMeasurementDuration() const;
    float getMaximumTruePeak (bool afterAdjustment) const;

    // The measurement as the window shows it now, for the loudness log and
    // its summary. Message thread.
    MeasurementLog::Summary measurementSummary() const;
    MeasurementExport::Source exportSource();

    //==============================================================================
    void resetMeasurement();
    void adjustToTarget();

    // Any thread: the plug-in itself is about to set "adjustmentGain" (from
    // "adjust to", undo and redo, the sync group). A host may
    // hand that edit back late; it must not win over a gain the host sets
    // after it.
    void gainAboutToBeSetByPlugin (float gainDb);
    void bumpResetParameter();
    void bumpAdjustParameter();
    void notifyHostOfStateChange();

    // The target of the sync group: the parameter, "integratedTarget"
    // and both shadow copies take it, so that nothing is pushed back.
    void adoptTarget (float target);

    //==============================================================================
    // Host parameters, in the order the host sees them.
    juce::AudioParameterBool* resetParameter = nullptr;
    juce::AudioParameterBool* pauseParameter = nullptr;
    juce::AudioParameterBool* adjustParameter = nullptr;
    juce::AudioParameterFloat* adjustmentTargetParameter = nullptr;
    juce::AudioParameterBool* enableAdjustmentParameter = nullptr;
    juce::AudioParameterFloat* adjustmentGainParameter = nullptr;
    juce::AudioParameterChoice* syncGroupParameter = nullptr;

    //==============================================================================
    // The state: the settings (InstanceSettings, a base of this class) and
    // the parameters, as the host and presets keep them. The timer acts on
    // changes (shadow copies below).
    std::unique_ptr<juce::XmlElement> createStateXml (const juce::String& presetName, bool forHost) const;
    void loadStateFromXml (const juce::XmlElement& xml, bool isPreset);

    // Flips at the end of every loadStateFromXml; the GUI repaints on it.
    bool stateLoadToggle = false;
    const juce::int64 instanceCreationTime = juce::Time::currentTimeMillis();

    // The settings file, one object for every instance of the process.
    const std::shared_ptr<ApplicationSettings> settings { ApplicationSettings::getShared() };
    PresetManager presets { { [this] (const juce::String& name) { return createStateXml (name, false); },
                              [this] (const juce::XmlElement& preset, bool withTabLocks)
                              { loadStateFromXml (preset, withTabLocks); } } };

    // The largest under-read of the true peak at the current rate and
    // oversampling, and the level from which the GUI shows the true peak as
    // "over" (dB TP).
    double truePeakMaxUnderRead = 1.0;
    double effectiveTruePeakTolerance = -1.0;

    // Under-read the automatic oversampling aims for.
    static constexpr double automaticOversamplingUnderReadDb = 0.564;

    // A reset on either thread starts the countdown, the timer counts it down.
    std::atomic<int> resetIndicatorCountdown { 0 };
    // Read by the GUI.
    std::atomic<bool> historyResetPending { false }; // set on the audio thread by a transport reset too
    // The history view's auto-scroll flag and left-edge time (seconds): they
    // outlive the editor, so a window opened again continues the view.
    bool historyAutoScroll = true;
    double historyTimeOffset = -30.0;
    juce::String wrapperTypeName { "unknown" };

    // For tests and the GUI: the gain stages as the audio path sees them.
    float getMeasurementGain() const { return measurementGain; }
    float getOutputGainFactor() const { return outputGainFactor.load(); }
    bool isTransportPlaying() const { return isPlaying; }
    int64_t getSamplesMeasured() const { return samplesMeasured.load(); }
    const LoudnessEngine& getEngine() const { return loudnessEngine; }
    const TruePeakMeter& getTruePeakMeter() const { return truePeakMeter; }
    TruePeakMeter& getTruePeakMeter() { return truePeakMeter; } // the analyser flushes it at the end of a file
    LoudnessHistoryData& getHistory() { return loudnessHistory; }
    Synchroniser& getSynchroniser() { return *synchroniser; }

    // Hosts get and set the state on threads of their own, and JUCE's Linux
    // plug-ins may run their message loop on another thread than the host's
    // calls. This guards the state members while the state is got or set,
    // while the timer acts on them and while the editor follows them. Never
    // taken on the audio thread.
    juce::CriticalSection& getStateLock() { return stateLock; }

    // The host is detected at construction; tests pretend to be another.
    void setHostType (juce::PluginHostType::HostType type) { hostType = type; }

private:
    juce::CriticalSection stateLock;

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

    void migrateLegacyStartupSetting();
    StateXml::Instance stateInstance() const;


    // Engine values shifted by the gain offsets; "no value" stays "no value".
    float readingAfterAdjustment (float engineValue) const;
    float readingBeforeAdjustment (float engineValue) const;

    // What follows from the state members outside the members themselves:
    // the target parameter, the effective true-peak tolerance, the meter's
    // oversampling. Run at construction and after every state load, so that
    // nothing waits for a first tick; the timer runs the same reactions for
    // edits by the views.
    void followLoadedState();
    void pushTargetToParameter();
    void followOversampling();

    // The adjustment gain the host hears, and the output factor that shifts
    // the readings (the gain over measurementGain).
    float computeHeardGainFactor() const;
    float computeTargetOutputFactor() const;
    // Audio thread: the engine and the true-peak meter take one block.
    void measure (const juce::AudioBuffer<float>& block);
    void measureWithMeasurementGain (const juce::AudioBuffer<float>& buffer);
    void updateOutputFactorFromLastGain();
    void setOutputGainFactor (float factor);
    void applyOutputGain (juce::AudioBuffer<float>& buffer);
    void readHostPosition (int numSamples);
    void playbackStarted (int numSamples);
    void playbackStopped();
    void playbackStoppedInAudioPath();
    bool isAtStartOfTimeline (int numSamples) const;
    TransportRules::Rules transportRules() const;
    void detectHostStop();
    void applyProToolsStartRule();
    void takeOverAdjustmentGain();
    void prepareTruePeakMeter();
    void updateEffectiveTruePeakTolerance();

    // Made once the parameters it follows exist.
    std::unique_ptr<Synchroniser> synchroniser;

    std::atomic<float> lastAdjustmentGainDb { 0.0f };
    LateGainEchoFilter lateGainEcho;
    // Written by a reset on either thread, read by the audio path.
    std::atomic<float> measurementGain { 1.0f };
    std::atomic<float> outputGainFactor { 1.0f };

    // The history is created first: the engine and the meter write into it.
    LoudnessHistoryData loudnessHistory;
    LoudnessEngine loudnessEngine;
    TruePeakMeter truePeakMeter;

    // The host's position at the current block, for the history's musical time.
    juce::AudioPlayHead::PositionInfo hostPosition;
    bool measureTruePeakInAudioPath = true;
    // "measureTruePeak" as the timer last saw it: the state member belongs
    // to the message thread, the audio path reads this copy.
    std::atomic<bool> measureTruePeakForAudio { true };
    // The heard gain the last block ended with, where the next block's ramp
    // starts.
    std::atomic<float> previousHeardGainFactor { 1.0f };
    // The input times measurementGain, for the measurement; sized when the
    // host prepares, so the audio thread never allocates it.
    juce::AudioBuffer<float> measurementCopy { 2, 512 };
    std::atomic<int64_t> samplesMeasured { 0 };
    std::atomic<double> secondsMeasured { 0.0 };

    double currentSampleRate = 1000000.0;
    double currentBlockSize = 1000000.0;
    double lastPreparedSampleRate = 0.0;
    int lastPreparedNumChannels = 0;
    int lastPreparedBlockSize = 0;

    // The audio thread's transport rules and the timer's stop detection both
    // change these.
    std::atomic<bool> isPlaying { false };
    std::atomic<int> ticksSinceLastBlock { 0 };
    std::atomic<bool> gainChangeToRecord { false };
    // Set on the thread that runs processBlock while it runs: a reset from
    // there restarts the engine at once, from elsewhere with the next block.
    static thread_local bool processingBlock;
    // Set only on the thread that runs the audio path's own "adjust to".
    static thread_local bool adjustingInAudioPath;

    juce::PluginHostType::HostType hostType;

    FinalCutTimer finalCutTimer;
    BoolParameterBumpGenerator boolParameterBumpGenerator;

    // Values last acted on by the timer. Each starts equal to what it
    // shadows; the oversampling exponent's is the one the meter was last
    // prepared with.
    bool resetShadow = false;
    bool pauseShadow = false;
    bool adjustShadow = false;
    bool enableAdjustmentShadow = true;
    int syncGroupShadow = 0;
    double integratedTargetShadow = -23.0;
    float adjustmentTargetShadow = -16.0f;
    int integratedMeasurementMethodShadow = 2;
    bool freezeLraOnSilenceShadow = true;
    double truePeakToleranceShadow = 0.0;
    bool automaticOversamplingShadow = true;
    int oversamplingExponentShadow = 2;
    SettingsFileSync settingsFile { *this, settings };
    juce::uint32 presetsGenerationShadow = SyncRegistry::getInstance().presetsGeneration;


    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DorvikAudioProcessor)
};
