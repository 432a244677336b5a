// The plug-in window: its size at every interface size, within the largest
// window, and what it stores and tells the host.

#include "MainViewFixture.h"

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

    // A host or the corner asking for more.
    editor->setSize (30000, 900);
    EXPECT_EQ (editor->getWidth(), limit);
    EXPECT_EQ (editor->getHeight(), 900);
    EXPECT_EQ (processor->editorWidth, (limit + 2) / 3);
    EXPECT_EQ (processor->editorHeight, 300);

    // A state read while the window is open, at a larger interface size.
    processor->editorWidth = 8192;
    processor->interfaceSizeInPercent = 400.0;
    editor->followProcessor();
    EXPECT_EQ (editor->getWidth(), limit);
    EXPECT_EQ (editor->getHeight(), 1200);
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

        // The user's resize is stored at 100 % and reported.
        const int width = (int) std::floor (600 * factor);
        const int height = (int) std::floor (300 * factor);
        editor->setSize (width, height);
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
