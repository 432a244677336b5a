#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// Two instances with their windows open while the audio runs, and the first
// removed with its window open, as a user removes a plug-in in a DAW: the
// second window must go on showing the audio. A Linux VST3 host hands every
// plug-in view the same run loop (the framework's hosting does, as Ardour
// does), and one instance's view leaving that loop must not take the
// other's with it. What the windows show is read from the X server, so the
// check needs a display (e.g. Xvfb) and sees what a user would: a window
// that repaints or one that is frozen.
class OtherWindowCheck
{
public:
    using InstanceFactory = std::function<std::unique_ptr<juce::AudioPluginInstance>()>;

    explicit OtherWindowCheck (InstanceFactory createInstance);

    bool run();

private:
    class Instance;

    bool expect (bool condition, const juce::String& what);

    InstanceFactory createInstance;
    bool allPassed = true;
};
