// The tests, fuzz targets and benchmarks that drive the processor headless
// link the processor library without the GUI library, where the real
// createEditor() lives. They never open a window, so this one returns none;
// hasEditor() still says there is one, as hosts must hear, so these programs
// do not call createEditorIfNeeded(). A program that needs the editor links
// the GUI library instead of this file.

#include "processor/DorvikAudioProcessor.h"

juce::AudioProcessorEditor* DorvikAudioProcessor::createEditor()
{
    return nullptr;
}
