/*
 * Keeps one look and feel for the whole process and draws three of its parts differently. The look
 * and feel is counted by SharedReference under a spin lock: the first reference builds and
 * installs it, and the last one removes it. The drawing overrides are a shadowed call-out box, a
 * pill-shaped progress bar, and a resizer bar that shows only while the mouse uses it.
 */
#include "DorvikLookAndFeel.h"

namespace
{
    // State shared by every SharedReference: the lock, the live instance, and how many references
    // hold it.
    juce::SpinLock sharedLock;
    DorvikLookAndFeel* sharedInstance = nullptr;
    int sharedReferences = 0;
}

DorvikLookAndFeel::SharedReference::SharedReference()
{
    const juce::SpinLock::ScopedLockType lock (sharedLock);

    // Only the reference that raises the count from zero builds the instance, sets its text editor
    // colours and installs it as the default.
    if (sharedReferences++ == 0)
    {
        sharedInstance = new DorvikLookAndFeel();
        sharedInstance->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffd3d3d3));
        sharedInstance->setColour (juce::TextEditor::highlightColourId, juce::Colour (0xffd3d3d3));
        sharedInstance->setColour (juce::TextEditor::textColourId, juce::Colours::black);
        juce::LookAndFeel::setDefaultLookAndFeel (sharedInstance);
    }

    // Every holder keeps the pointer, so get() needs no lock.
    instance = sharedInstance;
}

DorvikLookAndFeel::SharedReference::~SharedReference()
{
    const juce::SpinLock::ScopedLockType lock (sharedLock);

    // The default is cleared before the delete, so the framework is never left pointing at a freed
    // look and feel.
    if (--sharedReferences == 0)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        delete sharedInstance;
        sharedInstance = nullptr;
    }
}

void DorvikLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                                  juce::Image& cachedImage)
{
    // The shadow is drawn once into the caller's cached image, sized to the box, and reused on
    // later paints while that image stays set.
    if (cachedImage.isNull())
    {
        cachedImage = juce::Image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics shadowGraphics (cachedImage);
        juce::DropShadow (juce::Colours::black.withAlpha (0.7f), 8, { 0, 2 }).drawForPath (shadowGraphics, path);
    }

    g.setColour (juce::Colours::black);
    g.drawImageAt (cachedImage, 0, 0);
    g.setColour (juce::Colour::greyLevel (0.13f).withAlpha (0.9f));
    g.fillPath (path);
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.strokePath (path, juce::PathStrokeType (2.0f));
}

void DorvikLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int width, int height,
                                         double progress, const juce::String& textToShow)
{
    g.setColour (juce::Colours::black);
    int textWidth = 0;

    if (textToShow.isNotEmpty())
    {
        // Text takes a square-ish slot of 1.5 times the height at the right, and the track shrinks
        // by that much.
        textWidth = (int) (height * 1.5);
        g.setFont ((float) height * 0.6f);
        g.drawText (textToShow, width - textWidth, 0, textWidth, height, juce::Justification::centred, false);
    }

    const auto inner = (float) (height - 4);
    g.drawRoundedRectangle (2.0f, 2.0f, (float) (width - 4 - textWidth), inner, inner / 2.0f, 4.0f);

    // Only a progress in [0, 1) is filled. A rounded left cap is followed by a strip proportional
    // to progress. For example, width 200, height 20 and progress 0.5 with no text give a strip of
    // (200 - 4 - 16) × 0.5 = 90 px starting at x = 8.
    if (progress >= 0.0 && progress < 1.0)
    {
        juce::Path halfDisc;
        halfDisc.addPieSegment (6.0f, 6.0f, (float) (height - 12), (float) (height - 12),
                                juce::MathConstants<float>::pi, juce::MathConstants<float>::twoPi, 0.0f);
        g.fillPath (halfDisc);
        g.fillRect ((float) (height - 4) / 2.0f, 6.0f,
                    (float) (int) ((width - 4 - textWidth - (height - 4)) * progress), (float) (int) (height - 12));
    }
}

void DorvikLookAndFeel::drawStretchableLayoutResizerBar (juce::Graphics& g, int, int, bool, bool isMouseOver,
                                                         bool isMouseDragging)
{
    // The bar stays invisible unless the mouse is over it or dragging it.
    if (isMouseOver || isMouseDragging)
        g.fillAll (juce::Colour (0xffffc800));
}
