// What a VST2 host reads of a parameter's value and unit: each within the
// eight bytes of the host's buffer, the end of the text included, and
// nothing written past them. The requests reach the processor as the entry
// point sends them, as vendor requests.

#include "processor/DorvikAudioProcessor.h"
#include "processor/host/Vst2ParameterTexts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace
{
    // A host's buffer with the bytes after it watched.
    struct HostBuffer
    {
        // Thirty-two bytes, so the bytes from Vst2ParameterTexts::bufferSize up to 31 can be
        // checked for writes that reach past the host's limit.
        std::array<char, 32> bytes;

        // Every byte starts as '#', so any byte still '#' afterwards was not written by the
        // processor.
        HostBuffer() { bytes.fill ('#'); }

        // strnlen stops at the end of the array, so a text with no terminating zero yields at most
        // 32 bytes rather than a read past the array.
        juce::String text() const { return juce::String::fromUTF8 (bytes.data(), (int) strnlen (bytes.data(), bytes.size())); }

        // Bytes below bufferSize may be written freely; only bufferSize..31 must keep their '#'.
        bool untouchedPastTheLimit() const
        {
            for (auto i = (size_t) Vst2ParameterTexts::bufferSize; i < bytes.size(); ++i)
                if (bytes[i] != '#')
                    return false;

            return true;
        }
    };

    // Sends the opcode the way the entry point does: vendorRequestFor turns it into a vendor
    // index, and the processor receives that index with the parameter and buffer, plus 0.0f as the
    // float argument.
    juce::pointer_sized_int ask (DorvikAudioProcessor& processor, int opcode, int parameter, void* buffer)
    {
        return processor.handleVstManufacturerSpecific (Vst2ParameterTexts::vendorRequestFor (opcode), parameter,
                                                        buffer, 0.0f);
    }
}

TEST (Vst2ParameterTexts, ValuesAndUnitsFitTheHostsBuffer)
{
    DorvikAudioProcessor processor;

    // Normalised values with the texts they must produce. Index 3 maps 0 to -60 linearly, so 44/60
    // gives -60 + 44 = -16.0. Index 5 spans -60..60, so 0.5 gives 0.00. Index 6 reads 12/32 as 12
    // and 0 as "off".
    const struct
    {
        int index;
        float value;
        const char* display;
        const char* label;
    } cases[] = {
        { 0, 0.0f, "Off", "" },
        { 1, 1.0f, "On", "" },
        { 3, 44.0f / 60.0f, "-16.0", "LUFS" },
        { 3, 0.0f, "-60.0", "LUFS" },
        { 4, 1.0f, "On", "" },
        { 5, 0.5f, "0.00", "LU" },
        { 5, 0.0f, "-60.00", "LU" },
        { 5, 1.0f, "60.00", "LU" },
        { 6, 0.0f, "off", "" },
        { 6, 12.0f / 32.0f, "12", "" },
        { 6, 1.0f, "32", "" },
    };

    for (const auto& c : cases)
    {
        auto* parameter = processor.getParameters()[c.index];
        SCOPED_TRACE (parameter->getName (64) + " at " + juce::String (c.value));
        // setValueNotifyingHost takes the normalised 0..1 value, not the displayed one.
        parameter->setValueNotifyingHost (c.value);

        HostBuffer display, label;
        ask (processor, Vst2ParameterTexts::displayOpcode, c.index, display.bytes.data());
        ask (processor, Vst2ParameterTexts::labelOpcode, c.index, label.bytes.data());

        EXPECT_EQ (display.text(), juce::String (c.display));
        EXPECT_EQ (label.text(), juce::String (c.label));
        EXPECT_TRUE (display.untouchedPastTheLimit());
        EXPECT_TRUE (label.untouchedPastTheLimit());
    }
}

TEST (Vst2ParameterTexts, OtherRequestsAndIndicesAreLeftAlone)
{
    DorvikAudioProcessor processor;

    // An opcode that the mapping does not cover yields 0.
    EXPECT_EQ (Vst2ParameterTexts::vendorRequestFor (8), 0);

    const struct
    {
        const char* what;
        juce::int32 vendorIndex;
        int parameter;
    } cases[] = {
        { "another vendor's request", Vst2ParameterTexts::displayRequestIndex + 1, 0 },
        { "a parameter before the first", Vst2ParameterTexts::displayRequestIndex, -1 },
        { "a parameter after the last", Vst2ParameterTexts::labelRequestIndex, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostBuffer buffer;
        // A request that is not handled returns 0, and the first byte is still '#', so the buffer
        // was not written.
        EXPECT_EQ (processor.handleVstManufacturerSpecific (c.vendorIndex, c.parameter, buffer.bytes.data(), 0.0f), 0);
        EXPECT_EQ (buffer.bytes[0], '#');
    }
}
