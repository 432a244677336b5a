#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class DorvikAudioProcessor;

// The control ports the LV2 plug-in has beyond the framework's: one input per
// host parameter, in the order the host sees the parameters, then one output
// per reading. An LV2 host shows control ports as the plug-in's own controls,
// names them, starts them at their defaults and saves them with the session;
// the framework's parameters as LV2 properties get none of that in Ardour.
//
// The host owns an input port's value and the plug-in cannot write it, so the
// two sides can disagree: after a state is restored, or when the plug-in's
// window, a preset or a sync group changes a parameter. The plug-in's value
// wins until the host writes the port: a port is pushed into its parameter
// only when its value differs from the one this class last saw there. After
// a restored state every port is first taken as seen, so an old session,
// whose ports read the defaults, keeps the state it saved. A new instance
// takes the ports the host has set away from their defaults before its
// first run (a host's initial values) and keeps its own values, those of the
// user's startup preset, for the others. A port that moves later, by hand or
// by automation, reaches the plug-in as host automation does in the other
// formats.
class Lv2ControlPorts
{
public:
    // What a reading output declares and where its value comes from.
    struct Reading
    {
        const char* symbol;
        const char* name;
        // The unit's symbol as the plug-in's window shows it.
        const char* unit;
        float minimum;
        float maximum;
        float (*read) (const DorvikAudioProcessor&);
    };

    static constexpr std::size_t numReadings = 5;
    static const std::array<Reading, numReadings>& getReadings();

    // The first index after the framework's ports: its audio ports, then its
    // two atom ports, latency, free-wheeling and enabled.
    static uint32_t getFirstIndex (const juce::AudioProcessor& processor);
    static constexpr uint32_t frameworkPortsAfterAudio = 5;

    // A port's value for a parameter's normalised value, and back.
    static float toPortValue (const juce::AudioProcessorParameter& parameter, float normalised);
    static float toNormalised (const juce::AudioProcessorParameter& parameter, float portValue);

    // Any thread but the audio thread.
    explicit Lv2ControlPorts (DorvikAudioProcessor& processor);

    // The host's instantiation thread (LV2's connect_port may also come
    // between runs on the audio thread; it only stores a pointer). False for
    // an index that is not one of these ports.
    bool connect (uint32_t index, void* data);

    // Any thread: the next run takes the input ports as seen, without
    // pushing them, because the plug-in's values have just been restored.
    void adoptPluginValues();

    // Any thread: the input ports as the plug-in's UI compares them, to tell
    // the host of values the plug-in holds that its ports lack.
    size_t getNumInputs() const { return inputs.size(); }
    uint32_t getIndexOfInput (size_t input) const { return firstIndex + (uint32_t) input; }
    float getPluginValue (size_t input) const;
    float getHostValue (size_t input) const { return lastSeen[input].load(); }
    // Whether the plug-in holds the value the last run saw on the port, up to
    // the rounding of the parameter's own conversions.
    bool holdsHostValue (size_t input) const;

    // Audio thread: before the framework's run, the inputs the host changed
    // go into their parameters; after it, the readings go out. Neither
    // allocates nor waits. followHost also comes from the thread that saves
    // the state, maybe beside a run: both push the same value, and a port
    // seen out of order is pushed again by the next run.
    void followHost();
    void writeReadings();

private:
    DorvikAudioProcessor& processor;
    const uint32_t firstIndex;
    const juce::Array<juce::AudioProcessorParameter*>& parameters;
    std::vector<float*> inputs;
    // Starts at the defaults: a port the host has set elsewhere before the
    // first run is pushed then.
    std::unique_ptr<std::atomic<float>[]> lastSeen;
    std::array<float*, numReadings> outputs {};
    std::atomic<bool> adoptOnNextRun { false };
};
