// The plug-in window: its size at every interface size, within the largest
// window, and what it stores and tells the host.

#include "MainViewFixture.h"
#include "processor/sync/SyncRegistry.h"

TEST_F (MainView, InterfaceSizeScalesTheWindowButNotTheContent)
{
    openEditor();
    processor->interfaceSizeInPercent = 150.0;
    editor->followProcessor();
    EXPECT_EQ (editor->getWidth(), 1293);
    EXPECT_EQ (editor->getHeight(), 622);
    EXPECT_EQ (container().getWidth(), 862);
    EXPECT_EQ (container().getHeight(), 415);
    EXPECT_EQ (processor->editorWidth, 862);
    Snapshot::save (Snapshot::render (*editor), "editor-150-percent");
}

TEST_F (MainView, TheProcessorCreatesThisEditorAsHasEditorPromises)
{
    ASSERT_TRUE (processor->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditorIfNeeded());
    EXPECT_NE (dynamic_cast<DorvikAudioProcessorEditor*> (created.get()), nullptr);
    processor->editorBeingDeleted (created.get());
}

TEST_F (MainView, WindowSizeIsLimitedAtEveryInterfaceSize)
{
    const int limit = DorvikAudioProcessorEditor::maximumWindowSide;
    processor->editorWidth = 8192;
    processor->editorHeight = 8192;
    processor->interfaceSizeInPercent = 300.0;
    auto& view = openEditor();

    EXPECT_EQ (editor->getWidth(), limit);
    EXPECT_EQ (editor->getHeight(), limit);
    EXPECT_EQ (view.getWidth(), (limit + 2) / 3);
    EXPECT_EQ (processor->editorWidth, 8192); // opening the window keeps the state

    // A host asking for more: shown within the limit, not stored.
    editor->setSize (30000, 900);
    EXPECT_EQ (editor->getWidth(), limit);
    EXPECT_EQ (editor->getHeight(), 900);
    EXPECT_EQ (processor->editorWidth, 8192);
    EXPECT_EQ (processor->editorHeight, 8192);

    // The corner asking for more.
    resizeByTheCorner (30000, 960);
    EXPECT_EQ (editor->getWidth(), limit);
    EXPECT_EQ (editor->getHeight(), 960);
    EXPECT_EQ (processor->editorWidth, (limit + 2) / 3);
    EXPECT_EQ (processor->editorHeight, 320);

    // A state read while the window is open, at a larger interface size.
    processor->editorWidth = 8192;
    processor->interfaceSizeInPercent = 400.0;
    editor->followProcessor();
    EXPECT_EQ (editor->getWidth(), limit);
    EXPECT_EQ (editor->getHeight(), 1280);
}

TEST_F (MainView, OpeningTheWindowLeavesTheStoredSizeAlone)
{
    HostNotifications notifications;
    processor->addListener (&notifications);

    for (int percent = 50; percent <= 400; percent += 10)
    {
        SCOPED_TRACE (juce::String (percent) + " %");
        const double factor = percent / 100.0;
        processor->interfaceSizeInPercent = percent;
        processor->editorWidth = 862;
        processor->editorHeight = 415;
        notifications.count = 0;

        auto& view = openEditor();
        editor->followProcessor();
        EXPECT_EQ (processor->editorWidth, 862);
        EXPECT_EQ (processor->editorHeight, 415);
        EXPECT_EQ (view.getWidth(), 862);
        EXPECT_EQ (view.getHeight(), 415);
        EXPECT_EQ (notifications.count, 0);

        if (percent == 50 || percent == 400)
            Snapshot::save (Snapshot::render (*editor), "editor-" + juce::String (percent) + "-percent");

        // A size the host imposes (its window's room) is shown, neither
        // stored nor reported.
        editor->setSize (editor->getWidth() + 37, editor->getHeight() + 23);
        EXPECT_EQ (processor->editorWidth, 862);
        EXPECT_EQ (processor->editorHeight, 415);
        EXPECT_EQ (view.getWidth(), (int) std::ceil (editor->getWidth() / factor));
        EXPECT_EQ (notifications.count, 0);

        // The user's resize is stored at 100 % and reported.
        const int width = (int) std::floor (600 * factor);
        const int height = (int) std::floor (600 * factor); // the corner keeps 250 pixels at least
        resizeByTheCorner (width, height);
        EXPECT_EQ (processor->editorWidth, (int) std::ceil (width / factor));
        EXPECT_EQ (processor->editorHeight, (int) std::ceil (height / factor));
        EXPECT_EQ (view.getWidth(), processor->editorWidth);
        editor->followProcessor();
        EXPECT_EQ (editor->getWidth(), width);
        EXPECT_EQ (editor->getHeight(), height);
        EXPECT_GT (notifications.count, 0);
        editor.reset();
    }

    processor->removeListener (&notifications);
}

TEST_F (MainView, TheWindowFitsItsScreenAndCtrlZeroBringsTheSizeBack)
{
    processor->interfaceSizeInPercent = 400.0;
    processor->editorWidth = 1200;
    processor->editorHeight = 950;
    processor->timerCallback(); // the user's choice, stored
    ASSERT_EQ (FreshUserFolder::readSettingsFile()->getDoubleValue ("interfaceSizeInPercent"), 400.0);
    openEditor();

    struct Case
    {
        juce::Rectangle<int> screen;
        double applied;
    };

    // A full-HD screen, a small laptop's, a screen with room for all of it.
    for (const auto& c : { Case { { 0, 0, 1920, 1080 }, 109.0 }, Case { { 0, 0, 1280, 800 }, 80.0 },
                           Case { { 0, 0, 7680, 4320 }, 400.0 } })
    {
        SCOPED_TRACE (c.screen.toString());
        editor->setScreenArea (c.screen);
        EXPECT_EQ (editor->getAppliedScale(), c.applied);
        EXPECT_LE (editor->getWidth(), c.screen.getWidth() - DorvikAudioProcessorEditor::frameAllowance);
        EXPECT_LE (editor->getHeight(), c.screen.getHeight() - DorvikAudioProcessorEditor::frameAllowance);

        // The user's choice and the stored size stay for a larger screen.
        EXPECT_EQ (processor->interfaceSizeInPercent, 400.0);
        EXPECT_EQ (processor->editorWidth, 1200);
        EXPECT_EQ (container().getWidth(), 1200);
    }

    editor->setScreenArea (juce::Rectangle<int> (0, 0, 1920, 1080));
    Snapshot::save (Snapshot::render (*editor), "editor-400-percent-on-full-hd");

    // Ctrl+0: back to 100 %, for every instance and the next session.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('0', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (processor->interfaceSizeInPercent, 100.0);
    EXPECT_EQ (editor->getAppliedScale(), 100.0);
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 950);
    processor->timerCallback();
    EXPECT_EQ (SyncRegistry::getInstance().interfaceSize, 100.0);
    EXPECT_EQ (FreshUserFolder::readSettingsFile()->getDoubleValue ("interfaceSizeInPercent"), 100.0);
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('1', juce::ModifierKeys::commandModifier, 0)));
}
