#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

// What a VST2 host learns when it asks for a parameter's properties: whether
// the parameter is a switch, and how many steps it has. Without an answer a
// host shows every parameter as a slider from 0 to 1, so "Reset" looks like a
// fader and the sync group like a continuous value. The framework's VST2
// wrapper does not answer that request; the plug-in's own VST2 entry point
// (Vst2Entry) does, and asks the processor through a vendor request of ours,
// which the wrapper passes on to it. The processor fills the record from its
// own parameters, so the answer can never disagree with them.
//
// Any thread: a parameter's kind and steps never change after construction.
class Vst2ParameterProperties
{
public:
    // The record the host passes in, byte for byte as VST2 hosts lay it out.
    struct Record
    {
        float stepFloat;
        float smallStepFloat;
        float largeStepFloat;
        char label[64];
        std::int32_t flags;
        std::int32_t minInteger;
        std::int32_t maxInteger;
        std::int32_t stepInteger;
        std::int32_t largeStepInteger;
        char shortLabel[8];
        std::int16_t displayIndex;
        std::int16_t category;
        std::int16_t parametersInCategory;
        std::int16_t reserved;
        char categoryLabel[24];
        char future[16];
    };

    enum Flags : std::int32_t
    {
        isSwitch = 1 << 0,
        usesFloatStep = 1 << 2
    };

    // The host's request for a parameter's properties (index: the parameter,
    // pointer: a Record).
    static constexpr int requestOpcode = 56;

    // The vendor request the entry point turns it into: our manufacturer code
    // as the index and the parameter as the value, so no other vendor's
    // request can be taken for ours.
    static constexpr std::int32_t vendorRequestIndex = ('P' << 24) | ('l' << 16) | ('l' << 8) | 'w';

    // Fills the record for the parameter; false leaves the host's defaults.
    static bool describe (const juce::AudioProcessorParameter& parameter, Record& record);

    // Answers the vendor request for the processor's parameters: 1 when the
    // record was filled, 0 for any other request or an index out of range.
    static juce::pointer_sized_int answerVendorRequest (const juce::AudioProcessor& processor,
                                                        juce::int32 index,
                                                        juce::pointer_sized_int value,
                                                        void* pointer);
};
