/*
 * Tests the Colours settings tab, which has one colour rectangle per colour key of the state, each
 * bound to that key. Clicking a rectangle opens a picker in a call-out box, and the picked colour
 * must reach the processor, the host state and the main view. The fixture can dock the tab in a
 * viewport inside the main container, scroll a rectangle into view, find the open box and close it
 * the way an outside click would. Further tests cover copying a colour by drag and drop, a picker
 * that outlives its tab, where the box sits at several interface sizes, snapshots and help text.
 */
#include "SettingsTabFixture.h"

#include "gui/settings/SettingsColoursTab.h"
#include "processor/state/StateXml.h"

namespace
{
    using ColoursTab = Settings::ColoursTab;
    using ColourRectangle = Settings::ColoursTab::ColourRectangle;

    // Counts the repaints a component asks for, without painting it.
    struct RepaintCounter : juce::CachedComponentImage
    {
        // Every invalidation, whole or partial, adds one to count. Painting and releasing
        // resources do nothing, so installing this only observes the repaint requests.
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++count; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
        void releaseResources() override {}
        int count = 0;
    };

    // Counts only the visible sliders among the component's direct children. The picker tests read
    // three as a picker without an alpha slider and four as one with it.
    int numberOfSliders (juce::Component& component)
    {
        int sliders = 0;

        for (int i = 0; i < component.getNumChildComponents(); ++i)
            if (auto* slider = dynamic_cast<juce::Slider*> (component.getChildComponent (i)))
                sliders += slider->isVisible() ? 1 : 0;

        return sliders;
    }
}

class ColoursTabTest : public SettingsTab
{
protected:
    // The tab and the viewport are released before the base fixture tears down, because the tab
    // was built on the container the base fixture provides.
    void TearDown() override
    {
        tab.reset();
        viewport.reset();
        SettingsTab::TearDown();
    }

    // Docked, the tab scrolls in a viewport inside the main container, like
    // the settings panel.
    ColoursTab& showDocked (juce::Point<int> position = { 400, 20 })
    {
        editor->setVisible (true);
        auto created = std::make_unique<ColoursTab> (container(), &container());
        auto& result = *created;
        viewport = std::make_unique<juce::Viewport>();
        // Passing false means the viewport does not own the tab. The unique pointer in tab,
        // assigned below, holds it instead.
        viewport->setViewedComponent (&result, false);
        // The viewport is the tab's width plus one scrollbar, so it scrolls only vertically, and
        // it is 360 pixels tall.
        viewport->setBounds (position.x, position.y, result.getWidth() + viewport->getScrollBarThickness(), 360);
        container().addAndMakeVisible (*viewport);
        tab = std::move (created);
        // Anything posted while the tab was built and shown is handled before the tab is returned.
        Snapshot::deliverMessages();
        return result;
    }

    ColourRectangle& reveal (ColourRectangle& rectangle)
    {
        // Scrolls so that the rectangle sits about 150 pixels below the top of the view, clamped
        // at 0. For example, a rectangle at y 100 leaves the view at the top. An undocked tab has
        // no viewport and is returned unchanged.
        if (viewport != nullptr)
            viewport->setViewPosition (0, juce::jmax (0, rectangle.getY() - 150));

        return rectangle;
    }

    juce::CallOutBox* openBox()
    {
        // Returns the first visible call-out box among the container's direct children, or nullptr
        // if no box is open.
        for (int i = 0; i < container().getNumChildComponents(); ++i)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (container().getChildComponent (i)); box != nullptr && box->isVisible())
                return box;

        return nullptr;
    }

    // A click elsewhere than on the box closes it.
    void clickOutsideTheBox()
    {
        // With no box open, this only delivers pending messages.
        if (auto* box = openBox())
            box->inputAttemptWhenModal();

        Snapshot::deliverMessages();
    }

    // The tests take the pixel at (1, 1) of the rendered main view as its background colour.
    juce::Colour mainViewBackgroundPixel() { return renderMainView().getPixelAt (1, 1); }

    std::unique_ptr<juce::Viewport> viewport;
};

TEST_F (ColoursTabTest, EveryColourKeyHasARowBoundToItsState)
{
    auto& coloursTab = showTab<ColoursTab> (container(), nullptr);
    const auto keys = StateXml::getColourKeys();
    // Both counts are asserted first, so the loop below must find a rectangle for every key and no
    // key is skipped.
    ASSERT_EQ (coloursTab.getNumberOfRectangles(), 31);
    ASSERT_EQ ((int) keys.size(), 31);

    for (const auto& key : keys)
    {
        SCOPED_TRACE (key.name);
        // Each key reaches a string member of the processor through a pointer to member. The
        // rectangle's colour text must equal that member.
        EXPECT_EQ (coloursTab.getRectangle (key.name).getColour().toString(), (*processor).*key.member);
    }

    // Fixed layout positions of the background row, one label's text and the lock button.
    EXPECT_EQ (coloursTab.getRectangle ("backgroundColour").getBottom(), 1023);
    EXPECT_EQ (coloursTab.getLabel ("mousePositionInfoColour").getText(), "Mouse position info, line and border");
    EXPECT_EQ (coloursTab.getLock().getBounds(), juce::Rectangle<int> (327, 999, 24, 24));
}

TEST_F (ColoursTabTest, PickingAColourChangesTheStateAndTheMainViewAtOnce)
{
    auto& coloursTab = showDocked();
    auto& background = reveal (coloursTab.getRectangle ("backgroundColour"));
    click (background);

    auto* picker = background.getPicker();
    ASSERT_NE (picker, nullptr);
    ASSERT_NE (openBox(), nullptr);
    EXPECT_EQ (numberOfSliders (*picker), 3) << "the background has no alpha";

    picker->setCurrentColour (juce::Colour (0xff123456));
    Snapshot::deliverMessages();
    // The delivered messages and the tick carry the picked colour on before the processor, the
    // host state and the main view are checked.
    tick();

    EXPECT_EQ (processor->backgroundColour, "ff123456");
    EXPECT_EQ (hostStateOf ("backgroundColour"), "ff123456");
    EXPECT_EQ (mainViewBackgroundPixel(), juce::Colour (0xff123456));

    // A colour with alpha: its picker has the alpha slider, and the text
    // keeps the alpha.
    clickOutsideTheBox();
    auto& range = coloursTab.getRectangle ("loudnessRangeColour");
    click (reveal (range));
    ASSERT_NE (range.getPicker(), nullptr);
    EXPECT_EQ (numberOfSliders (*range.getPicker()), 4);
    // The text of this colour must keep its 4c alpha byte, unlike the background, which has no
    // alpha slider.
    range.getPicker()->setCurrentColour (juce::Colour (0x4c0000b6));
    tick();
    EXPECT_EQ (processor->loudnessRangeColour, "4c0000b6");
}

TEST_F (ColoursTabTest, ASecondClickOnlyClosesThePickerAndAnotherRectangleOpensItsOwn)
{
    auto& coloursTab = showDocked();
    auto& lines = coloursTab.getRectangle ("linesColour");
    auto& captions = coloursTab.getRectangle ("captionsColour");

    // The framework's box ignores presses in its first 200 ms (a touch
    // screen's late events), and then takes the press that closes it.
    const auto oldEnough = [] { juce::Thread::sleep (250); };

    // Three rounds check that opening and closing keep alternating, not just on the first click.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        clickThroughTheWindow (reveal (lines));
        ASSERT_NE (lines.getPicker(), nullptr) << "a click opens";
        oldEnough();
        clickThroughTheWindow (lines);
        EXPECT_EQ (lines.getPicker(), nullptr) << "the next click closes";
        EXPECT_EQ (openBox(), nullptr);
    }

    // With one open, a click on another rectangle opens that one's instead.
    clickThroughTheWindow (lines);
    ASSERT_NE (lines.getPicker(), nullptr);
    oldEnough();
    clickThroughTheWindow (reveal (captions));
    EXPECT_NE (captions.getPicker(), nullptr);
    EXPECT_EQ (lines.getPicker(), nullptr);
    clickOutsideTheBox();
}

TEST_F (ColoursTabTest, DroppingOneColourOntoAnotherCopiesIt)
{
    // The source colour is given partial alpha so that the cases can tell an opaque copy from a
    // faithful one.
    processor->loudnessRangeColour = "4c0000b6";
    tick();
    auto& coloursTab = showTab<ColoursTab> (container(), nullptr);
    auto& range = coloursTab.getRectangle ("loudnessRangeColour");

    const struct
    {
        const char* target;
        const char* expected;
    } cases[] = {
        { "linesColour", "4c0000b6" },
        { "backgroundColour", "ff0000b6" }, // made opaque
        { "loudnessRangeColour", "4c0000b6" }, // onto itself: nothing
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        auto& target = coloursTab.getRectangle (c.target);
        // The drag description names the source rectangle and a point inside it.
        const ColourRectangle::SourceDetails details { "a colour", &range, { 15, 15 } };
        target.itemDragEnter (details);
        // Entering a target highlights every target except the source itself.
        EXPECT_EQ (target.isDropHighlighted(), &target != &range);

        auto* repaints = new RepaintCounter(); // owned by the rectangle
        // The counter is installed only around the drop, so the count holds only the repaints that
        // the drop requests.
        target.setCachedComponentImage (repaints);
        repaints->count = 0;
        target.itemDropped (details);
        const int repaintCount = repaints->count;
        target.setCachedComponentImage (nullptr);
        tick();

        EXPECT_EQ (container().getMirrorOfKey (c.target).toString(), c.expected);
        EXPECT_EQ (hostStateOf (c.target), c.expected);
        EXPECT_FALSE (target.isDropHighlighted());
        EXPECT_GT (repaintCount, 0) << "the new colour and the cleared frame must be drawn";
    }

    // After the background case, the main view must show the opaque copy.
    EXPECT_EQ (mainViewBackgroundPixel(), juce::Colour (0xff0000b6));
}

TEST_F (ColoursTabTest, APickerOutlivingItsRectangleNoLongerWritesIntoIt)
{
    auto& coloursTab = showDocked();
    auto& lines = coloursTab.getRectangle ("linesColour");
    click (reveal (lines));
    // The safe pointer becomes null if the picker is deleted along with the tab, so the write
    // below runs only if the picker survived.
    juce::Component::SafePointer<juce::ColourSelector> picker (lines.getPicker());
    ASSERT_NE (picker, nullptr);
    const auto before = processor->linesColour;

    // The editor or the floating window closes while the picker is open.
    tab.reset();
    Snapshot::deliverMessages();

    if (picker != nullptr)
    {
        picker->setCurrentColour (juce::Colours::red);
        Snapshot::deliverMessages();
    }

    tick();
    EXPECT_EQ (processor->linesColour, before);
    EXPECT_EQ (openBox(), nullptr) << "the picker closes with its rectangle";
}

TEST_F (ColoursTabTest, TheDockedPickerPointsAtItsRectangleAtEveryInterfaceSize)
{
    // Each size rebuilds the editor, docks a fresh tab and removes it at the end of the round, so
    // each round starts from nothing.
    for (const double size : { 50.0, 100.0, 200.0 })
    {
        SCOPED_TRACE (size);
        processor->interfaceSizeInPercent = size;
        tick();
        editor->followProcessor();

        auto& coloursTab = showDocked ({ 300, 20 });
        auto& rectangle = reveal (coloursTab.getRectangle ("truePeakColour"));
        click (rectangle);
        auto* box = openBox();
        ASSERT_NE (box, nullptr);

        // The box lies beside the rectangle, its arrow touching it.
        const auto area = container().getLocalArea (&rectangle, rectangle.getLocalBounds());
        // Expanded by 25 the box reaches the rectangle, and reduced by 25 it does not. The box
        // lies close beside the rectangle without covering its middle.
        EXPECT_TRUE (box->getBounds().expanded (25).intersects (area)) << box->getBounds().toString() << " / " << area.toString();
        EXPECT_FALSE (box->getBounds().reduced (25).intersects (area));

        clickOutsideTheBox();
        tab.reset();
        viewport.reset();
        Snapshot::deliverMessages();
    }
}

TEST_F (ColoursTabTest, Snapshots)
{
    showTab<ColoursTab> (container(), nullptr);
    const struct
    {
        float scale;
        const char* name;
    } sizes[] = { { 1.0f, "ColoursTab_100" }, { 2.0f, "ColoursTab_200" } };

    for (const auto& size : sizes)
        Snapshot::save (renderTab (size.scale), size.name);

    // The picker as it shows, docked.
    tab.reset();
    auto& coloursTab = showDocked();
    click (reveal (coloursTab.getRectangle ("loudnessRangeColour")));
    Snapshot::save (renderMainView(), "ColoursTab_picker");
    clickOutsideTheBox();

    // And in the whole window at 200 %.
    tab.reset();
    viewport.reset();
    processor->interfaceSizeInPercent = 200.0;
    tick();
    editor->followProcessor();
    click (reveal (showDocked().getRectangle ("truePeakOverColour")));
    // The whole editor is rendered here at 200 %, not just the main view.
    Snapshot::save (Snapshot::render (*editor), "ColoursTab_picker_200");
    clickOutsideTheBox();
}

TEST_F (ColoursTabTest, HelpModeExplainsTheControls)
{
    auto& t = showTab<ColoursTab> (container(), nullptr);
    const struct
    {
        juce::Component& control;
        const char* beginning;
    } cases[] = {
        { t.getLock(), "Preset load protection.\n\nIf engaged, the colours won't be changed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.beginning);
        EXPECT_TRUE (helpTextOf (c.control).startsWith (c.beginning));
    }
}
