#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// Tells a late echo of the plug-in's own gain from a gain the host set.
// A VST3 host that receives a parameter edit on a thread other than its own
// message thread may queue it and hand it back to the plug-in's controller a
// timer period later. Until a host attaches its run loop (on Linux, when it
// opens the window) JUCE runs the plug-in's timers on a thread of the
// plug-in's own, so the gain "adjust to" sets is exactly such an edit: a gain
// the host sets right after "adjust to" would be overwritten by the plug-in's
// own older value coming back. The host's later value must win.
//
// Any thread: the host's thread, the audio thread and the plug-in's message
// thread all report here, so the state is a few atomics (no lock on the
// audio thread); a race between two reports costs at most one echo that is
// taken for a host value.
class LateGainEchoFilter
{
public:
    // The plug-in is about to set the gain itself (normalised value).
    void ownValueSet (float normalisedValue);

    // A new value of the gain parameter, from wherever it came. True when it
    // is the echo of the plug-in's own value after the host had set another
    // one; getValueToRestore then gives the host's latest value.
    bool isLateEcho (float normalisedValue);

    // The host value a late echo overwrote, until it is taken (once);
    // nothing (NaN) otherwise.
    float getValueToRestore() const;
    float takeValueToRestore();

    // How long after its own edit the plug-in expects an echo: the hosts'
    // timers flush queued edits within a few of their periods.
    static constexpr juce::uint32 echoWindowMilliseconds = 500;

private:
    static constexpr float none = -1.0f;

    std::atomic<float> ownValue { none };
    std::atomic<juce::uint32> ownValueTime { 0 };
    std::atomic<float> hostValueSince { none };
    std::atomic<float> valueToRestore { none };
};
