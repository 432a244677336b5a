/*
 * Detects a gain value that comes back after the host has set another one, using lock-free
 * atomics. ownValueSet arms it, isLateEcho disarms it after one echo or once 500 ms have passed,
 * and the overwritten host value waits in valueToRestore.
 */
#include "LateGainEchoFilter.h"

#include <limits>

void LateGainEchoFilter::ownValueSet (float normalisedValue)
{
    // The host value is cleared first, so one that arrived before this edit cannot make a later
    // echo count.
    hostValueSince.store (none);
    ownValueTime.store (juce::Time::getMillisecondCounter());
    ownValue.store (normalisedValue);
}

bool LateGainEchoFilter::isLateEcho (float normalisedValue)
{
    const float own = ownValue.load();

    if (own == none)
        return false;

    // Unsigned subtraction stays correct across counter wraparound. An edit set at 1000 and
    // checked at 1600 gives 600, which is over 500, so it is disarmed.
    if (juce::Time::getMillisecondCounter() - ownValueTime.load() > echoWindowMilliseconds)
    {
        ownValue.store (none);
        return false;
    }

    if (normalisedValue != own)
    {
        hostValueSince.store (normalisedValue);
        return false;
    }

    // The plug-in's own value again: an echo only when the host set another
    // value after it; one echo per own edit.
    const float host = hostValueSince.exchange (none);

    if (host == none)
        return false;

    ownValue.store (none);
    valueToRestore.store (host);
    return true;
}

float LateGainEchoFilter::takeValueToRestore()
{
    const float value = valueToRestore.exchange (none);
    // -1 can never be a normalised value, so it serves as the empty marker.
    return value == none ? std::numeric_limits<float>::quiet_NaN() : value;
}

float LateGainEchoFilter::getValueToRestore() const
{
    const float value = valueToRestore.load();
    return value == none ? std::numeric_limits<float>::quiet_NaN() : value;
}
