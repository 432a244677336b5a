/*
 * Maps a VST2 host's label and display requests to vendor request codes and answers those codes. A
 * label request gets the parameter's unit alone, and a display request gets its current value text
 * without the unit. Either answer goes into the host's eight-byte buffer.
 */
#include "Vst2ParameterTexts.h"

#include "ParameterTexts.h"

static_assert (Vst2ParameterTexts::bufferSize == ParameterTexts::vst2MaximumLength + 1,
               "a VST2 text and its end fill the host's buffer");

std::int32_t Vst2ParameterTexts::vendorRequestFor (int opcode)
{
    if (opcode == labelOpcode)
        return labelRequestIndex;

    return opcode == displayOpcode ? displayRequestIndex : 0;
}

juce::pointer_sized_int Vst2ParameterTexts::answerVendorRequest (const juce::AudioProcessor& processor,
                                                                juce::int32 index,
                                                                juce::pointer_sized_int value,
                                                                void* pointer)
{
    const auto& parameters = processor.getParameters();

    // The null check guards the getUnchecked below, which runs only once the range check has made
    // the index valid.
    if ((index != labelRequestIndex && index != displayRequestIndex) || pointer == nullptr || value < 0
        || value >= parameters.size() || parameters[(int) value] == nullptr)
        return 0;

    const auto& parameter = *parameters.getUnchecked ((int) value);
    const auto unit = parameter.getLabel();
    // A label request answers with the unit as it stands, cut to the buffer if longer.
    auto text = unit;

    if (index == displayRequestIndex)
    {
        // The host shows the unit beside the value: a value with room for
        // its own would read "0.00 LU LU".
        text = parameter.getText (parameter.getValue(), ParameterTexts::vst2MaximumLength);

        // Example: "0.00 LU" is seven characters, so it fits the width with its unit, and dropping
        // " LU" leaves "0.00"; "-6.00 LU" already came back as "-6.00" and is left alone.
        if (unit.isNotEmpty() && text.endsWith (" " + unit))
            text = text.dropLastCharacters (unit.length() + 1);
    }

    // copyToUTF8 cuts at a character boundary and always ends the text.
    text.copyToUTF8 (static_cast<char*> (pointer), (size_t) bufferSize);
    // Any request of ours reaching here reports 1, even when the text is empty or was cut to fit.
    return 1;
}
