// The adjustment section's layout and looks, in the main view and alone.

#include "gui/main/AdjustmentComponent.h"

#include "MainViewFixture.h"
#include "UserEvents.h"

namespace
{
    // Pixel test for the gold used when a sync group is set: strong red and green with little
    // blue.
    bool isGold (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 170 && c.getBlue() < 60; }
}

using AdjustmentSection = MainView;

// Each widget's rectangle is in the section's own coordinates; only the section's rectangle is in
// its parent's.
TEST_F (AdjustmentSection, LaysOutItsWidgetsAtTheDefaultWidth)
{
    auto& view = openEditor();
    auto& section = view.getAdjustment().getComponent();
    using R = juce::Rectangle<int>;

    // 89 px wide: one unit is 89/90 px, not a truncated 0.
    EXPECT_EQ (section.getBounds(), R (773, 0, 89, 385));
    EXPECT_EQ (section.getAdjustToButton().getBounds(), R (11, 4, 72, 24));
    EXPECT_EQ (section.getTargetField().getBounds(), R (4, 32, 79, 24));
    EXPECT_EQ (section.getPowerButton().getBounds(), R (0, 73, 89, 24));
    EXPECT_EQ (section.getSyncBox().getBounds(), R (4, 357, 79, 24));
    EXPECT_EQ (section.getUndoButton().getBounds(), R (21, 332, 21, 21));
    EXPECT_EQ (section.getRedoButton().getBounds(), R (46, 332, 21, 21));
    EXPECT_EQ (section.getFader().getBounds(), R (11, 97, 67, 229));
}

// Every combination of five section widths and the two layouts is checked, with a trace naming the
// case that fails.
TEST_F (AdjustmentSection, NothingOverlapsAtAnyWidthTheViewTabAllows)
{
    auto& view = openEditor();
    auto& section = view.getAdjustment().getComponent();

    // The View tab offers 20 to 160; in the narrow layout the fader keeps
    // room up to 120 at the default height.
    for (const int width : { 20, 45, 89, 120, 160 })
        for (const bool narrow : { false, true })
        {
            SCOPED_TRACE (juce::String (width) + (narrow ? " narrow" : " wide"));
            view.getMirrorOfKey ("adjustmentSectionWidth") = -width;
            // A narrow window is the section plus 200 px, so the buttons move into the section; a
            // wide one is 862 px plus the section. For example, width 89 gives a 289 px narrow
            // window or a 951 px wide one.
            editor->setSize (narrow ? width + 200 : 862 + width, 415);
            Snapshot::deliverMessages();
            EXPECT_EQ (view.areButtonsInAdjustmentSection(), narrow);

            juce::Component* widgets[] = { &section.getAdjustToButton(), &section.getTargetField(),
                                           &section.getPowerButton(), &section.getFader(), &section.getUndoButton(),
                                           &section.getSyncBox() };

            for (auto* a : widgets)
            {
                EXPECT_TRUE (section.getLocalBounds().contains (a->getBounds())) << a->getName();
                // Only the narrow layout at 160 meets this exemption, since the fader's room ends
                // at 120 there and its bounds may be empty.
                if (! (narrow && width > 120 && a == &section.getFader()))
                {
                    EXPECT_FALSE (a->getBounds().isEmpty()) << a->getName();
                }

                // Each ordered pair is checked, so an overlap is reported from both widgets' side;
                // a widget is skipped against itself because any non-empty rectangle intersects
                // itself.
                for (auto* b : widgets)
                {
                    if (a != b)
                    {
                        EXPECT_FALSE (a->getBounds().intersects (b->getBounds())) << a->getName() << " " << b->getName();
                    }
                }
            }

            // Reset and pause lie above "adjust to" in the narrow layout.
            if (narrow)
            {
                // The button's local bounds are shifted by the section's position before they are
                // compared with the pause button's bounds.
                const auto adjustTo = section.getAdjustToButton().getBounds() + section.getPosition();
                EXPECT_LE (boundsOf ("pause").getBottom(), adjustTo.getY());
            }
        }
}

// The centre and the top edge's middle hit, but points near three corners miss, so clicks are
// taken within a round area, not the whole 60 × 60 square.
TEST_F (AdjustmentSection, PowerButtonTakesClicksOnlyInsideItsCircle)
{
    PowerButton button;
    button.setSize (60, 60);
    EXPECT_TRUE (button.hitTest (30, 30));
    EXPECT_TRUE (button.hitTest (30, 1));
    EXPECT_FALSE (button.hitTest (1, 1));
    EXPECT_FALSE (button.hitTest (58, 58));
    EXPECT_FALSE (button.hitTest (3, 56));
}

// Each case sets a processor state, opens the editor, renders the section, saves the image under
// the case name and checks pixels and widget states in it.
TEST_F (AdjustmentSection, SnapshotsOfItsStates)
{
    struct Case
    {
        const char* name;
        std::function<void()> setUp;
        std::function<void (const juce::Image&, AdjustmentComponent&)> check;
    };

    // Pixels of the power icon's colour.
    const auto powerPixels = [] (const juce::Image& image, AdjustmentComponent& s, auto predicate)
    {
        return countPixels (image, s.getPowerButton().getBounds(), predicate);
    };
    // Pixel test for the blue of the power icon while the section is on and in no group.
    const auto blue = [] (juce::Colour c) { return c.getBlue() > 150 && c.getRed() < 60; };

    const Case cases[] = {
        { "adjustment_default", [] {},
          [&] (const juce::Image& image, AdjustmentComponent& s)
          {
              EXPECT_GT (powerPixels (image, s, blue), 30);
              EXPECT_FALSE (s.getUndoButton().isEnabled());
          } },
        { "adjustment_power_off", [this] { *processor->enableAdjustmentParameter = false; },
          [&] (const juce::Image& image, AdjustmentComponent& s)
          {
              EXPECT_EQ (powerPixels (image, s, blue), 0);
              // With the power off, the icon shows no blue but near-black pixels instead.
              EXPECT_GT (powerPixels (image, s, [] (juce::Colour c) { return c.getBrightness() < 0.05f; }), 30);
              EXPECT_FALSE (s.getFader().isEnabled());
          } },
        { "adjustment_sync_gold", [this] { processor->syncGroupParameter->operator= (3); },
          [&] (const juce::Image& image, AdjustmentComponent& s)
          {
              // Sync group 3 turns both the power icon and the "adjust to" text gold.
              EXPECT_GT (powerPixels (image, s, isGold), 30);
              EXPECT_GT (countPixels (image, s.getAdjustToButton().getBounds(), isGold), 10);
              EXPECT_EQ (s.getSyncBox().getText(), "Group 3");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The fixture is set up again for each case and torn down after it, so no case sees the
        // processor or editor of the one before.
        SetUp();
        c.setUp();
        auto& view = openEditor();
        auto& section = view.getAdjustment().getComponent();
        const auto image = Snapshot::render (section);
        Snapshot::save (image, c.name);
        c.check (image, section);
        TearDown();
    }
}

TEST_F (AdjustmentSection, SnapshotsOfTheWindowAroundIt)
{
    struct Case
    {
        const char* name;
        int width;
        double scale;
    };

    const Case cases[] = {
        { "adjustment_narrow_buttons_inside", 300, 100.0 },
        { "adjustment_interface_50", 862, 50.0 },
        { "adjustment_interface_200", 862, 200.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        // The stored width and interface size are set before the editor opens, so it opens with
        // them.
        processor->editorWidth = c.width;
        processor->interfaceSizeInPercent = c.scale;
        openEditor();
        const auto image = Snapshot::render (*editor);
        Snapshot::save (image, c.name);
        // The rendered width is the stored width scaled by the interface size and truncated, e.g.
        // 862 at 50 % gives 431 and 300 at 100 % gives 300.
        EXPECT_EQ (image.getWidth(), (int) (c.width * c.scale / 100.0));
        TearDown();
    }
}
