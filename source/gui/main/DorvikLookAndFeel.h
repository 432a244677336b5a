#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The framework's V3 look with three changes: the speech-bubble box of help
// mode, progress bars, and the drag bar of stretchable layouts. One instance
// per process while an editor is open (see getShared).
class DorvikLookAndFeel : public juce::LookAndFeel_V3
{
public:
    void drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                   juce::Image& cachedImage) override;
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& textToShow) override;
    void drawStretchableLayoutResizerBar (juce::Graphics& g, int width, int height, bool isVerticalBar,
                                          bool isMouseOver, bool isMouseDragging) override;

    // The process's shared instance: the first holder creates it and makes
    // it the default look and feel, the last one to let go deletes it.
    class SharedReference
    {
    public:
        SharedReference();
        ~SharedReference();
        DorvikLookAndFeel& get() const { return *instance; }

    private:
        DorvikLookAndFeel* instance = nullptr;
        JUCE_DECLARE_NON_COPYABLE (SharedReference)
    };
};
