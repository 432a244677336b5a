// Help mode: when the speech bubble opens, what it says and when it closes.

#include "../main/MainViewFixture.h"

TEST_F (MainView, HelpOpensAfterTheMouseRestsAndClosesOnAClick)
{
    auto& view = openEditor();
    auto& help = view.getHelp();
    auto& rangeBar = view.getChild ("rangeBar");

    TooltipWithComponents::MouseState state;
    state.underMouse = &rangeBar;
    state.position = { 640.0f, 100.0f };
    state.now = 100000;

    // Resting: nothing within 0.7 s, then the range bar's text.
    for (int i = 0; i < 6; ++i, state.now += 123)
    {
        help.tick (state);
        EXPECT_EQ (help.getShownLabel(), nullptr) << i;
        state.position += juce::Point<float> (2.0f, 0.0f); // small moves do not restart the delay
    }

    help.tick (state);
    ASSERT_NE (help.getShownLabel(), nullptr);
    EXPECT_TRUE (help.getShownLabel()->getText().startsWith ("Loudness range\n\nA big loudness range"));
    Snapshot::save (Snapshot::render (view), "help-range-bar");

    // A click closes it.
    state.now += 123;
    state.clickCounter = 1;
    help.tick (state);
    EXPECT_EQ (help.getShownLabel(), nullptr);

    // Another documented component within 0.5 s: at once.
    state.now += 123;
    state.underMouse = &view.getNumeric ("I");
    help.tick (state);
    ASSERT_NE (help.getShownLabel(), nullptr);
    EXPECT_TRUE (help.getShownLabel()->getText().endsWith ("Click to reset the measurement."));

    // The number's caption (a child) shows the number's text.
    state.now += 123;
    state.underMouse = &view.getNumeric ("I").getCaption();
    help.tick (state);
    EXPECT_TRUE (help.getShownLabel()->getText().startsWith ("Integrated loudness"));

    // Turning help off closes it at once.
    view.getMirrorOfKey ("showTooltip") = false;
    Snapshot::deliverMessages();
    state.now += 123;
    help.tick (state);
    EXPECT_EQ (help.getShownLabel(), nullptr);
    EXPECT_FALSE (processor->showTooltip);
}

TEST_F (MainView, NoHelpBoxWhileTheHelpButtonIsHidden)
{
    auto& view = openEditor();
    auto& help = view.getHelp();

    TooltipWithComponents::MouseState state;
    state.underMouse = &view.getChild ("rangeBar");
    state.position = { 640.0f, 100.0f };
    state.now = 100000;

    for (int i = 0; i < 7; ++i, state.now += 123)
        help.tick (state);

    ASSERT_NE (help.getShownLabel(), nullptr);

    // The narrow layout hides the button the box points at: the box closes.
    editor->setSize (300, 415);
    ASSERT_FALSE (help.isVisible());
    help.tick (state);
    EXPECT_EQ (help.getShownLabel(), nullptr);

    // Moving on within half a second opens nothing, and neither does resting.
    state.underMouse = &view.getChild ("integratedBar");

    for (int i = 0; i < 10; ++i)
    {
        state.now += 123;
        help.tick (state);
        EXPECT_EQ (help.getShownLabel(), nullptr) << i;
    }

    // Wide again: resting opens the box.
    editor->setSize (862, 415);

    for (int i = 0; i < 7; ++i, state.now += 123)
        help.tick (state);

    ASSERT_NE (help.getShownLabel(), nullptr);
    EXPECT_TRUE (help.getShownLabel()->getText().startsWith ("Integrated loudness"));
}
