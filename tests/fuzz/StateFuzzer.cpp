// Fuzzes the host state: whatever bytes a host hands over, the instance
// keeps a state its views can show, and hands a valid state back.

#include "FuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = FuzzSupport::processor();

    // An odd first byte: the rest is XML text in the framework's chunk
    // header, so most inputs reach the element reader. Otherwise the bytes
    // are the chunk as they stand.
    if (size > 0 && (data[0] & 1) != 0)
    {
        juce::MemoryBlock chunk;
        juce::MemoryOutputStream out (chunk, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) size - 1);
        out.write (data + 1, size - 1);
        out.writeByte (0);
        out.flush();
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }
    else
    {
        processor.setStateInformation (data, (int) size);
    }

    processor.timerCallback();
    FuzzSupport::checkInvariants (processor);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    FuzzSupport::require (juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()) != nullptr,
                          "the state handed back parses");
    return 0;
}
