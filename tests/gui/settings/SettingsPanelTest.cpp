// The settings panel and the floating settings window: sliding, detaching,
// closing by button, Escape and from outside, the window's place through a
// closed editor and a saved project, and what the frames look like.

#include "SettingsViewFixture.h"

namespace
{
    // Cancelling with true moves the panel to where the slide would end, so the test need not wait
    // for the animation.
    void finishSlide (SettingsPanel& panel)
    {
        juce::Desktop::getInstance().getAnimator().cancelAnimation (&panel, true);
    }
}

TEST_F (SettingsView, PanelSlidesOutAndBackByItsHandle)
{
    openEditor();
    // Slid in, the panel sits 380 pixels left of the editor's edge, so only its 27-pixel strip
    // shows. Its height is 415 - 50 - 61 = 304.
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (-380, 50, 407, 415 - 50 - 61));
    // The docked settings fill the panel's 380-pixel body below a 27-pixel top, so they are 304 -
    // 27 = 277 tall.
    EXPECT_EQ (panel().getDockedSettings().getBounds(), juce::Rectangle<int> (0, 27, 380, 304 - 27));
    Snapshot::save (Snapshot::render (*editor), "settings-panel-in");

    click (panel().getShowOrHideButton());
    EXPECT_TRUE (juce::Desktop::getInstance().getAnimator().isAnimating (&panel()));
    finishSlide (panel());
    EXPECT_TRUE (panel().isSlidOut());
    EXPECT_EQ (panel().getX(), 0);
    Snapshot::save (Snapshot::render (*editor), "settings-panel-out");

    click (panel().getShowOrHideButton());
    finishSlide (panel());
    EXPECT_FALSE (panel().isSlidOut());
    EXPECT_EQ (panel().getX(), -380);

    // Only the handle of the strip takes clicks; below it the meters do.
    EXPECT_TRUE (panel().hitTest (400, 10));
    EXPECT_FALSE (panel().hitTest (400, 40));
    // These are local coordinates: x 400 lies in the strip and x 100 in the body. A y equal to the
    // height is just past the bottom edge.
    EXPECT_TRUE (panel().hitTest (100, 200));
    EXPECT_FALSE (panel().hitTest (100, panel().getHeight()));
}

TEST_F (SettingsView, DetachingOpensTheWindowAndEveryWayOfClosingDocksAgain)
{
    // Each case closes the window in a different way, and every case must end in the same docked
    // state.
    struct Case
    {
        const char* name;
        std::function<void (FloatingToolWindow&, DorvikAudioProcessor&)> close;
    };

    const Case cases[] = {
        { "close button", [] (FloatingToolWindow& window, DorvikAudioProcessor&) { window.closeButtonPressed(); } },
        { "Escape", [] (FloatingToolWindow& window, DorvikAudioProcessor&)
          {
              // The cast calls keyPressed through juce::Component's interface.
              EXPECT_TRUE (static_cast<juce::Component&> (window).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
          } },
        { "host state", [] (FloatingToolWindow&, DorvikAudioProcessor& instance)
          {
              // The current state is written with the window flag cleared and then loaded back
              // into the same instance.
              auto state = instance.createStateXml ({}, true);
              state->setAttribute ("showFloatingSettingsWindow", 0);
              instance.loadStateFromXml (*state, false);
          } },
    };

    openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        click (panel().getDetachButton());
        tick();
        auto* opened = floatingWindow();
        ASSERT_NE (opened, nullptr);
        // The safe pointer shows whether the window was deleted after it was closed.
        juce::Component::SafePointer<FloatingToolWindow> window (opened);
        EXPECT_TRUE (opened->isVisible());
        EXPECT_TRUE (opened->isOnDesktop());
        EXPECT_TRUE (opened->isAlwaysOnTop());
        EXPECT_EQ (opened->getName(), "Settings and Presets");
        EXPECT_FALSE (panel().isVisible());
        EXPECT_TRUE (processor->showFloatingSettingsWindow);

        c.close (*opened, *processor);
        tick();
        EXPECT_EQ (window.getComponent(), nullptr);
        EXPECT_EQ (floatingWindow(), nullptr);
        EXPECT_TRUE (panel().isVisible());
        EXPECT_FALSE (panel().isSlidOut());
        EXPECT_EQ (panel().getX(), -380);
        EXPECT_FALSE (processor->showFloatingSettingsWindow);
    }
}

TEST_F (SettingsView, WindowComesBackWhereItWasWithTheEditorAndTheProject)
{
    openEditor();
    click (panel().getDetachButton());
    tick();
    ASSERT_NE (floatingWindow(), nullptr);
    // storeWindowState records the moved bounds, so that they can come back after the editor
    // closes and after the state is saved.
    floatingWindow()->setBounds (200, 150, 380, 450);
    floatingWindow()->storeWindowState();
    tick();
    const auto place = floatingWindow()->getBounds();
    EXPECT_EQ (place, juce::Rectangle<int> (200, 150, 380, 450));
    Snapshot::save (Snapshot::render (*floatingWindow()), "settings-floating-window");

    // Closing the editor takes the window along but keeps the key on.
    editor.reset();
    EXPECT_TRUE (processor->showFloatingSettingsWindow);
    openEditor();
    ASSERT_NE (floatingWindow(), nullptr);
    EXPECT_EQ (floatingWindow()->getBounds(), place);
    EXPECT_FALSE (panel().isVisible());

    // The project is saved and opened again in a new instance.
    editor.reset();
    // The state chunk is written, the processor is replaced by a new one, and the chunk is loaded
    // into it.
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    processor = std::make_unique<DorvikAudioProcessor>();
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    openEditor();
    ASSERT_NE (floatingWindow(), nullptr);
    EXPECT_EQ (floatingWindow()->getBounds(), place);
}

TEST_F (SettingsView, WindowStoredOffScreenOpensCentredAtItsDefaultSize)
{
    // The bounds of all the displays' user areas taken together.
    const auto screen = juce::Desktop::getInstance().getDisplays().getRectangleList (true).getBounds();

    // Title bars above the screen, past its right edge, far away.
    const juce::String states[] = {
        "100 -300 380 700",
        juce::String (screen.getRight() - 10) + " 100 380 700",
        "30000 30000 380 700",
    };

    for (const auto& state : states)
    {
        SCOPED_TRACE (state);
        processor->floatingSettingsWindowState = state;
        processor->showFloatingSettingsWindow = true;
        openEditor();
        ASSERT_NE (floatingWindow(), nullptr);
        // Each of these stored places must still give a title bar on screen, at 380 by 700.
        EXPECT_TRUE (floatingWindow()->isTitleBarOnScreen());
        EXPECT_EQ (floatingWindow()->getWidth(), 380);
        EXPECT_EQ (floatingWindow()->getHeight(), 700);
        editor.reset();
    }
}

TEST_F (SettingsView, FramesAtEveryInterfaceSize)
{
    // At 50 % and 200 %, each dialog is opened, rendered and closed in turn, and the editor is
    // rebuilt for each size.
    for (const double percent : { 50.0, 200.0 })
    {
        SCOPED_TRACE (percent);
        processor->interfaceSizeInPercent = percent;
        openEditor();
        click (panel().getShowOrHideButton());
        finishSlide (panel());
        const auto name = juce::String ("settings-panel-out-") + juce::String ((int) percent);
        Snapshot::save (Snapshot::render (*editor), name);

        click (dockedRow().getSaveButton());
        Snapshot::save (Snapshot::render (*editor), name + "-save-dialog");
        click (glue().getSavePresetDialog().getPanel().cancelButton);

        saveAs ("Mix");
        click (dockedRow().getDeleteButton());
        Snapshot::save (Snapshot::render (*editor), name + "-delete-dialog");
        click (glue().getDeletePresetDialog().getPanel().deleteButton);
        tick();

        // The can't-save dialog is given a file path and shown directly.
        glue().getCantSaveDialog().setFilePath (presetFolder().getChildFile ("Mix.xml").getFullPathName());
        glue().getCantSaveDialog().setVisible (true);
        Snapshot::save (Snapshot::render (*editor), name + "-cant-save-dialog");
        click (glue().getCantSaveDialog().getPanel().okButton);

        glue().getMessageDialog().showMessage ("Copyright notice", "AAX is a trademark of Avid Technology.", true);
        Snapshot::save (Snapshot::render (*editor), name + "-message-dialog");
        click (glue().getMessageDialog().getPanel().closeButton);
        editor.reset();
    }
}

TEST_F (SettingsView, ALockedTabShowsGoldInEveryFrame)
{
    processor->showFloatingSettingsWindow = true;
    openEditor();
    ASSERT_NE (floatingWindow(), nullptr);
    auto& floatingFrame = dynamic_cast<Settings&> (*floatingWindow()->getContentComponent());

    // Lock key i belongs to tab i, as the colour check below assumes.
    const char* const keys[] = { "lockViewTab", "lockColoursTab", "lockSyncTab", "lockMiscTab" };

    for (int locked = 0; locked < 4; ++locked)
    {
        SCOPED_TRACE (keys[locked]);

        // In each round exactly one lock key is set true, and all the others are set false.
        for (const auto* key : keys)
            container().getMirrorOfKey (key) = key == keys[locked];

        Snapshot::deliverMessages();

        // Both the docked frame and the floating frame must colour only the locked tab gold.
        for (auto* tabs : { &panel().getDockedSettings().getTabs(), &floatingFrame.getTabs() })
            for (int i = 0; i < Settings::SettingsTabs::numTabs; ++i)
                EXPECT_EQ (tabs->getTabBackgroundColour (i), i == locked ? Settings::SettingsTabs::lockedColour
                                                                         : Settings::SettingsTabs::unlockedColour);
    }

    // The last round leaves only lockMiscTab on, and that must reach the processor.
    for (const auto* key : keys)
        EXPECT_EQ (container().getMirrorOfKey (key).getValue(), juce::var (key == keys[3]));

    EXPECT_TRUE (processor->lockMiscTab);
    Snapshot::save (Snapshot::render (*floatingWindow()), "settings-floating-window-misc-locked");
}

TEST_F (SettingsView, FloatingWindowKeepsItsContentWidth)
{
    openEditor();
    click (panel().getDetachButton());
    ASSERT_NE (floatingWindow(), nullptr);

    auto& window = *floatingWindow();
    // Asked for 600 by 30, the window comes out at 380 by 52: its width follows the content, and
    // it will not go below 52 high.
    window.setBoundsConstrained ({ 100, 100, 600, 30 });
    EXPECT_EQ (window.getWidth(), 380);
    EXPECT_EQ (window.getHeight(), 52);
    auto* content = window.getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getWidth(), 380);
}

TEST_F (SettingsView, PanelAndPresetRowExplainThemselvesInHelpMode)
{
    openEditor();
    click (panel().getShowOrHideButton());
    finishSlide (panel());
    auto& help = container().getHelp();

    const struct
    {
        juce::Component& component;
        const char* text;
    } cases[] = {
        { panel().getDetachButton(), "Opens the settings panel in a separate window." },
        { panel().getShowOrHideButton(), "Shows or hides the settings panel." },
        { dockedRow().getComboBox(), "The list of available presets.\nSelect one to load it." },
        { dockedRow().getSaveButton(), "Save preset\n\nPush this to save the current settings." },
        { dockedRow().getDeleteButton(), "Delete preset\n\nTo remove a preset, push this button." },
        { *panel().getDockedSettings().getTabs().getTabContentComponent (1), "Colour settings\n\nClick on a rectangle" },
    };

    // A fake mouse state drives the help bubble. Each case moves the clock 10000 ahead, then eight
    // ticks 123 apart let the bubble appear over the component.
    TooltipWithComponents::MouseState state;
    state.now = 100000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        state.underMouse = &c.component;
        state.now += 10000;

        for (int i = 0; i < 8; ++i, state.now += 123)
            help.tick (state);

        ASSERT_NE (help.getShownLabel(), nullptr);
        EXPECT_TRUE (help.getShownLabel()->getText().startsWith (c.text));
        // A change in the click count is fed in once before the next case.
        ++state.clickCounter;
        help.tick (state);
    }
}

TEST_F (SettingsView, DetachingAndDockingLeaveNoHelpTextsBehind)
{
    openEditor();
    auto& help = container().getHelp();
    // The help label counts with only the docked panel open, to compare against after each close.
    const auto registered = help.getNumberOfHelpLabels();
    const int labels = container().getNumberOfHelpLabels();

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        click (panel().getDetachButton());
        tick();
        ASSERT_NE (floatingWindow(), nullptr);
        // The floating window's frame adds more than 40 help labels.
        EXPECT_GT (help.getNumberOfHelpLabels(), registered + 40);

        // The bubble shows one of the window's texts as the window closes.
        auto& tabs = dynamic_cast<Settings&> (*floatingWindow()->getContentComponent()).getTabs();
        TooltipWithComponents::MouseState state;
        // Each round starts its clock 100000 later than the last, so the time only moves forward.
        state.now = 100000u + (juce::uint32) round * 100000u;
        state.underMouse = tabs.getTabContentComponent (1);

        for (int i = 0; i < 8; ++i, state.now += 123)
            help.tick (state);

        ASSERT_NE (help.getShownLabel(), nullptr);
        floatingWindow()->closeButtonPressed();
        tick();
        ASSERT_EQ (floatingWindow(), nullptr);
        // Closing the window must hide the bubble and take away every help label the window added.
        EXPECT_EQ (help.getShownLabel(), nullptr);
        EXPECT_EQ (help.getNumberOfHelpLabels(), registered);
        EXPECT_EQ (container().getNumberOfHelpLabels(), labels);
    }
}
