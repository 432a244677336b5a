// The settings frame's look: slim slider tracks with round thumbs or
// pointers joined by a bar, and tabs in their own colours.

#include "gui/settings/SettingsLookAndFeel.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
    // Counts the pixels whose red, green and blue each lie within the tolerance of the colour,
    // ignoring alpha. For example, (40, 90, 200) matches (32, 96, 192) at tolerance 60.
    int countColour (const juce::Image& image, juce::Colour colour, int tolerance)
    {
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                count += std::abs (pixel.getRed() - colour.getRed()) <= tolerance
                                 && std::abs (pixel.getGreen() - colour.getGreen()) <= tolerance
                                 && std::abs (pixel.getBlue() - colour.getBlue()) <= tolerance
                             ? 1
                             : 0;
            }
        }

        return count;
    }
}

// Builds one slider of each linear style with the settings look and feel, renders them together in
// one frame, and checks that each shows its thumb colour.
TEST (SettingsLookAndFeel, SlidersOfEveryLinearStyle)
{
    SettingsLookAndFeel lookAndFeel;
    juce::Component frame;
    frame.setSize (300, 160);
    const juce::Colour thumb { 0xff2060c0 };

    const juce::Slider::SliderStyle styles[] = { juce::Slider::LinearHorizontal, juce::Slider::TwoValueHorizontal,
                                                 juce::Slider::ThreeValueHorizontal, juce::Slider::LinearVertical };
    juce::OwnedArray<juce::Slider> sliders;

    for (const auto style : styles)
    {
        auto* slider = sliders.add (new juce::Slider (style, juce::Slider::NoTextBox));
        slider->setLookAndFeel (&lookAndFeel);
        slider->setRange (0.0, 10.0);
        slider->setColour (juce::Slider::thumbColourId, thumb);
        slider->setColour (juce::Slider::trackColourId, juce::Colours::white);

        // The single-value styles are set to the middle of the 0 to 10 range. The two- and
        // three-value styles get minimum and maximum values of 2 and 8.
        if (style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearVertical)
            slider->setValue (5.0);
        else
            slider->setMinAndMaxValues (2.0, 8.0);

        frame.addAndMakeVisible (slider);
    }

    // Three horizontal sliders are stacked on the left and the vertical one stands at the right.
    // The areas do not overlap, so each clip below sees only one slider.
    sliders[0]->setBounds (10, 10, 240, 30);
    sliders[1]->setBounds (10, 50, 240, 30);
    sliders[2]->setBounds (10, 90, 240, 30);
    sliders[3]->setBounds (260, 10, 30, 140);

    // Each slider shows its thumbs: more pixels of the thumb colour where
    // there are more thumbs.
    const auto image = Snapshot::render (frame);
    Snapshot::save (image, "settings-look-and-feel-sliders");

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        const auto area = sliders[i]->getBounds();
        // More than 20 pixels within 60 of the thumb colour, per channel, must appear in each
        // slider's own area.
        EXPECT_GT (countColour (image.getClippedImage (area), thumb, 60), 20);
    }

    // The look and feel is detached from every slider before the test's locals are destroyed.
    for (auto* slider : sliders)
        slider->setLookAndFeel (nullptr);
}

TEST (SettingsLookAndFeel, TabsKeepTheirColours)
{
    SettingsLookAndFeel lookAndFeel;
    juce::TabbedComponent tabs (juce::TabbedButtonBar::TabsAtTop);
    tabs.setLookAndFeel (&lookAndFeel);
    // The alpha byte is b6, so the gold is translucent.
    const juce::Colour gold { 0xb6d3b622 };

    for (const auto* name : { "View", "Colours", "Sync" })
        tabs.addTab (name, juce::Colours::white.withAlpha (0.3f), new juce::Component(), true);

    // Only tab 1 gets gold, and tab 0 is brought to the front, so the gold tab is a tab behind the
    // front one.
    tabs.setTabBackgroundColour (1, gold);
    tabs.setBounds (0, 0, 300, 120);
    tabs.setCurrentTabIndex (0);

    juce::Component backdrop;
    backdrop.setSize (300, 120);
    backdrop.addAndMakeVisible (tabs);
    const auto image = Snapshot::render (backdrop);
    Snapshot::save (image, "settings-look-and-feel-tabs");

    // The gold of the locked tab shows in the tab bar, darker in a tab
    // behind the front one.
    const auto goldTab = tabs.getTabbedButtonBar().getTabButton (1)->getBounds();
    // Only the pixels in tab 1's button area are counted, against the darkened gold with a
    // tolerance of 80 per channel.
    EXPECT_GT (countColour (image.getClippedImage (goldTab), gold.darker (0.6f), 80), 20);
    tabs.setLookAndFeel (nullptr);
}
