#include "DeliveryCheck.h"

#include "processor/export/TextNumbers.h"

namespace
{
    juce::String number (double value) { return TextNumbers::fixed (value, 1); }

    // A reading that failed a limit, with as many decimals as it takes for
    // the number shown to lie beyond that limit too (one at least): the
    // decision is taken on the reading itself, so -0.96 dBTP against a limit
    // of -1.0 shows as -0.96, never as a "-1.0" that looks within it.
    juce::String beyond (double reading, double limit)
    {
        constexpr int mostDecimals = 6;

        for (int decimals = 1; decimals < mostDecimals; ++decimals)
        {
            const auto text = TextNumbers::fixed (reading, decimals);
            const double shown = text.getDoubleValue();

            if (reading > limit ? shown > limit : shown < limit)
                return text;
        }

        return TextNumbers::fixed (reading, mostDecimals);
    }

    // -23 rather than -23.0 where the preset gives a whole number.
    juce::String plain (double value)
    {
        return value == std::round (value) ? juce::String ((int) value) : number (value);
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
        reasons.add ("I " + beyond (reading.integrated, target + upper) + " LUFS above " + expected);
    else if ((double) reading.integrated < target + lower - 1.0e-6)
        reasons.add ("I " + beyond (reading.integrated, target + lower) + " LUFS below " + expected);

    if (! reading.truePeak)
        reasons.add ("true peak not measured");
    else if ((double) *reading.truePeak > truePeakLimit + 1.0e-6)
        reasons.add ("true peak " + beyond (*reading.truePeak, truePeakLimit) + " dBTP above " + number (truePeakLimit));

    if (strict)
        for (const auto& warning : reading.warnings)
            reasons.add ("warning: " + warning);

    return reasons;
}
