/*
 * Runs checks on one hosted plug-in instance, held by reference, through its parameters, audio,
 * sync group, state chunks and editor window, and prints a PASS or FAIL line for each expectation.
 * Each public check resets allPassed and returns it, except checkStateChunks,
 * checkTargetSetAfterCreation and checkEditor, which do not reset it and so also report failures
 * from earlier checks on the same object. Audio goes through process, which copies the input, runs
 * processBlock and advances the test play head that the constructor attaches. State is read and
 * written as the plug-in's own chunk through PluginStateChunk and compared as XML. Parameter
 * values are changed through setParameter, and pumpMessages gives the plug-in's timers and
 * asynchronous messages time to act on them.
 */
#include "PluginChecks.h"

#include "PluginStateChunk.h"
#include "Vst2Probe.h"

#include <cmath>
#include <cstring>
#include <iostream>

namespace
{
    // One row of the expected parameter table, holding normalised values in 0..1 as the host sees
    // them.
    struct ExpectedParameter
    {
        const char* name;
        // For the target, 44/60 is -16 LUFS on the scale value * 60 - 60 that checkSyncGroup and
        // checkTargetSetAfterCreation use.
        float normalisedDefault;
        const char* label;
        // Compared with the isSwitch flag of the VST2 properties record.
        bool isSwitch;
        // For "Sync group", 33 is off plus groups 1 to 32, so one step is 1/32 of the range.
        int steps; // 0: continuous
    };

    // The host parameters in the order the plug-in publishes them.
    const ExpectedParameter expectedParameters[] = {
        { "Reset", 0.0f, "", true, 0 },
        { "Pause", 0.0f, "", true, 0 },
        { "Adjust", 0.0f, "", true, 0 },
        { "Adjustment target", 44.0f / 60.0f, "LUFS", false, 0 },
        { "Enable adjustment gain", 1.0f, "", true, 0 },
        { "Adjustment gain", 0.5f, "LU", false, 0 },
        { "Sync group", 0.0f, "", false, 33 },
    };

}

// Maps a gain in dB onto the parameter's -60..+60 dB range: 6 dB gives 66/120 = 0.55, 0 dB gives
// 0.5 and -6.25 dB gives 53.75/120 ≈ 0.4479. The inverse, value * 120 - 60, is gainOf in
// checkSyncGroup.
float PluginChecks::normalisedGain (float decibels)
{
    return (decibels + 60.0f) / 120.0f;
}

void PluginChecks::print (const juce::String& line)
{
    std::cout << line << std::endl;
}

// Builds the position on each call from timeInSamples and playing, which process and checkAudio
// change between blocks.
juce::Optional<juce::AudioPlayHead::PositionInfo> PluginChecks::TestPlayHead::getPosition() const
{
    PositionInfo info;
    info.setIsPlaying (playing);
    info.setTimeInSamples (timeInSamples);
    info.setTimeInSeconds ((double) timeInSamples / sampleRate);
    info.setBpm (120.0);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    // At a fixed 120 bpm there are two quarter notes per second, so 48000 samples at 48 kHz give a
    // PPQ position of 2.
    info.setPpqPosition ((double) timeInSamples / sampleRate * 2.0);
    return info;
}

PluginChecks::PluginChecks (juce::AudioPluginInstance& instance, const juce::String& formatName)
    : plugin (instance), format (formatName)
{
    // The play head is a member, so this object must outlive the plug-in's use of it.
    // checkSyncGroup detaches it from both instances before it feeds them.
    plugin.setPlayHead (&playHead);
}

// Keeps going after a failure, so one run reports every expectation. The condition is passed back
// so that callers can stop early on prerequisites.
bool PluginChecks::expect (bool condition, const juce::String& what)
{
    print ((condition ? "PASS  " : "FAIL  ") + what);
    allPassed = allPassed && condition;
    return condition;
}

void PluginChecks::printInfo()
{
    // Prints the description as the framework's hosting reports it. For VST2 it also prints the
    // values the plug-in itself reports through the probe.
    const auto description = plugin.getPluginDescription();
    print ("format:  " + format);
    print ("name:    " + description.name);
    print ("vendor:  " + description.manufacturerName);
    print ("version: " + description.version);
    print ("category: " + description.category);

    if (format == "VST")
    {
        Vst2Probe probe (plugin);
        print ("unique ID: " + probe.getUniqueIdText());
        print ("vendor version: 0x" + juce::String::toHexString (probe.getVendorVersion()));

        // Lists every program the plug-in reports, from index 0 up to getNumPrograms() - 1.
        for (int i = 0; i < probe.getNumPrograms(); ++i)
            print ("program " + juce::String (i) + ": " + probe.getProgramName (i));
    }

    print ("editor:  " + juce::String (plugin.hasEditor() ? "yes" : "no"));

    // getName (100) allows up to 100 characters, long enough that names are not cut before they
    // are compared.
    for (auto* parameter : plugin.getParameters())
        print ("parameter " + juce::String (parameter->getParameterIndex()) + ": \"" + parameter->getName (100)
               + "\" default " + juce::String (parameter->getDefaultValue(), 4) + " (" + parameter->getCurrentValueAsText()
               + ") label \"" + parameter->getLabel() + "\"");
}

bool PluginChecks::checkIdentity()
{
    // Starts afresh, so the result covers only this check.
    allPassed = true;
    const auto description = plugin.getPluginDescription();
    expect (description.manufacturerName == "Pellwyn", "vendor is \"Pellwyn\" (got \"" + description.manufacturerName + "\")");
    // Hosts sort plug-ins by it: "Analysis" (VST2), "Fx|Analyzer" (VST3),
    // "Analyser" (LV2).
    expect (description.category.containsIgnoreCase ("analy"),
            "listed as an analyser (category \"" + description.category + "\")");
    // JUCE's VST2 hosting spells the version with four parts; its LV2
    // hosting reads no version at all.
    if (format != "LV2")
        expect (description.version == "2.1.0" || description.version == "2.1.0.0",
                "version is 2.1.0 (got " + description.version + ")");
    // The editor is required in every format.
    expect (plugin.hasEditor(), "has an editor");

    if (format == "VST")
    {
        // JUCE's VST2 hosting names the plug-in after its file; the name the
        // plug-in reports is the effect name.
        Vst2Probe probe (plugin);
        // Each of these reads the plug-in's answer to a VST2 request through the probe, bypassing
        // the framework's wrapper.
        expect (probe.getEffectName() == "Dorvik 2", "effect name is \"Dorvik 2\" (got \"" + probe.getEffectName() + "\")");
        expect (probe.getVendorName() == "Pellwyn", "vendor string is \"Pellwyn\"");
        expect (probe.getUniqueIdText() == "Dvk2", "unique ID is Dvk2 (got " + probe.getUniqueIdText() + ")");
        // Hexadecimal 0x20100 packs 2.1.0 as major, minor and patch in one byte each, matching the
        // version string checked above.
        expect (probe.getVendorVersion() == 0x20100, "vendor version is 0x20100");
        expect (probe.getNumPrograms() == 1, "one program");
        expect (probe.getProgramName (0) == "Current program", "program 0 is \"Current program\" (got \""
                                                                   + probe.getProgramName (0) + "\")");
        expect (probe.usesProgramChunks(), "state travels as a chunk");
        expect (probe.canProcessReplacing(), "single-precision replacing processing");
        expect (probe.isSilentWhenInputIsSilent(), "silent when the input is silent");
    }
    else
    {
        // In VST3 and LV2 the description's name is the name the plug-in declares.
        expect (description.name == "Dorvik 2", "name is \"Dorvik 2\" (got \"" + description.name + "\")");
    }

    return allPassed;
}

bool PluginChecks::checkParameters()
{
    allPassed = true;
    const auto& parameters = plugin.getParameters();
    // The table's row count, seven.
    constexpr int numExpected = (int) std::size (expectedParameters);

    // VST3 and LV2 wrappers may add their own bypass parameter.
    const int extra = parameters.size() - numExpected;
    // For example, eight parameters in VST3 pass with one extra, while eight in VST2 fail.
    expect (extra == 0 || (extra == 1 && format != "VST"),
            juce::String (parameters.size()) + " parameters, " + juce::String (numExpected) + " expected");

    // JUCE's LV2 hosting lists parameters sorted by their URI and has no
    // labels, so there they are found by name and the labels are not compared.
    const bool isLv2 = format == "LV2";

    // Walks the table by index. Outside LV2 it pairs row i with the host's parameter i, so the
    // order the parameters are published in is checked as well.
    for (int i = 0; i < numExpected; ++i)
    {
        // A JUCE Array's operator[] yields null past its end, so with too few parameters the name
        // check below fails instead of reading out of range.
        const auto& expected = expectedParameters[i];
        auto* parameter = isLv2 ? findParameter (expected.name) : parameters[i];

        // Without the right parameter the remaining checks of this row would only report noise, so
        // the row is skipped.
        if (! expect (parameter != nullptr && parameter->getName (100) == expected.name,
                      "parameter " + juce::String (i) + " is \"" + expected.name + "\""
                          + (parameter != nullptr ? " (got \"" + parameter->getName (100) + "\")" : juce::String())))
            continue;

        // VST2 has no notion of a default; a freshly loaded plug-in holds it.
        const float defaultValue = format == "VST" ? parameter->getValue() : parameter->getDefaultValue();
        // The tolerance of 1e-4 absorbs float rounding, for example 44/60 stored as 0.73333.
        expect (std::abs (defaultValue - expected.normalisedDefault) < 1.0e-4f,
                juce::String (expected.name) + " default " + juce::String (expected.normalisedDefault, 4) + " (got "
                    + juce::String (defaultValue, 4) + ")");

        // The label is the unit a host shows, such as "LUFS" or "LU".
        if (! isLv2)
            expect (parameter->getLabel() == expected.label,
                    juce::String (expected.name) + " label \"" + expected.label + "\" (got \"" + parameter->getLabel() + "\")");

        // JUCE's VST2 hosting does not ask; hosts such as Ardour do, and show
        // a switch or a stepped control for the answer.
        if (format == "VST")
            checkVst2Properties (i, expected.name, expected.isSwitch, expected.steps);
    }

    // LV2 is left out: its parameter texts are not compared.
    if (format == "VST" || format == "VST3")
        checkParameterTexts();

    return allPassed;
}

// Each row sets one value and expects the text a host would show. Several rows per parameter cover
// the ends and a middle of the range, for example the target at 0 reading -60.0 and at 59.5/60
// reading -0.5.
void PluginChecks::checkParameterTexts()
{
    // What a host shows in its field: VST2 a value and a unit of at most
    // eight bytes each (the host puts them side by side), VST3 the
    // parameter's text for a value, unit included.
    const struct
    {
        const char* name;
        float value;
        const char* vst2Display;
        const char* vst2Label;
        const char* vst3Text;
    } cases[] = {
        { "Reset", 0.0f, "Off", "", "Off" },
        { "Pause", 1.0f, "On", "", "On" },
        { "Adjust", 0.0f, "Off", "", "Off" },
        { "Adjustment target", 44.0f / 60.0f, "-16.0", "LUFS", "-16.0 LUFS" },
        { "Adjustment target", 0.0f, "-60.0", "LUFS", "-60.0 LUFS" },
        { "Adjustment target", 59.5f / 60.0f, "-0.5", "LUFS", "-0.5 LUFS" },
        { "Enable adjustment gain", 1.0f, "On", "", "On" },
        { "Adjustment gain", 0.5f, "0.00", "LU", "0.00 LU" },
        { "Adjustment gain", normalisedGain (-6.25f), "-6.25", "LU", "-6.25 LU" },
        { "Adjustment gain", 0.0f, "-60.00", "LU", "-60.00 LU" },
        { "Sync group", 0.0f, "off", "", "off" },
        { "Sync group", 12.0f / 32.0f, "12", "", "Group 12" },
        { "Sync group", 1.0f, "32", "", "Group 32" },
    };

    // Rows are looked up by name, so they do not depend on the order the parameters are published
    // in.
    for (const auto& c : cases)
    {
        auto* parameter = findParameter (c.name);

        if (! expect (parameter != nullptr, juce::String (c.name) + " is there"))
            continue;

        // The value is printed with four decimals, so a failure names the value that produced the
        // wrong text.
        const auto what = juce::String (c.name) + " at " + juce::String (c.value, 4) + " reads ";

        // VST2 asks about the current value, so the value is first set on the plug-in. VST3 texts
        // come from getText for a value without changing the parameter.
        if (format == "VST")
        {
            // The VST2 host reads the value the plug-in holds.
            parameter->setValue (c.value);
            Vst2Probe probe (plugin);
            const auto display = probe.getParameterDisplay (parameter->getParameterIndex());
            const auto label = probe.getParameterLabel (parameter->getParameterIndex());
            // fits is false when the plug-in wrote past the eight-byte field, which fails the row
            // even if the text matches.
            expect (display.fits && display.text == c.vst2Display,
                    what + "\"" + c.vst2Display + "\" within 8 bytes (got \"" + display.text + "\""
                        + (display.fits ? "" : ", past the limit") + ")");
            expect (label.fits && label.text == c.vst2Label,
                    what + "unit \"" + c.vst2Label + "\" within 8 bytes (got \"" + label.text + "\""
                        + (label.fits ? "" : ", past the limit") + ")");
        }
        else
        {
            const auto text = parameter->getText (c.value, 128);
            expect (text == c.vst3Text, what + "\"" + c.vst3Text + "\" (got \"" + text + "\")");
        }
    }
}

// Compares the VST2 properties record of the parameter at index with the table's name, switch flag
// and step count. The record must exist before anything else is checked.
void PluginChecks::checkVst2Properties (int index, const juce::String& name, bool isSwitch, int steps)
{
    const auto properties = Vst2Probe (plugin).getParameterProperties (index);

    if (! expect (properties.has_value(), name + ": the plug-in answers the request for its properties"))
        return;

    const auto& record = *properties;
    const bool reportsSwitch = (record.flags & Vst2ParameterProperties::isSwitch) != 0;
    const bool reportsSteps = (record.flags & Vst2ParameterProperties::usesFloatStep) != 0;
    // The label array need not end in a zero byte, so its length is bounded by strnlen to the
    // array's size.
    expect (juce::String::fromUTF8 (record.label, (int) strnlen (record.label, sizeof (record.label))) == name,
            name + ": the properties carry its name");
    expect (reportsSwitch == isSwitch, name + (isSwitch ? " is a switch" : " is not a switch"));

    // A stepped parameter with n steps has n - 1 intervals over 0..1. For the sync group's 33
    // steps the step must be 1/32, so 1/32 * 32 lands within 1e-6 of 1.
    if (steps > 0)
        expect (reportsSteps && std::abs (record.stepFloat * (float) (steps - 1) - 1.0f) < 1.0e-6f,
                name + " has " + juce::String (steps) + " steps (step " + juce::String (record.stepFloat, 6) + ")");
    else
        expect (! reportsSteps, name + " is not stepped");
}

bool PluginChecks::checkLayouts()
{
    allPassed = true;

    struct Case
    {
        int inputs, outputs;
        bool accepted;
    };

    const Case cases[] = { { 1, 1, true }, { 2, 2, true }, { 6, 6, false }, { 1, 2, false }, { 2, 1, false } };

    for (const auto& c : cases)
    {
        // An LV2 plug-in has fixed ports, and JUCE declares the default
        // stereo layout only: its README promises mono in VST2 and VST3 alone.
        const bool shouldAccept = c.accepted && ! (format == "LV2" && c.inputs == 1);
        // Starts as refused, so a probe that does not answer counts as a refusal.
        bool accepted = false;

        if (format == "VST")
        {
            // VST2 is asked directly through the plug-in's speaker-arrangement request.
            accepted = Vst2Probe (plugin).acceptsSpeakerArrangement (c.inputs, c.outputs);
        }
        else
        {
            const auto setFor = [] (int channels)
            {
                // Any count other than 1 or 2 stands for 5.1, so the 6 channel case is built as
                // 5.1.
                return channels == 1 ? juce::AudioChannelSet::mono()
                     : channels == 2 ? juce::AudioChannelSet::stereo()
                                     : juce::AudioChannelSet::create5point1();
            };
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (setFor (c.inputs));
            layout.outputBuses.add (setFor (c.outputs));
            // Only asks whether the layout is supported; the plug-in's layout is not changed here.
            accepted = plugin.checkBusesLayoutSupported (layout);
        }

        expect (accepted == shouldAccept, juce::String (c.inputs) + " in / " + juce::String (c.outputs) + " out is "
                                              + (shouldAccept ? "accepted" : "refused"));
    }

    // Leave the plug-in in stereo for whatever runs next.
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    // Restored unconditionally, even if the plug-in accepted one of the odd layouts.
    plugin.setBusesLayout (stereo);

    return allPassed;
}

// Returns the first parameter whose name matches exactly, or null. The one-argument form used
// elsewhere searches the checked plug-in.
juce::AudioProcessorParameter* PluginChecks::findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

// Sets a value as a host does when a user moves a control: inside a begin/end gesture, and
// notifying the host's listeners.
void PluginChecks::setParameter (const juce::String& name, float normalisedValue)
{
    if (auto* parameter = findParameter (name))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalisedValue);
        parameter->endChangeGesture();
    }
    else
    {
        // A missing parameter is recorded as a failure rather than skipped silently.
        expect (false, "parameter \"" + name + "\" exists");
    }
}

void PluginChecks::pumpMessages (int milliseconds)
{
    // Runs the framework's message loop on this thread for the given time, so timers and queued
    // messages of the plug-in and the windows run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Tests the condition before pumping, so a condition that already holds returns at once. The
// deadline can be passed by up to one 20 ms pump.
bool PluginChecks::waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        pumpMessages (20);
    }

    return true;
}

// Uniform noise in -0.25..0.25. It draws from the member random generator, so successive calls
// give different blocks.
juce::AudioBuffer<float> PluginChecks::makeNoise (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    return buffer;
}

// Processes a copy, so the caller keeps the untouched input to compare against, and moves the play
// head on by the block's length so the next block follows it in time.
juce::AudioBuffer<float> PluginChecks::process (const juce::AudioBuffer<float>& input)
{
    juce::AudioBuffer<float> buffer (input);
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
    playHead.timeInSamples += buffer.getNumSamples();
    return buffer;
}

// Expects each output sample to equal the input times a gain that runs linearly from startFactor
// towards endFactor over the block. For 512 samples from 1 to 2, sample 256 must be the input
// times 1.5, and the last sample just under 2.
bool PluginChecks::expectOutputScaled (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                                       float startFactor, float endFactor, const juce::String& what)
{
    const int n = input.getNumSamples();
    double worst = 0.0;

    for (int ch = 0; ch < input.getNumChannels(); ++ch)
    {
        for (int i = 0; i < n; ++i)
        {
            // The factor reaches endFactor only at i == n, one past the last sample, which matches
            // a ramp that ends at the block's boundary.
            const float factor = startFactor + (float) i * (endFactor - startFactor) / (float) n;
            const double expected = (double) input.getSample (ch, i) * (double) factor;
            worst = juce::jmax (worst, std::abs ((double) output.getSample (ch, i) - expected));
        }
    }

    // Exactly equal when the plug-in should not touch the signal at all.
    const double tolerance = (startFactor == 1.0f && endFactor == 1.0f) ? 0.0 : 1.0e-5;
    return expect (worst <= tolerance, what + " (largest deviation " + juce::String (worst, 9) + ")");
}

// The same linear gain model as expectOutputScaled, but it only measures, so expectTransition can
// try several models on one block without recording failures.
double PluginChecks::deviation (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                               float startFactor, float endFactor)
{
    const int n = input.getNumSamples();
    double worst = 0.0;

    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        for (int i = 0; i < n; ++i)
        {
            const float factor = startFactor + (float) i * (endFactor - startFactor) / (float) n;
            worst = juce::jmax (worst, std::abs ((double) output.getSample (ch, i) - (double) input.getSample (ch, i) * (double) factor));
        }

    return worst;
}

void PluginChecks::expectTransition (const juce::String& parameterName, float normalisedValue, float oldFactor,
                                     float newFactor, bool ramped, const juce::String& what)
{
    // When the change is heard depends on the format: VST3 and LV2 deliver
    // it with the next block, and JUCE's Linux plug-ins run their message
    // loop on a thread of their own. What matters is how it is heard: the
    // old factor until one block moves to the new one, ramped over that block
    // while playing, at once while stopped, and exactly the new factor after.
    setParameter (parameterName, normalisedValue);
    const double tolerance = 1.0e-5;

    // Allows six blocks for the change to be heard. Blocks still at the old factor pump 100 ms and
    // go on, and the first block that differs is the one that is judged.
    for (int block = 0; block < 6; ++block)
    {
        const auto input = makeNoise (plugin.getTotalNumInputChannels(), blockSize);
        const auto output = process (input);

        // A block still at the old factor means the change has not arrived yet. Time is given so
        // that asynchronous delivery can catch up.
        if (deviation (input, output, oldFactor, oldFactor) <= tolerance)
        {
            pumpMessages (100);
            continue;
        }

        // A ramped change must go from old to new over exactly this block. An immediate change
        // must show the new factor from the first sample.
        const bool heardAsExpected = ramped ? deviation (input, output, oldFactor, newFactor) <= tolerance
                                            : deviation (input, output, newFactor, newFactor) <= tolerance;
        expect (heardAsExpected, what + (ramped ? " (ramped over one block)" : " (at once)"));

        pumpMessages (100);
        const auto nextInput = makeNoise (plugin.getTotalNumInputChannels(), blockSize);
        // One more block must sit exactly at the new factor, within 1e-5, so a ramp that
        // overshoots or lasts longer than one block fails here.
        expectOutputScaled (nextInput, process (nextInput), newFactor, newFactor, what + ", then held");
        return;
    }

    // Reached only if all six blocks still sounded at the old factor.
    expect (false, what + ": the change was never heard");
}

bool PluginChecks::checkAudio()
{
    allPassed = true;
    const int channels = plugin.getTotalNumInputChannels();
    expect (channels == 2, "stereo in (" + juce::String (channels) + " channels)");
    // Prepared here because the check may run after others have released resources. The pause then
    // lets the plug-in's timers settle the default state.
    plugin.prepareToPlay (sampleRate, blockSize);
    pumpMessages (150);

    // Default parameters: the signal passes untouched.
    for (int block = 0; block < 20; ++block)
    {
        const auto input = makeNoise (channels, blockSize);

        // Stops at the first failing block, so a broken pass-through prints one failure instead of
        // twenty.
        if (! expectOutputScaled (input, process (input), 1.0f, 1.0f,
                                  "default parameters pass block " + juce::String (block) + " unchanged"))
            break;
    }

    // 10^(6/20) ≈ 1.9953, the linear factor of +6 dB.
    const float plus6 = std::pow (10.0f, 6.0f / 20.0f);

    playHead.playing = false;
    // One block is processed with the transport changed before the parameter moves, so the plug-in
    // has seen the new playing state when the change arrives.
    process (makeNoise (channels, blockSize));
    expectTransition ("Adjustment gain", normalisedGain (6.0f), 1.0f, plus6, false, "+6 dB while stopped");

    playHead.playing = true;
    process (makeNoise (channels, blockSize));
    expectTransition ("Adjustment gain", normalisedGain (0.0f), plus6, 1.0f, true, "back to 0 dB while playing");

    playHead.playing = false;
    process (makeNoise (channels, blockSize));
    expectTransition ("Adjustment gain", normalisedGain (6.0f), 1.0f, plus6, false, "+6 dB again while stopped");

    // The audio path reads the power switch itself, so switching it ramps
    // over one block whatever the transport does.
    expectTransition ("Enable adjustment gain", 0.0f, plus6, 1.0f, true, "adjustment off passes the input unchanged");
    // Gain is still at +6 dB here, so switching it back on must return from 1 to 1.9953.
    expectTransition ("Enable adjustment gain", 1.0f, 1.0f, plus6, true, "adjustment on again restores +6 dB");

    plugin.releaseResources();
    return allPassed;
}

// Puts both instances into sync group 1, then checks that a reset, a pause and the end of a pause
// in one instance reach the other. Both leave the group at the end.
bool PluginChecks::checkSyncGroup (juce::AudioPluginInstance& other)
{
    allPassed = true;
    auto& a = plugin;
    auto& b = other;

    // Searches the given instance, where findParameter's one-argument form would search only the
    // checked plug-in.
    const auto parameterOf = [] (juce::AudioPluginInstance& instance, const juce::String& name) -> juce::AudioProcessorParameter*
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                return parameter;
        return nullptr;
    };

    const auto set = [&] (juce::AudioPluginInstance& instance, const juce::String& name, float value)
    {
        // A missing parameter is ignored here. The later expectations on values show the failure.
        if (auto* parameter = parameterOf (instance, name))
            parameter->setValueNotifyingHost (value);
    };

    // The plug-ins' timers need a moment of real time.
    const auto settle = [this] { pumpMessages (400); };

    // Feeds a 1 kHz sine of the given level into both channels, in 512-sample blocks until at
    // least the given time has passed. For 5 s that is 469 blocks, the last one ending past 240000
    // samples.
    const auto feed = [this] (juce::AudioPluginInstance& instance, double levelDb, double seconds)
    {
        const double amplitude = std::pow (10.0, levelDb / 20.0);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        // Phase comes from position + i, so the sine runs on without a jump from one block to the
        // next.
        for (int position = 0; position < (int) (seconds * sampleRate); position += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (ch, i, (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0
                                                                           * (position + i) / sampleRate)));
            instance.processBlock (block, midi);
        }
    };

    // Each instance is prepared and placed in group 1, which is 1/32 on the group parameter's 0..1
    // range.
    for (auto* instance : { &a, &b })
    {
        // No play head, so the instances see no transport.
        instance->setPlayHead (nullptr);
        instance->prepareToPlay (sampleRate, blockSize);
        set (*instance, "Sync group", 1.0f / 32.0f);
    }

    settle();
    // A VST2 host reads the group's number alone, in its eight bytes.
    expect (parameterOf (b, "Sync group")->getCurrentValueAsText() == "1", "both instances in group 1");

    // B measures a quiet programme; a reset pulse in A restarts B's
    // measurement, which "adjust to" in B then shows: only the loud part
    // after the reset counts.
    feed (a, -30.0, 5.0);
    // B has 20 s of quiet programme before the reset, enough to pull its measurement down if the
    // reset did not reach it.
    feed (b, -30.0, 20.0);
    // Reset and Adjust are pulses: set to 1, given time, then set back to 0.
    set (a, "Reset", 1.0f);
    settle();
    set (a, "Reset", 0.0f);
    settle();
    feed (b, -20.0, 5.0);

    set (b, "Adjust", 1.0f);
    settle();
    set (b, "Adjust", 0.0f);
    settle();

    const auto gainOf = [&] (juce::AudioPluginInstance& instance)
    {
        auto* gain = parameterOf (instance, "Adjustment gain");
        // Turns the normalised gain back into dB with value * 120 - 60.
        return gain != nullptr ? gain->getValue() * 120.0f - 60.0f : 0.0f;
    };

    // -20 dBFS stereo reads -20 LUFS: B adjusts by its target + 20 dB if the
    // reset reached it, by about 8 dB more if it did not.
    const float expectedGain = parameterOf (b, "Adjustment target")->getValue() * 60.0f - 60.0f + 20.0f;
    // For example, with the default target of 44/60, which is -16 LUFS, the expected adjustment is
    // -16 + 20 = 4 dB, within 0.3 dB.
    expect (std::abs (gainOf (b) - expectedGain) < 0.3f,
            "a reset in A restarted B's measurement (B adjusts by " + juce::String (gainOf (b), 2) + " dB, "
                + juce::String (expectedGain, 2) + " expected)");

    set (a, "Pause", 1.0f);
    settle();
    // Switch values count as on from 0.5 upwards.
    expect (parameterOf (b, "Pause")->getValue() >= 0.5f, "a pause in A pauses B");

    set (b, "Pause", 0.0f);
    settle();
    expect (parameterOf (a, "Pause")->getValue() < 0.5f, "ending the pause in B ends it in A");

    // Group 0 is off, so both instances leave the group they were placed in.
    for (auto* instance : { &a, &b })
        set (*instance, "Sync group", 0.0f);

    settle();
    return allPassed;
}

//==============================================================================
// The plug-in's own chunk, as a host stores it in its project (not the
// format's host-side wrapping of it).
juce::MemoryBlock PluginChecks::chunkOf (juce::AudioPluginInstance& instance) const
{
    // Delegates to PluginStateChunk, which knows how each format carries the chunk.
    return PluginStateChunk::read (instance, format);
}

std::unique_ptr<juce::XmlElement> PluginChecks::stateOf (juce::AudioPluginInstance& instance) const
{
    // The chunk is decoded with the framework's binary XML framing. Null comes back when the chunk
    // does not hold one.
    const auto chunk = chunkOf (instance);
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());

    // The instance's age differs between any two instances and any two calls.
    if (xml != nullptr)
        xml->removeAttribute ("instanceAgeWhenStateWasSaved");

    return xml;
}

std::unique_ptr<juce::DocumentWindow> PluginChecks::openEditorWindow (juce::AudioPluginInstance& instance)
{
    // A window as a host would give the editor, at a fixed position.
    auto window = std::make_unique<juce::DocumentWindow> ("Dorvik 2", juce::Colours::black,
                                                         juce::DocumentWindow::closeButton, true);
    window->setUsingNativeTitleBar (true);
    // The window owns the editor and resizes to it, so deleting the window closes the editor.
    window->setContentOwned (instance.createEditorIfNeeded(), true);
    window->setTopLeftPosition (40, 40);
    window->setVisible (true);
    return window;
}

XWindowProbe::XWindow PluginChecks::shownEditorWindow (XWindowProbe::XDisplay* display, juce::DocumentWindow& window)
{
    // On Linux the handle is the X window ID, converted through a pointer-sized integer.
    const auto top = (XWindowProbe::XWindow) (juce::pointer_sized_uint) window.getWindowHandle();
    const auto* content = window.getContentComponent();

    // Zero means not shown, the same value XWindowProbe uses for no window.
    if (content == nullptr || top == 0)
        return 0;

    // The plug-in's window is the viewable child of the content's size under the host's top
    // window.
    return XWindowProbe::findViewableWindowOfSize (display, top, content->getWidth(), content->getHeight());
}

// Reads the chunk, lets edit change its XML, and writes it back. It returns false and writes
// nothing when the chunk is not XML.
bool PluginChecks::editState (juce::AudioPluginInstance& instance, const std::function<void (juce::XmlElement&)>& edit) const
{
    const auto state = PluginStateChunk::read (instance, format);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

    if (xml == nullptr)
        return false;

    edit (*xml);
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    PluginStateChunk::write (instance, format, chunk);
    return true;
}

// Writes the chunk as a host restoring a project would.
void PluginChecks::setState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& chunk) const
{
    PluginStateChunk::write (instance, format, chunk);
}

bool PluginChecks::checkStateChunks (juce::AudioPluginInstance& fresh)
{
    // Formats that carry no chunk of the plug-in's own pass with a note, since there is nothing to
    // compare.
    if (! PluginStateChunk::isCarriedBy (format))
    {
        print ("not applicable to " + format + ": the format carries no state of the plug-in's own");
        return true;
    }

    // Everything that follows compares against this state, so a missing or wrong root ends the
    // check here.
    const auto original = stateOf (plugin);

    if (! expect (original != nullptr && original->hasTagName ("DorvikState")
                      && original->getStringAttribute ("applicationVersion") == "2.1.0",
                  "the state chunk holds a DorvikState element of version 2.1.0"))
        return false;

    // Keys of every group, none of them kept in the user's settings file.
    const std::pair<const char*, const char*> changes[] = {
        { "integratedTarget", "-20.0" }, { "loudnessBarMinValue", "-50" }, { "backgroundColour", "ff123456" },
        { "oversamplingExponent", "3" }, { "automaticOversampling", "0" }, { "adjustWhenPlaybackStops", "1" },
        { "showFloatingSettingsWindow", "1" }, { "adjustmentGain", "4.5" },
    };

    // The original is copied so that only the listed keys differ, and the rest of the state goes
    // back as it was.
    auto changed = std::make_unique<juce::XmlElement> (*original);

    for (const auto& [key, value] : changes)
        changed->setAttribute (key, value);

    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*changed, chunk);
    setState (plugin, chunk);
    pumpMessages (200);

    const auto applied = stateOf (plugin);
    juce::StringArray notApplied;

    for (const auto& [key, value] : changes)
    {
        const auto text = applied != nullptr ? applied->getStringAttribute (key) : juce::String();
        // The colour is compared as exact text, being a hexadecimal string. Numbers are compared
        // by value, so "-20" and "-20.0" agree within 1e-4.
        const bool same = juce::String (key) == "backgroundColour" ? text == value
                                                                   : std::abs (text.getDoubleValue() - juce::String (value).getDoubleValue()) < 1.0e-4;
        if (! same)
            notApplied.add (juce::String (key) + "=" + text);
    }

    // Each key that did not come back lists what the plug-in handed back instead.
    expect (notApplied.isEmpty(), "a state chunk with changed keys is applied and handed back"
                                      + (notApplied.isEmpty() ? juce::String() : " (not: " + notApplied.joinIntoString (", ") + ")"));

    // The chunk as the plug-in now reports it, used both as the good chunk for the fresh instance
    // and as the source of the damaged ones.
    const auto appliedChunk = chunkOf (plugin);
    setState (fresh, appliedChunk);
    pumpMessages (200);

    // The LV2 runs a few blocks after the restore with its host's control
    // ports still at their defaults: the state's values must survive them.
    if (format == "LV2")
    {
        fresh.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> silence (fresh.getTotalNumInputChannels(), blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < 8; ++block)
        {
            // Cleared each time: processBlock works in place, so an earlier block's output would
            // otherwise become the next input.
            silence.clear();
            fresh.processBlock (silence, midi);
            pumpMessages (20);
        }
    }
    const auto restored = stateOf (fresh);
    // The comparison ignores whitespace. instanceAgeWhenStateWasSaved is already removed by
    // stateOf, so two instances can match.
    expect (restored != nullptr && applied != nullptr && restored->isEquivalentTo (applied.get(), false),
            "a fresh instance given that chunk hands back the same state");

    // An LV2 host owns its control ports' values, and the chunk came in
    // beside ports that still read the defaults: the plug-in keeps the
    // state's values until the host writes the ports (a session saves both
    // together, so they agree there).
    if (format == "LV2")
    {
        const auto handedBack = stateOf (fresh);
        expect (handedBack != nullptr && std::abs (handedBack->getDoubleAttribute ("adjustmentGain") - 4.5) < 1.0e-4,
                "the fresh instance keeps the state's adjustment gain of 4.5 dB over its host's port");
    }
    else
    {
        // Outside LV2 the parameters themselves must follow the chunk: 4.5 dB is (4.5 + 60) / 120
        // ≈ 0.5375.
        auto* gain = findParameter (fresh, "Adjustment gain");
        expect (gain != nullptr && std::abs (gain->getValue() - normalisedGain (4.5f)) < 1.0e-4f,
                "the fresh instance's adjustment gain parameter is 4.5 dB");

        auto* target = findParameter (fresh, "Adjustment target");
        // The target may be updated by a timer, so up to 40 × 50 ms = 2 s is allowed for it to
        // reach 40/60, which is -20 LUFS and matches integratedTarget "-20.0" set above.
        for (int i = 0; i < 40 && target != nullptr && std::abs (target->getValue() - 40.0f / 60.0f) > 1.0e-4f; ++i)
            pumpMessages (50);
        expect (target != nullptr && std::abs (target->getValue() - 40.0f / 60.0f) < 1.0e-4f,
                "the fresh instance's adjustment target parameter follows the state to -20 LUFS");
    }

    // Damaged chunks: truncated, random, another tag, a lying length, one byte.
    std::vector<std::pair<juce::String, juce::MemoryBlock>> damaged;
    // Half of the good chunk: its header is whole but the XML breaks off.
    damaged.emplace_back ("a truncated chunk", juce::MemoryBlock (appliedChunk.getData(), appliedChunk.getSize() / 2));

    // 4096 random bytes from the member generator, so the header is almost surely not the expected
    // one.
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    damaged.emplace_back ("random bytes", noise);

    juce::MemoryBlock otherTag;
    // Valid framing and XML, but a root that is not the plug-in's state element.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherPlugin"), otherTag);
    damaged.emplace_back ("another tag", otherTag);

    juce::MemoryBlock lying (appliedChunk);
    // Overwrites the second 32-bit word, the length field of the framing, with 0x7fffffff.
    static_cast<juce::uint32*> (lying.getData())[1] = 0x7fffffff;
    damaged.emplace_back ("a header claiming 2 GB", lying);
    // A single zero byte, shorter than any header.
    damaged.emplace_back ("one byte", juce::MemoryBlock (1, true));

    // Hostile projects: nested deeper than an XML parser's recursion
    // survives, so wide that parsing stalls the host's thread, and an entity
    // that expands into itself. Each would set the target were it applied.
    const auto textChunk = [] (const juce::String& text)
    {
        // Frames text as copyXmlToBinary does, a four-byte marker and then the byte count before
        // the UTF-8, so these chunks get past the header and reach the XML parser.
        juce::MemoryBlock framed;
        juce::MemoryOutputStream out (framed, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.flush();
        return framed;
    };
    // Every hostile chunk sets the target to -31.0, so if any of them were applied the state would
    // differ from restored.
    const juce::String root = "<DorvikState integratedTarget=\"-31.0\"";
    damaged.emplace_back ("a chunk nested 50,000 levels deep",
                          textChunk (root + ">" + juce::String::repeatedString ("<a>", 50000)
                                     + juce::String::repeatedString ("</a>", 50000) + "</DorvikState>"));

    juce::MemoryOutputStream wide;
    wide << root;
    // A million attributes named x0, x1 and so on, all inside one start tag.
    for (int i = 0; i < 1000000; ++i)
        wide << " x" << i << "=\"1\"";
    wide << "/>";
    damaged.emplace_back ("a 12 MB chunk of a million attributes", textChunk (wide.toString()));
    damaged.emplace_back ("an entity that expands into itself",
                          textChunk ("<!DOCTYPE DorvikState [<!ENTITY e \"&e;\">]>" + root + ">&e;</DorvikState>"));

    // Each damaged chunk is written on top of the fresh instance's good state, which must be
    // unchanged afterwards. The time taken to refuse it is printed, since a stalled parser shows
    // as a long time.
    for (const auto& [what, data] : damaged)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        setState (fresh, data);
        const auto milliseconds = juce::Time::getMillisecondCounterHiRes() - started;
        pumpMessages (50);
        const auto after = stateOf (fresh);
        // Compared with restored, the state the fresh instance had before any damaged chunk, and
        // not with the state that was just read.
        expect (after != nullptr && after->isEquivalentTo (restored.get(), false), what + " is ignored");
        print ("  " + what + ": refused in " + juce::String (milliseconds, 1) + " ms");
    }

    // And a good chunk still loads right after them.
    if (restored != nullptr)
    {
        // A copy of the good state that differs only in the target, -18.0, which shows that
        // loading still works after the refusals.
        juce::XmlElement next (*restored);
        next.setAttribute ("integratedTarget", "-18.0");
        juce::MemoryBlock nextChunk;
        juce::AudioProcessor::copyXmlToBinary (next, nextChunk);
        setState (fresh, nextChunk);
        pumpMessages (50);
        const auto after = stateOf (fresh);
        expect (after != nullptr && after->getStringAttribute ("integratedTarget") == "-18.0",
                "a good chunk right after the damaged ones is applied");
    }

    return allPassed;
}

// Sets the target at once on the just-loaded instance, then checks that the plug-in's own timer
// does not overwrite it, that the chunk records it, and that a fresh instance restored from that
// chunk reports it both at once and after 200 ms.
bool PluginChecks::checkTargetSetAfterCreation (
    const std::function<std::unique_ptr<juce::AudioPluginInstance>()>& createFresh)
{
    // JUCE's LV2 hosting hands parameter values to the plug-in with the
    // blocks it processes: nothing is set "right after creation" there.
    if (! PluginStateChunk::isCarriedBy (format) || format == "LV2")
    {
        print ("not applicable to " + format + ": the host's parameter values reach the plug-in only with audio");
        return true;
    }

    // At once, before the instance's 50 ms timer has run, as a host does
    // when it restores its parameter values.
    auto* target = findParameter ("Adjustment target");

    if (! expect (target != nullptr, "parameter \"Adjustment target\" exists"))
        return false;

    // 30/60 on the 0..1 range is 30/60 * 60 - 60 = -30 LUFS.
    const float minus30 = 30.0f / 60.0f;
    target->setValueNotifyingHost (minus30);
    pumpMessages (200);

    // The message prints the value in LUFS, converted with value * 60 - 60.
    expect (std::abs (target->getValue() - minus30) < 1.0e-4f,
            "the target set right after creation is still -30 LUFS 200 ms later (got "
                + juce::String (target->getValue() * 60.0f - 60.0f, 1) + ")");

    const auto saved = stateOf (plugin);
    expect (saved != nullptr && saved->getStringAttribute ("integratedTarget") == "-30.0",
            "the chunk holds the target -30.0 (got "
                + (saved != nullptr ? saved->getStringAttribute ("integratedTarget") : juce::String ("no state")) + ")");

    const auto chunk = chunkOf (plugin);
    // Created by the caller's factory, so it is a separate load of the same binary.
    auto fresh = createFresh();

    if (! expect (fresh != nullptr, "a fresh instance is created"))
        return false;

    setState (*fresh, chunk);
    auto* freshTarget = findParameter (*fresh, "Adjustment target");
    // Read before any messages are pumped, so the parameter must reflect the chunk as soon as it
    // is set.
    expect (freshTarget != nullptr && std::abs (freshTarget->getValue() - minus30) < 1.0e-4f,
            "the fresh instance given that chunk reports the target -30 LUFS at once");

    pumpMessages (200);
    expect (freshTarget != nullptr && std::abs (freshTarget->getValue() - minus30) < 1.0e-4f,
            "... and 200 ms later");
    return allPassed;
}

//==============================================================================
bool PluginChecks::checkEditor()
{
    // Every step below needs an editor, so the check stops here without one.
    if (! expect (plugin.hasEditor(), "the plug-in has an editor"))
        return false;

    // Each call makes a new window around the plug-in's editor and pumps 150 ms so it is laid out
    // before it is measured.
    const auto openWindow = [this]
    {
        auto window = std::make_unique<juce::DocumentWindow> ("Dorvik 2", juce::Colours::black,
                                                             juce::DocumentWindow::closeButton, false);
        window->setUsingNativeTitleBar (true);
        window->setContentOwned (plugin.createEditorIfNeeded(), true);
        window->setVisible (true);
        pumpMessages (150);
        return window;
    };

    auto window = openWindow();
    auto* editor = window->getContentComponent();

    if (! expect (editor != nullptr, "the editor opens"))
        return false;

    // 862 × 415 is the size the check expects at 100 % scale.
    expect (editor->getWidth() == 862 && editor->getHeight() == 415,
            "the editor is 862 x 415 at 100 % (" + juce::String (editor->getWidth()) + " x "
                + juce::String (editor->getHeight()) + ")");

    editor->setSize (700, 380);
    pumpMessages (150);
    // Checked after pumping, so a resize the editor undoes asynchronously would show up here.
    expect (editor->getWidth() == 700 && editor->getHeight() == 380,
            "the editor takes a new size (" + juce::String (editor->getWidth()) + " x "
                + juce::String (editor->getHeight()) + ")");

    // Closing the window deletes the editor it owns.
    window.reset();
    pumpMessages (50);

    // A host opens and closes the window again and again while the audio
    // keeps running.
    plugin.prepareToPlay (sampleRate, blockSize);
    const auto input = makeNoise (2, blockSize);
    bool allOpened = true;

    // Twenty rounds of open, process one block and close, with 20 ms between them, each opening
    // checked.
    for (int round = 0; round < 20; ++round)
    {
        window = openWindow();
        allOpened = allOpened && window->getContentComponent() != nullptr;
        process (input);
        window.reset();
        pumpMessages (20);
    }

    plugin.releaseResources();
    expect (allOpened, "the editor opens and closes 20 times");
    // The plug-in must not still hold an editor after its last window has gone.
    expect (plugin.getActiveEditor() == nullptr, "no editor is left open");
    return allPassed;
}
