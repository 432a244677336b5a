/*
 * Links the LV2 control ports that follow the framework's own to the processor: one input port per
 * parameter, then one output per reading. connect records the host's buffers. followHost pushes
 * input values the host changed into their parameters, and writeReadings fills the outputs from
 * the processor. lastSeen holds each input's value as last taken from its port and is shared with
 * the UI through atomics. adoptOnNextRun lets a restored state mark every port as seen instead of
 * pushed.
 */
#include "Lv2ControlPorts.h"

#include "../../DorvikAudioProcessor.h"

#include <cmath>

namespace
{
    // A reading with no value yet ("no value" is far below any range) reads
    // as the port's minimum, where a host's meter rests.
    float withinRange (float value, float minimum, float maximum)
    {
        // Checked first because jlimit passes a NaN through, since both of its comparisons are
        // false.
        if (! std::isfinite (value))
            return minimum;

        return juce::jlimit (minimum, maximum, value);
    }
}

// writeReadings pairs readings[i] with outputs[i], and connect fills outputs in port order, so
// this order is the order of the output ports.
const std::array<Lv2ControlPorts::Reading, Lv2ControlPorts::numReadings>& Lv2ControlPorts::getReadings()
{
    // As the window shows them: after the adjustment gain, which is what the
    // host hears.
    static const std::array<Reading, numReadings> readings { {
        { "momentary", "Momentary loudness", "LUFS", -120.0f, 30.0f,
          [] (const DorvikAudioProcessor& p) { return p.getMomentaryLoudness(); } },
        { "shortTerm", "Short-term loudness", "LUFS", -120.0f, 30.0f,
          [] (const DorvikAudioProcessor& p) { return p.getShortTermLoudness(); } },
        { "integrated", "Integrated loudness", "LUFS", -120.0f, 30.0f,
          [] (const DorvikAudioProcessor& p) { return p.getIntegratedLoudness (true); } },
        { "loudnessRange", "Loudness range", "LU", 0.0f, 60.0f,
          [] (const DorvikAudioProcessor& p) { return p.getLoudnessRange(); } },
        { "maximumTruePeak", "Maximum true peak", "dBTP", -120.0f, 30.0f,
          [] (const DorvikAudioProcessor& p) { return p.getMaximumTruePeak (true); } },
    } };

    return readings;
}

uint32_t Lv2ControlPorts::getFirstIndex (const juce::AudioProcessor& processor)
{
    // Two inputs and two outputs give 2 + 2 + 5 = 9, the index of the first parameter's port.
    return (uint32_t) (processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels())
         + frameworkPortsAfterAudio;
}

float Lv2ControlPorts::toPortValue (const juce::AudioProcessorParameter& parameter, float normalised)
{
    // A ranged parameter gives the port its real value; any other parameter exchanges its
    // normalised value as it is.
    if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter))
        return ranged->convertFrom0to1 (normalised);

    return normalised;
}

float Lv2ControlPorts::toNormalised (const juce::AudioProcessorParameter& parameter, float portValue)
{
    if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter))
    {
        const auto& range = ranged->getNormalisableRange();
        // Clamped first, so a port value outside the range cannot give a normalised value outside
        // 0 to 1.
        return ranged->convertTo0to1 (juce::jlimit (range.start, range.end, portValue));
    }

    return juce::jlimit (0.0f, 1.0f, portValue);
}

Lv2ControlPorts::Lv2ControlPorts (DorvikAudioProcessor& processorToUse)
    : processor (processorToUse),
      firstIndex (getFirstIndex (processorToUse)),
      parameters (processorToUse.getParameters()),
      inputs ((size_t) parameters.size(), nullptr),
      lastSeen (new std::atomic<float>[(size_t) parameters.size()])
{
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const auto& parameter = *parameters.getUnchecked ((int) i);
        // Stored in port units, the form in which followHost compares.
        lastSeen[i] = toPortValue (parameter, parameter.getDefaultValue());
    }
}

float Lv2ControlPorts::getPluginValue (size_t input) const
{
    const auto& parameter = *parameters.getUnchecked ((int) input);
    return toPortValue (parameter, parameter.getValue());
}

bool Lv2ControlPorts::connect (uint32_t index, void* data)
{
    if (index < firstIndex)
        return false;

    // With firstIndex 9 and three parameters, index 12 gives ours 3, which falls past the inputs
    // and selects outputs[0].
    const auto ours = (size_t) (index - firstIndex);

    if (ours < inputs.size())
    {
        inputs[ours] = static_cast<float*> (data);
        return true;
    }

    // Here ours is at least inputs.size(), so the subtraction cannot wrap.
    if (ours - inputs.size() < outputs.size())
    {
        outputs[ours - inputs.size()] = static_cast<float*> (data);
        return true;
    }

    return false;
}

bool Lv2ControlPorts::holdsHostValue (size_t input) const
{
    const auto& parameter = *parameters.getUnchecked ((int) input);
    const float plugin = parameter.getValue();
    const float host = toNormalised (parameter, getHostValue (input));
    // The tolerance absorbs the rounding from converting to port units and back.
    return std::abs (plugin - host) <= 1.0e-6f;
}

void Lv2ControlPorts::adoptPluginValues()
{
    adoptOnNextRun.store (true);
}

void Lv2ControlPorts::followHost()
{
    // exchange clears the flag in the same step, so one restore affects only one pass.
    const bool adopt = adoptOnNextRun.exchange (false);

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        if (inputs[i] == nullptr)
            continue;

        const float value = *inputs[i];

        if (adopt)
        {
            lastSeen[i] = value;
            continue;
        }

        // Exact comparison on purpose: only a value the host wrote differs.
        if (value == lastSeen[i].load() || std::isnan (value))
            continue;

        // Recorded before pushing, so the next run skips the same value when it reads it again.
        lastSeen[i] = value;
        auto& parameter = *parameters.getUnchecked ((int) i);
        const float normalised = toNormalised (parameter, value);

        // A value the parameter already holds is not pushed, so the host is not told of a change
        // that did not happen.
        if (normalised != parameter.getValue())
            parameter.setValueNotifyingHost (normalised);
    }
}

void Lv2ControlPorts::writeReadings()
{
    const auto& readings = getReadings();

    // Lv2Entry::run calls this after the framework's run, so each output carries the state after
    // that block.
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i] != nullptr)
            *outputs[i] = withinRange (readings[i].read (processor), readings[i].minimum, readings[i].maximum);
}
