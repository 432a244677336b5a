#pragma once

#include "XWindowProbe.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

// Checks a loaded plug-in through its plug-in interface only, the way a DAW
// sees it. Each check prints one line per finding and returns false on any
// failure.
class PluginChecks
{
public:
    PluginChecks (juce::AudioPluginInstance& instance, const juce::String& formatName);

    void printInfo();

    bool checkIdentity();
    bool checkParameters();
    bool checkLayouts();
    bool checkAudio();

    // Every sample rate from 8 kHz to 384 kHz with block sizes from 1 to
    // 8192, blocks that change size on every call and blocks larger than the
    // size announced in prepareToPlay: the audio passes bit-exact with the
    // gain off, and "Adjust" finds a finite reading every time.
    bool checkRatesAndBlockSizes();

    // NaN, Inf, denormals and 1e30 in the input for a few blocks among normal
    // audio: the output is the input times the gain, NaN stays NaN, and the
    // reading "Adjust" acts on comes back.
    bool checkBadSamples();

    // Every parameter set, the state taken, every parameter set to another
    // value, the state restored: the stored parameters read their stored
    // values as soon as the restore returns.
    bool checkStateRestore();

    // "Adjust" sets the gain, and the host sets a gain of its own right
    // after: the host's value holds, in the parameter and in the audio,
    // whatever the format hands back of the plug-in's own edit later.
    bool checkHostGainAfterAdjust();

    // Two instances of the same binary in this process, both in "Group 1":
    // a reset and a pause in one reach the other. other is the second one.
    bool checkSyncGroup (juce::AudioPluginInstance& other);

    // The plug-in window: opened in a desktop window (a display is needed,
    // e.g. Xvfb), its size, a resize, and 20 rounds of closing and opening.
    bool checkEditor();

    // The settings panel opened by its handle in the real window and the
    // next factory preset picked from its list with real X input: the chunk
    // then holds that preset's settings.
    bool checkPresetFromWindow();

    // The plug-in window used with real X button events: after 8 s of a
    // -20 LUFS tone and the target at -26 LUFS, a click on "adjust to" sets
    // "Adjustment gain" to -6 LU and the host hears the tone 6 dB down.
    bool checkAdjustToFromWindow();

    // The settings floating in their own window beside the plug-in window:
    // the host hides its window and shows it again, and the settings go and
    // come back where they were; the editor closes, and they go.
    bool checkFloatingSettingsFollowEditor();

    // The window opened and closed twice, with the settings inside it and
    // floating, and the parameters where a host's automation left them: the
    // host hears of no change of the state, of a parameter or a gesture.
    bool checkWindowLeavesStateAlone();

    // Two instances in one sync group, the first one's window open with its
    // settings inside and floating: a target the second one gets reaches the
    // first and stays in both.
    bool checkSyncPartnerWithWindowOpen (juce::AudioPluginInstance& other);

    // A bare X server (Xvfb, no window manager) lacks the atoms a window
    // manager would have created; windows read properties with them. Run
    // before the framework starts.
    static void createWindowManagerAtoms();

    // The plug-in's state chunk inside whatever the format wraps it in:
    // changed keys come back, a fresh instance given the chunk reproduces
    // it, and damaged chunks change nothing.
    bool checkStateChunks (juce::AudioPluginInstance& fresh);

    // A host that restores its own value of "Adjustment target" right after
    // creating the instance: the value survives the instance's first ticks,
    // goes into the chunk and comes back in a fresh instance (created by
    // createFresh after the chunk was saved).
    bool checkTargetSetAfterCreation (const std::function<std::unique_ptr<juce::AudioPluginInstance>()>& createFresh);

private:
    // A play head whose transport state the checks set.
    class TestPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override;
        bool playing = false;
        int64_t timeInSamples = 0;
    };

    // The two places of the settings panel that the window checks go through.
    struct SettingsPlace
    {
        const char* name;
        bool floating;
    };

    static constexpr SettingsPlace settingsPlaces[] = { { "settings inside the window", false },
                                                        { "settings floating", true } };

    // The instance's editor in a desktop window of this host's, at (40, 40),
    // shown.
    static std::unique_ptr<juce::DocumentWindow> openEditorWindow (juce::AudioPluginInstance& instance);
    // The editor's own X window inside that desktop window once the X server
    // shows it at the editor's size, else 0.
    static XWindowProbe::XWindow shownEditorWindow (XWindowProbe::XDisplay* display, juce::DocumentWindow& window);
    // The instance's state as a saved session would bring it back, edited:
    // false when the chunk holds no state.
    bool editState (juce::AudioPluginInstance& instance, const std::function<void (juce::XmlElement&)>& edit) const;

    static float normalisedGain (float decibels);
    static void print (const juce::String& line);
    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);
    juce::AudioProcessorParameter* findParameter (const juce::String& name) const { return findParameter (plugin, name); }
    juce::MemoryBlock chunkOf (juce::AudioPluginInstance& instance) const;
    std::unique_ptr<juce::XmlElement> stateOf (juce::AudioPluginInstance& instance) const;
    void setState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& chunk) const;
    float parameterValue (const juce::String& name) const;

    // Produces the next block of host audio, hands it to the plug-in and
    // checks what came back; false stops the run that called it.
    using BlockRunner = std::function<bool()>;

    // Sets the trigger parameter to on and back to off, running blocks
    // meanwhile: VST3 hears parameters with the next block, and the plug-in
    // reads its triggers on its own timer.
    void pulse (const juce::String& name, const BlockRunner& runBlock);

    // The adjustment gain "Adjust" sets from the integrated reading (the
    // plug-in exposes its readings to a host in no other way), or nothing when
    // "Adjust" left the gain alone: no reading, or one that is not a number.
    // Without thenRelease "Adjust" stays on, for the caller to turn off.
    std::optional<float> gainAfterAdjust (const BlockRunner& runBlock, bool thenRelease = true);
    void setParameter (const juce::String& name, float normalisedValue);
    void expectTransition (const juce::String& parameterName, float normalisedValue, float oldFactor, float newFactor,
                           bool ramped, const juce::String& what);
    static double deviation (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                             float startFactor, float endFactor);
    void pumpMessages (int milliseconds);

    // Runs the message loop until condition holds, and says whether it did
    // before the deadline. Real input reaches the plug-in through Xvfb and
    // the plug-in's idle calls, so on a loaded machine no fixed wait is
    // long enough; the deadline only bounds a run that is broken.
    bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 30000);
    juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples);
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input);

    bool expect (bool condition, const juce::String& what);
    void checkVst2Properties (int index, const juce::String& name, bool isSwitch, int steps);
    void checkParameterTexts();
    bool expectOutputScaled (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                             float startFactor, float endFactor, const juce::String& what);

    juce::AudioPluginInstance& plugin;
    juce::String format;
    TestPlayHead playHead;
    juce::Random random { 1234 };
    bool allPassed = true;

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
};
