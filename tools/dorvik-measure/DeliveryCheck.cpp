#include "DeliveryCheck.h"

namespace
{
    juce::String number (double value) { return juce::String (value, 1); }

    // -23 rather than -23.0 where the preset gives a whole number.
    juce::String plain (double value)
    {
        return value == std::round (value) ? juce::String ((int) value) : juce::String (value, 1);
    }
}

DeliveryCheck::DeliveryCheck (const juce::XmlElement& preset)
    : name (preset.getStringAttribute ("presetName")),
      target (preset.getDoubleAttribute ("integratedTarget", -23.0)),
      upper (preset.getDoubleAttribute ("integratedUpperTolerance", 1.0)),
      lower (preset.getDoubleAttribute ("integratedLowerTolerance", -1.0))
{
    const double tolerance = preset.getDoubleAttribute ("truePeakTolerance", 0.0);
    truePeakLimit = tolerance > -0.001 ? 0.0 : tolerance;
}

juce::String DeliveryCheck::tolerances() const
{
    return upper == -lower ? "+/-" + plain (upper) : "+" + plain (upper) + "/" + plain (lower);
}

juce::String DeliveryCheck::describe() const
{
    return "I " + plain (target) + " LUFS " + tolerances() + ", true peak at most " + number (truePeakLimit) + " dBTP";
}

juce::StringArray DeliveryCheck::judge (const Reading& reading, bool strict) const
{
    juce::StringArray reasons;
    const auto expected = plain (target) + " " + tolerances();

    if (reading.integrated < -300.0f)
        reasons.add ("no integrated loudness (nothing above the gates)");
    else if ((double) reading.integrated > target + upper + 1.0e-6)
        reasons.add ("I " + number (reading.integrated) + " LUFS above " + expected);
    else if ((double) reading.integrated < target + lower - 1.0e-6)
        reasons.add ("I " + number (reading.integrated) + " LUFS below " + expected);

    if (! reading.truePeak)
        reasons.add ("true peak not measured");
    else if ((double) *reading.truePeak > truePeakLimit + 1.0e-6)
        reasons.add ("true peak " + juce::String (*reading.truePeak, 1) + " dBTP above " + number (truePeakLimit));

    if (strict)
        for (const auto& warning : reading.warnings)
            reasons.add ("warning: " + warning);

    return reasons;
}
