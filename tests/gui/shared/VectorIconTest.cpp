// The line icons of the View tab.

#include "../main/MainViewFixture.h"
#include "gui/shared/VectorIcon.h"

TEST_F (MainView, IconsDraw)
{
    juce::Image sheet (juce::Image::ARGB, 8 * 24, 24, true);
    juce::Graphics g (sheet);

    using P = juce::Point<int>;

    struct Case
    {
        int type;
        std::vector<P> drawn, empty;
    };

    // On a 20 × 20 icon with lines 2 wide: points on each icon's defining
    // strokes, and points where a neighbouring icon would draw.
    const Case cases[] = {
        { 0, { { 10, 10 }, { 4, 7 }, { 16, 13 } }, { { 10, 3 }, { 10, 17 } } },  // horizontal double arrow
        { 1, { { 10, 10 }, { 7, 4 }, { 13, 16 } }, { { 3, 10 }, { 17, 10 } } },  // vertical double arrow
        { 2, { { 10, 10 }, { 7, 4 }, { 13, 4 } }, { { 7, 16 }, { 13, 16 } } },   // up
        { 3, { { 10, 10 }, { 7, 16 }, { 13, 16 } }, { { 7, 4 }, { 13, 4 } } },   // down
        { 4, { { 3, 10 }, { 10, 2 }, { 17, 15 } }, { { 3, 2 }, { 17, 5 }, { 6, 15 } } }, // three bars
        { 5, { { 0, 10 }, { 10, 0 }, { 17, 10 } }, { { 7, 10 } } },                // frame with strip
        { 6, { { 0, 10 }, { 10, 19 } }, { { 10, 10 }, { 17, 10 } } },              // frame
        { 7, { { 10, 1 }, { 1, 10 }, { 10, 6 } }, { { 5, 5 }, { 15, 6 } } },       // clock face
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("icon " + juce::String (c.type));
        VectorIcon icon (c.type);
        icon.setColour (juce::Colours::white);
        icon.setSize (20, 20);
        const auto image = Snapshot::render (icon);
        g.drawImageAt (image, c.type * 24 + 2, 2);

        for (const auto& point : c.drawn)
            EXPECT_GT (image.getPixelAt (point.x, point.y).getAlpha(), 100) << point.toString();

        for (const auto& point : c.empty)
            EXPECT_EQ (image.getPixelAt (point.x, point.y).getAlpha(), 0) << point.toString();
    }

    Snapshot::save (sheet, "icons");
}
