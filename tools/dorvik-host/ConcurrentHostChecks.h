#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// What hosts do to a plug-in from several threads at once, on the real
// binary: the audio thread processing while the host's own threads automate
// parameters and take and restore the state, the editor opened and closed
// meanwhile, many instances in sync groups created and destroyed while the
// others play, rate changes under an open editor, and a soak of it all.
// Each check prints one line per finding; a watchdog aborts the process when
// a check hangs, so a deadlock fails the check instead of stalling the run.
// The editor needs a display (e.g. Xvfb).
class ConcurrentHostChecks
{
public:
    using InstanceFactory = std::function<std::unique_ptr<juce::AudioPluginInstance>()>;

    // pluginPath is the binary the factory loads: the check of many
    // instances keeps it loaded while the last instance goes, as hosts that
    // cache plug-in modules do.
    ConcurrentHostChecks (InstanceFactory createInstance, const juce::String& formatName, const juce::File& pluginPath);

    // Random automation of every parameter (triggers and sync group too)
    // from a host thread and states taken and restored from another while
    // the audio thread runs and the editor opens and closes: no non-finite
    // output, no hang, and a state restored from a worker thread at the end
    // holds right after the call and after the timers ran.
    bool checkThreads();

    // Thirty-two instances in four sync groups, created and destroyed in
    // random order while the others process: every group acts as one and
    // no other, and after the last instance has gone a newcomer finds its
    // group empty.
    bool checkManyInstances();

    // Prepare and release at changing rates and block sizes while the editor
    // is open: the audio stays bit-exact at unity, and after warm-up the
    // audio thread allocates nothing (where the allocation counter exists).
    bool checkPrepareCycles();

    // Audio at full speed with random automation, state round trips and the
    // editor opened and closed every few seconds, for the given time:
    // resident memory, open files and threads stay level after the first
    // quarter of the run (at most the first minute).
    bool soak (double seconds);

private:
    class AudioThread;
    class HostThread;

    bool expect (bool condition, const juce::String& what);
    static void print (const juce::String& line);
    static void pumpMessages (int milliseconds);
    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);
    static void setParameter (juce::AudioPluginInstance& instance, const juce::String& name, float normalisedValue);
    static float parameterValue (juce::AudioPluginInstance& instance, const juce::String& name);
    std::unique_ptr<juce::DocumentWindow> openEditor (juce::AudioPluginInstance& instance);
    std::unique_ptr<juce::AudioPluginInstance> createPrepared();

    InstanceFactory createInstance;
    juce::String format;
    juce::File pluginPath;
    bool allPassed = true;
    bool windowNoteShown = false;
};
