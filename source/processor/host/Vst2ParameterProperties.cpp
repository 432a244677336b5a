#include "Vst2ParameterProperties.h"

#include <cstring>

static_assert (sizeof (Vst2ParameterProperties::Record) == 152, "hosts pass a record of 152 bytes");

bool Vst2ParameterProperties::describe (const juce::AudioProcessorParameter& parameter, Record& record)
{
    std::memset (&record, 0, sizeof (record));

    // copyToUTF8 cuts at a character boundary and always ends the text.
    parameter.getName (63).copyToUTF8 (record.label, sizeof (record.label));
    parameter.getName (7).copyToUTF8 (record.shortLabel, sizeof (record.shortLabel));

    if (parameter.isBoolean())
    {
        record.flags = isSwitch;
        return true;
    }

    const auto steps = parameter.getNumSteps();

    // Steps of the normalised value, not an integer range: hosts such as
    // Ardour take an integer range for the values they send, and would send
    // 3 for the third sync group where the plug-in expects 3/32.
    if (parameter.isDiscrete() && steps > 1 && steps != juce::AudioProcessor::getDefaultNumParameterSteps())
    {
        const auto step = 1.0f / (float) (steps - 1);
        record.flags = usesFloatStep;
        record.stepFloat = step;
        record.smallStepFloat = step;
        record.largeStepFloat = step;
    }

    return true;
}

juce::pointer_sized_int Vst2ParameterProperties::answerVendorRequest (const juce::AudioProcessor& processor,
                                                                      juce::int32 index,
                                                                      juce::pointer_sized_int value,
                                                                      void* pointer)
{
    const auto& parameters = processor.getParameters();

    if (index != vendorRequestIndex || pointer == nullptr || value < 0 || value >= parameters.size())
        return 0;

    return describe (*parameters[(int) value], *static_cast<Record*> (pointer)) ? 1 : 0;
}
