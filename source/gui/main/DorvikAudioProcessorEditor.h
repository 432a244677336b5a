#pragma once

#include "DorvikLookAndFeel.h"
#include "GuiContainer.h"
#include "HostKeyboard.h"
#include "UserResizeConstrainer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

class DorvikAudioProcessor;

// The plug-in window: the main container at 100 %, scaled by the
// process-wide interface size, with a resize corner. The window never
// outgrows the screen it opens on: a larger interface size stays the user's
// choice for a larger screen, and this one gets as much of it as fits.
// Ctrl+0 (Cmd+0) sets the interface size back to 100 %. Only the user's
// resize through the corner is stored and reported to the host; a size the
// host imposes is shown and forgotten. Embedded in a host's window, the
// editor takes the keyboard while a number field is edited and hands the
// keys it does not use on to the host (HostKeyboard).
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

    bool keyPressed (const juce::KeyPress& key) override;
    void parentHierarchyChanged() override;

    // The interface size the window shows, at most the user's.
    double getAppliedScale() const { return appliedScale; }

    // The screen area the window must fit; the display's user area unless
    // set (a test's screen).
    void setScreenArea (std::optional<juce::Rectangle<int>> area);

    // Room left around the window for its frame and the host's.
    static constexpr int frameAllowance = 40;

    // The largest window side in real pixels, at any interface size. The
    // framework repaints through an image of the window's size; the i386
    // address space holds a smaller one.
    static constexpr int maximumWindowSide = sizeof (void*) >= 8 ? 8192 : 4096;

    // The window size for a content size at 100 % and an interface size.
    static juce::Point<int> windowSizeFor (int width, int height, double scale);

private:
    void timerCallback() override;
    void applySize();
    juce::Rectangle<int> screenArea() const;
    double scaleThatFits (double scale) const;
    void applyScale (double scale);

    DorvikAudioProcessor& dorvikProcessor;
    DorvikLookAndFeel::SharedReference lookAndFeel;
    GuiContainer container;
    UserResizeConstrainer constrainer;
    juce::ResizableCornerComponent resizeCorner { this, &constrainer };
    int cachedWidth = 0;
    int cachedHeight = 0;
    double cachedScale = 100.0;
    double appliedScale = 100.0;
    std::optional<juce::Rectangle<int>> screenAreaOverride;
    HostKeyboard hostKeyboard { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DorvikAudioProcessorEditor)
};
