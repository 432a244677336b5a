#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// A delivery standard a file is judged against: the integrated loudness target
// with its tolerances and the true-peak limit of one of the plug-in's factory
// presets (EBU R 128, ATSC A/85, the streaming recommendations...), so that a
// file passes the analyser exactly when the meter shows it within its marks.
class DeliveryCheck
{
public:
    struct Reading
    {
        float integrated = -400.0f;       // LUFS; below -300: no value
        std::optional<float> truePeak;    // dBTP; none when not measured
        juce::StringArray warnings;
    };

    // From a preset element: its name, "integratedTarget" and its tolerances,
    // and "truePeakTolerance" (0 or above: the meter's automatic limit,
    // taken as 0 dBTP here).
    explicit DeliveryCheck (const juce::XmlElement& preset);

    juce::String getName() const { return name; }
    double getTarget() const { return target; } // LUFS

    // "I -23.0 LUFS -0.5/+0.5, true peak at most -1.0 dBTP"
    juce::String describe() const;

    // Why the reading fails the preset's limits ("I -21.4 LUFS above -23 +/-0.5",
    // "true peak -0.96 dBTP above -1.0": each reading with the decimals it
    // takes to show it beyond its limit); empty when it passes. With strict,
    // warnings (a damaged file, samples that are not audio) fail as well.
    juce::StringArray judge (const Reading& reading, bool strict) const;

private:
    juce::String tolerances() const;

    juce::String name;
    double target = -23.0, upper = 1.0, lower = -1.0, truePeakLimit = -1.0;
};
