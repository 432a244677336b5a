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
