#include "SettingsTabFixture.h"

#include "gui/settings/MessageDialog.h"
#include "gui/settings/SettingsAboutTab.h"

using AboutTabTest = SettingsTab;

TEST_F (AboutTabTest, ShowsTheVersionAndAsksForTheNotice)
{
    auto& aboutTab = showTab<Settings::AboutTab> (container());
    EXPECT_TRUE (aboutTab.getVersionLabel().getText().contains ("2.1.0"));
    EXPECT_EQ (aboutTab.getLink().getButtonText(), "by Pellwyn");

    // The button's left edge as laid out, and the request it raises for the
    // main view, which lowers it again.
    auto& button = aboutTab.getNoticeButton();
    EXPECT_EQ (button.getY(), 154);
    // The expected x centres the button in a width of 354 minus 22 and then shifts it right by 25.
    // With a 100-pixel-wide button that gives (332 - 100) / 2 + 25 = 141, using integer division.
    EXPECT_EQ (button.getX(), (354 - 22 - button.getWidth()) / 2 + 25);

    auto& request = container().getMirrorOfKey ("copyrightNoticeRequested");
    juce::Value seen (juce::var (false));
    // The watcher latches any true value of the request, so the test still sees that the request
    // was raised after the main view has set it back to false.
    struct Watcher : juce::Value::Listener
    {
        explicit Watcher (juce::Value& v) : seen (v) {}
        void valueChanged (juce::Value& value) override { if ((bool) value.getValue()) seen = true; }
        juce::Value& seen;
    } watcher (seen);
    request.addListener (&watcher);

    // Host notifications are counted across the click and the tick that follows it. The request
    // must leave that count at zero.
    HostNotifications notifications;
    processor->addListener (&notifications);
    click (button);
    EXPECT_TRUE ((bool) seen.getValue());
    tick();
    processor->removeListener (&notifications);
    EXPECT_EQ (notifications.count, 0) << "a request is no change of the saved state";
    EXPECT_FALSE ((bool) request.getValue());
    request.removeListener (&watcher);

    // The main view shows the notice in its message dialog.
    auto& dialog = container().getSettingsAndDialogs().getMessageDialog();
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getPanel().title.getText(), "Copyright notice");
    EXPECT_TRUE (dialog.getPanel().message.getText().startsWith ("AAX is a trademark of Avid Technology.\nASIO"));
}

TEST_F (AboutTabTest, Snapshots)
{
    showTab<Settings::AboutTab> (container());
    Snapshot::save (renderTab (1.0f), "AboutTab_100");
    Snapshot::save (renderTab (2.0f), "AboutTab_200");
}

TEST_F (AboutTabTest, HelpModeExplainsTheControls)
{
    auto& t = showTab<Settings::AboutTab> (container());
    // Each row pairs a control with the start of its help text, so covering another control needs
    // only another row.
    const struct
    {
        juce::Component& control;
        const char* beginning;
    } cases[] = {
        { t.getNoticeButton(), "Displays the copyright notice." },
    };

    for (const auto& c : cases)
    {
        // The trace tags any failure with the expected text, which tells the failing row apart.
        SCOPED_TRACE (c.beginning);
        EXPECT_TRUE (helpTextOf (c.control).startsWith (c.beginning));
    }
}
