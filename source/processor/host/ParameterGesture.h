#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ParameterGesture
{
    inline auto currentValue (const juce::AudioParameterChoice* parameter) { return parameter->getIndex(); }

    template <typename Parameter>
    auto currentValue (const Parameter* parameter) { return parameter->get(); }
}

// Sets a host parameter the way a user would: inside a change gesture, so
// that hosts record it as one automation edit. Nothing happens when the value
// is already there (the framework would notify nothing either).
template <typename Parameter, typename Value>
void setParameterInGesture (Parameter* parameter, Value value)
{
    if (parameter == nullptr || ParameterGesture::currentValue (parameter) == value)
        return;

    parameter->beginChangeGesture();
    *parameter = value;
    parameter->endChangeGesture();
}

// A host may leave an on/off parameter anywhere between 0 and 1 (automation
// curves, VST2): it reads on above one half. Setting it writes exactly 0 or
// 1 unless it already holds that, so a restored state reads back as saved.
inline void setParameterInGesture (juce::AudioParameterBool* parameter, bool value)
{
    if (parameter == nullptr)
        return;

    auto& hostParameter = static_cast<juce::AudioProcessorParameter&> (*parameter);
    const float normalised = value ? 1.0f : 0.0f;

    if (hostParameter.getValue() == normalised)
        return;

    hostParameter.beginChangeGesture();
    hostParameter.setValueNotifyingHost (normalised);
    hostParameter.endChangeGesture();
}
