#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

// A VST2 parameter's value and unit as a host shows them: each in a buffer
// of eight bytes (kVstMaxParamStrLen), the unit in a field of its own. The
// framework's VST2 wrapper writes up to 25 bytes into the host's buffer and
// the value's whole text, unit included, so a host that keeps to the limit
// cuts "-16.0 LUFS" or overwrites its own memory. The plug-in's own VST2
// entry point (Vst2Entry) turns both requests into vendor requests of ours,
// which the wrapper passes on to the processor, and this answers them from
// the parameters' own texts at a VST2 host's width.
//
// Any thread: reads the parameters' values only.
class Vst2ParameterTexts
{
public:
    // The host's requests (index: the parameter, pointer: the host's buffer).
    static constexpr int labelOpcode = 6;
    static constexpr int displayOpcode = 7;

    // The bytes a host's buffer holds, the end of the text included.
    static constexpr int bufferSize = 8;

    // The vendor requests the entry point turns them into: a code of ours
    // as the index and the parameter as the value, so that no other
    // vendor's request can be taken for ours.
    static constexpr std::int32_t labelRequestIndex = ('P' << 24) | ('l' << 16) | ('u' << 8) | 'n';
    static constexpr std::int32_t displayRequestIndex = ('P' << 24) | ('l' << 16) | ('t' << 8) | 'x';

    // The vendor request for a host's request, 0 for any other.
    static std::int32_t vendorRequestFor (int opcode);

    // Fills the host's buffer for a vendor request of ours: 1 when it was
    // ours and filled, 0 for any other request or an index out of range.
    static juce::pointer_sized_int answerVendorRequest (const juce::AudioProcessor& processor,
                                                       juce::int32 index,
                                                       juce::pointer_sized_int value,
                                                       void* pointer);
};
