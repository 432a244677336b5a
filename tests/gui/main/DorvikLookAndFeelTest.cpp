// The main look and feel: what it draws itself, and the one instance the
// open editors share.

#include "MainViewFixture.h"

// Of the three progress values, only 0.5 fills the inside of the bar; -1 and 1 leave it empty, and
// the outline is drawn in every case.
TEST_F (MainView, LookAndFeelDrawsProgressOnlyWhileItRuns)
{
    DorvikLookAndFeel lookAndFeel;
    double progress = 0.0;
    // The bar's own progress stays 0; what varies is the value passed to drawProgressBar for each
    // case.
    juce::ProgressBar bar (progress);

    struct Case
    {
        double progress;
        bool filled;
    };

    for (const auto& c : { Case { -1.0, false }, Case { 1.0, false }, Case { 0.5, true } })
    {
        // A fresh image cleared to transparent for each case, so that an alpha above 0 can only
        // come from this call.
        juce::Image image (juce::Image::ARGB, 200, 24, true);
        juce::Graphics g (image);
        lookAndFeel.drawProgressBar (g, bar, 200, 24, c.progress, {});

        // Inside the outline, a quarter of the way along.
        EXPECT_EQ (image.getPixelAt (50, 12).getAlpha() > 0, c.filled) << c.progress;
        EXPECT_GT (image.getPixelAt (100, 2).getAlpha(), 0) << c.progress; // the outline
    }

    juce::Image resizer (juce::Image::ARGB, 8, 40, true);
    {
        juce::Graphics g (resizer);
        // The arguments after the size are isVerticalBar, isMouseOver and isMouseDragging: with
        // the mouse away, the centre of the bar stays transparent.
        lookAndFeel.drawStretchableLayoutResizerBar (g, 8, 40, true, false, false);
    }
    EXPECT_EQ (resizer.getPixelAt (4, 20).getAlpha(), 0);
    {
        juce::Graphics g (resizer);
        lookAndFeel.drawStretchableLayoutResizerBar (g, 8, 40, true, true, false);
    }
    // The image is not cleared, so this exact opaque colour comes from the second call, with the
    // mouse over the bar.
    EXPECT_EQ (resizer.getPixelAt (4, 20).getARGB(), 0xffffc800u);
}

TEST_F (MainView, EditorsShareOneLookAndFeelWhateverOrderTheyClose)
{
    auto second = std::make_unique<DorvikAudioProcessor>();
    // True while an editor has made a DorvikLookAndFeel the default.
    const auto isShared = [] { return dynamic_cast<DorvikLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr; };

    for (const bool firstClosesFirst : { true, false })
    {
        SCOPED_TRACE (firstClosesFirst ? "first closes first" : "second closes first");
        // With no editor open, the default is not ours; in the second round this also checks that
        // the first round's closes gave the default back.
        ASSERT_FALSE (isShared());
        auto a = std::make_unique<DorvikAudioProcessorEditor> (*processor);
        // Taken after the first editor opens: the second must reuse this instance rather than
        // install one of its own.
        auto* lookAndFeel = &juce::LookAndFeel::getDefaultLookAndFeel();
        auto b = std::make_unique<DorvikAudioProcessorEditor> (*second);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), lookAndFeel);
        EXPECT_TRUE (isShared());

        (firstClosesFirst ? a : b).reset();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), lookAndFeel);
        // Drawing the remaining editor would touch the shared instance if closing the other had
        // deleted it.
        Snapshot::render (firstClosesFirst ? *b : *a); // still drawn with it

        (firstClosesFirst ? b : a).reset();
        EXPECT_FALSE (isShared());
    }
}
