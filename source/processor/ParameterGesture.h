#pragma once

// Sets a host parameter the way a user would: inside a change gesture, so
// that hosts record it as one automation edit. Nothing happens when the value
// is already there (the framework would notify nothing either).
template <typename Parameter, typename Value>
void setParameterInGesture (Parameter* parameter, Value value)
{
    if (parameter == nullptr || parameter->get() == value)
        return;

    parameter->beginChangeGesture();
    *parameter = value;
    parameter->endChangeGesture();
}
