#pragma once

#include "DorvikLookAndFeel.h"
#include "GuiContainer.h"

#include <juce_audio_processors/juce_audio_processors.h>

class DorvikAudioProcessor;

// The plug-in window: the main container at 100 %, scaled by the
// process-wide interface size, with a resize corner.
class DorvikAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   private juce::Timer
{
public:
    explicit DorvikAudioProcessorEditor (DorvikAudioProcessor& processor);
    ~DorvikAudioProcessorEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    GuiContainer& getContainer() { return container; }

    // Follows size and scale changes made elsewhere (normally every 50 ms).
    void followProcessor();

    // The largest window side in real pixels, at any interface size. The
    // framework repaints through an image of the window's size; the i386
    // address space holds a smaller one.
    static constexpr int maximumWindowSide = sizeof (void*) >= 8 ? 8192 : 4096;

    // The window size for a content size at 100 % and an interface size.
    static juce::Point<int> windowSizeFor (int width, int height, double scale);

private:
    void timerCallback() override;
    void applySize();

    DorvikAudioProcessor& dorvikProcessor;
    DorvikLookAndFeel::SharedReference lookAndFeel;
    GuiContainer container;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ResizableCornerComponent resizeCorner { this, &constrainer };
    int cachedWidth = 0;
    int cachedHeight = 0;
    double cachedScale = 100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DorvikAudioProcessorEditor)
};
