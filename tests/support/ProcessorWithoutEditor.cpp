// The tests, tools and benchmarks that drive the processor headless link the
// processor library without the GUI library, where the real createEditor()
// lives. They never open a window, so the editor they could ask for is none;
// a program that needs the editor links the GUI library instead of this file.

#include "processor/DorvikAudioProcessor.h"

juce::AudioProcessorEditor* DorvikAudioProcessor::createEditor()
{
    return nullptr;
}
