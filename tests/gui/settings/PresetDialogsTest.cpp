// The preset row and the preset dialogs, driven like a user would: choose,
// save, replace, save as startup and delete against a fresh user folder,
// with the keyboard, with odd names, with a folder that cannot be written,
// and with the preset lists changed behind an open dialog.

#include "SettingsViewFixture.h"

#include <unistd.h>

// The docked row starts with the factory section alone: 34 entries, its heading first, and the
// first factory preset selected; a factory preset cannot be deleted, so "-" stays hidden.
TEST_F (SettingsView, PresetListHasItsHeadingsAndFollowsTheSelection)
{
    openEditor();
    auto items = itemsOf (dockedRow());
    ASSERT_EQ (items.size(), 34);
    EXPECT_EQ (items[0], "# Factory Presets");
    EXPECT_EQ (selectedText (dockedRow()), "AES AGOTTVS TD1006 streaming");
    EXPECT_FALSE (dockedRow().getDeleteButton().isVisible());

    // One saved user preset adds two entries, 34 to 36: the "# User Presets" heading and the
    // preset, both above the factory heading.
    saveAs ("Mix");
    items = itemsOf (dockedRow());
    ASSERT_EQ (items.size(), 36);
    EXPECT_EQ (items[0], "# User Presets");
    EXPECT_EQ (items[1], "Mix");
    EXPECT_EQ (items[2], "# Factory Presets");
    EXPECT_EQ (selectedText (dockedRow()), "Mix");
    EXPECT_TRUE (dockedRow().getDeleteButton().isVisible());

    // A factory preset is applied by the processor's next tick; it hides "-".
    choose (dockedRow(), "Big numbers");
    tick();
    // -154 is the width "Big numbers" carries; the preset index check proves the processor
    // switched, not just the combo box.
    EXPECT_EQ (processor->loudnessBarWidth, -154);
    EXPECT_EQ (processor->presets.getPresetName (processor->presets.currentPresetIndex), "Big numbers");
    EXPECT_FALSE (dockedRow().getDeleteButton().isVisible());

    // Choosing a user preset shows "-" again; choosing it twice applies once.
    choose (dockedRow(), "Mix");
    tick();
    EXPECT_TRUE (dockedRow().getDeleteButton().isVisible());
    // -42 is the width Mix was saved with, so applying Mix brings it back.
    EXPECT_EQ (processor->loudnessBarWidth, -42);
    // A hand-made change followed by choosing the already current preset again must survive: a
    // second choice of the same preset is not applied, so -60 stays.
    processor->loudnessBarWidth = -60;
    choose (dockedRow(), "Mix");
    tick();
    EXPECT_EQ (processor->loudnessBarWidth, -60);
}

TEST_F (SettingsView, SaveDialogCreatesNewPresetsFromTheKeyboard)
{
    // Keyboard focus in JUCE needs a showing component, so the editor goes on screen here for the
    // focus check below.
    editorOnScreen = true;
    openEditor();
    tick();
    auto& dialog = glue().getSavePresetDialog();
    auto& form = dialog.getPanel();

    // Opened with a factory preset: its name, selected, and no "Replace".
    click (dockedRow().getSaveButton());
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (form.nameField.getText(), "AES AGOTTVS TD1006 streaming");
    EXPECT_EQ (form.nameField.getHighlightedText(), "AES AGOTTVS TD1006 streaming");
    EXPECT_TRUE (form.nameField.hasKeyboardFocus (true));
    EXPECT_FALSE (form.replaceButton.isEnabled());

    // Return with an empty name does nothing; Escape closes without saving.
    form.nameField.setText ({}, true);
    // The text editor tells its listeners through the message queue, so messages are delivered
    // before the button's state is read.
    Snapshot::deliverMessages();
    EXPECT_FALSE (form.createButton.isEnabled());
    form.nameField.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    Snapshot::deliverMessages();
    // Return on an empty name keeps the dialog open.
    EXPECT_TRUE (dialog.isVisible());
    form.nameField.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    Snapshot::deliverMessages();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_TRUE (presetFiles().isEmpty());

    // Return saves; the same name again gets "copy" files.
    for (const char* expected : { "Mix.xml", "Mix copy.xml", "Mix copy 2.xml" })
    {
        // Each pass reopens the dialog with the same name: the existing Mix.xml forces "Mix
        // copy.xml", then "Mix copy 2.xml", while the preset shown stays "Mix", since only the
        // file name changes.
        openSaveDialogAndType ("Mix");
        form.nameField.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        Snapshot::deliverMessages();
        tick();
        // Placed after the actions, the trace labels only the checks that follow with the file
        // this pass expects.
        SCOPED_TRACE (expected);
        EXPECT_FALSE (dialog.isVisible());
        EXPECT_TRUE (presetFolder().getChildFile (expected).existsAsFile());
        EXPECT_EQ (selectedText (dockedRow()), "Mix");
    }
}

TEST_F (SettingsView, OddNamesGiveSafeFilesAndReadableLines)
{
    openEditor();
    // The ellipsis character that ends a shortened name in the list and the dialogs.
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    // 300 characters, far past what is shown, so the row shows 39 x's and the ellipsis.
    const auto longName = juce::String::repeatedString ("x", 300);

    struct Case
    {
        juce::String typed;
        juce::String kept;  // empty: refused
        juce::String shown; // in the list and the delete dialog
    };

    // Slashes and "../" stay in the name as typed; a tab or newline becomes a space and the
    // trailing control character goes, so "tab\there\x01" keeps "tab here"; blank names and "
    // startup " are refused, while "Startup" with a capital is accepted.
    const Case cases[] = {
        { "a/b", "a/b", "a/b" },
        { longName, longName, juce::String::repeatedString ("x", 39) + ellipsis },
        { "   ", "", "" },
        { "tab\there\x01", "tab here", "tab here" },
        { "two\nlines", "two lines", "two lines" },
        { "../../x", "../../x", "../../x" },
        { "~home", "~home", "~home" },
        { " startup ", "", "" },
        { "Startup", "Startup", "Startup" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.substring (0, 20));
        // Counting before each case lets the checks tell whether this case alone wrote a file.
        const int before = presetFiles().size();

        // Pasted, as a name with control characters would come.
        openSaveDialogAndType ({});
        auto& dialog = glue().getSavePresetDialog().getPanel();
        // The text goes into the emptied field at the caret, then messages are delivered so the
        // form updates its button and warning.
        dialog.nameField.insertTextAtCaret (c.typed);
        Snapshot::deliverMessages();
        EXPECT_EQ (dialog.createButton.isEnabled(), c.kept.isNotEmpty());
        // The warning shows exactly when the trimmed typed text equals "startup" in lower case: "
        // startup " warns, "Startup" does not.
        EXPECT_EQ (dialog.nameWarning.getText().isNotEmpty(), c.typed.trim() == "startup");

        if (c.typed.trim() == "startup")
            Snapshot::save (Snapshot::render (glue().getSavePresetDialog()), "save-dialog-startup-name");

        if (c.kept.isEmpty())
        {
            // Neither Return nor the button writes a refused name.
            dialog.nameField.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            // The tick gives any requested save its chance to happen, so an unchanged count means
            // neither Return nor the button wrote a file.
            click (dialog.createButton);
            tick();
            EXPECT_EQ (presetFiles().size(), before);
            click (dialog.cancelButton);
            continue;
        }

        click (dialog.createButton);
        tick();
        EXPECT_EQ (presetFiles().size(), before + 1);
        // The kept name, not the typed one, becomes the current preset's name; the row shows the
        // shortened form where the two differ.
        EXPECT_EQ (processor->presets.getPresetName (processor->presets.currentPresetIndex), c.kept);
        EXPECT_EQ (selectedText (dockedRow()), c.shown);

        // Names such as "a/b" and "../../x" must not create subfolders or leave the folder: every
        // preset file's parent is the preset folder itself.
        for (const auto& file : presetFiles())
            EXPECT_EQ (file.getParentDirectory(), presetFolder());

        // The delete dialog is opened only to read its button text and then cancelled, so each
        // accepted case leaves its preset behind and the count grows by one.
        click (dockedRow().getDeleteButton());
        auto& deleteDialog = glue().getDeletePresetDialog().getPanel();
        EXPECT_EQ (deleteDialog.deleteButton.getButtonText(), "Delete " + c.shown);

        if (c.typed == longName)
            Snapshot::save (Snapshot::render (glue().getDeletePresetDialog()), "delete-dialog-long-name");

        click (deleteDialog.cancelButton);
    }

    // The menu is no wider than the longest shown name needs.
    int widest = 0;
    // With the 300-character name still in the list, no entry may be longer than
    // maximumShownLength characters.
    for (int i = 0; i < dockedRow().getComboBox().getNumItems(); ++i)
        widest = juce::jmax (widest, dockedRow().getComboBox().getItemText (i).length());
    EXPECT_LE (widest, PresetManager::maximumShownLength);

    // None of the names, odd as they are, led to a write error.
    EXPECT_FALSE (glue().getCantSaveDialog().isVisible());
}

TEST_F (SettingsView, DamagedPresetFilesAreLeftOutOfTheList)
{
    // Four files by hand: one cut short so it cannot be parsed, one with another root element, one
    // without presetName, and one valid; reloadPresets reads them before the editor opens.
    presetFolder().createDirectory();
    presetFolder().getChildFile ("cut.xml").replaceWithText ("<DorvikState presetName=\"cut");
    presetFolder().getChildFile ("other.xml").replaceWithText ("<SomethingElse presetName=\"other\"/>");
    presetFolder().getChildFile ("unnamed.xml").replaceWithText ("<DorvikState loudnessBarWidth=\"-50\"/>");
    presetFolder().getChildFile ("good.xml").replaceWithText ("<DorvikState presetName=\"good\"/>");
    processor->presets.reloadPresets();
    openEditor();

    const auto items = itemsOf (dockedRow());
    // Only "good" is listed: 34 factory entries, the user heading and "good" make 36, with "good"
    // right after the heading.
    EXPECT_EQ (items.size(), 36);
    EXPECT_EQ (items[1], "good");
    EXPECT_FALSE (items.contains (""));
    EXPECT_FALSE (items.contains ("cut"));
    EXPECT_FALSE (items.contains ("other"));
}

TEST_F (SettingsView, ReplaceWritesTheSelectedPresetAndTellsOtherInstances)
{
    openEditor();
    saveAs ("Mix");
    // Changed after saving, so Mix.xml holds the old width until Replace writes -70.
    processor->loudnessBarWidth = -70;

    // A second processor in the same process reads the presets on its first timer call, before the
    // replace, and the shared generation is noted at that point.
    DorvikAudioProcessor other;
    other.timerCallback();
    const auto generation = SyncRegistry::getInstance().presetsGeneration;

    click (dockedRow().getSaveButton());
    EXPECT_TRUE (glue().getSavePresetDialog().getPanel().replaceButton.isEnabled());
    click (glue().getSavePresetDialog().getPanel().replaceButton);
    tick();

    // Replace changes the shared presetsGeneration, which the other instance compares on its next
    // timer call.
    EXPECT_NE (SyncRegistry::getInstance().presetsGeneration, generation);
    const auto file = juce::parseXML (presetFolder().getChildFile ("Mix.xml"));
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (file->getIntAttribute ("loudnessBarWidth"), -70);

    // The other instance applies the new content, not the one it read before.
    other.timerCallback();
    // Index 0 is Mix, the only user preset.
    const auto* inOther = other.presets.getPreset (0);
    ASSERT_NE (inOther, nullptr);
    EXPECT_EQ (inOther->getIntAttribute ("loudnessBarWidth"), -70);
}

TEST_F (SettingsView, StartupPresetReplacesOnlyWritableStartupPresets)
{
    presetFolder().createDirectory();
    // A read-only preset already named "startup" lies in the folder; the timer call and
    // reloadPresets make the processor see it before the editor opens.
    presetFolder().getChildFile ("kept.xml").replaceWithText (R"(<DorvikState presetName="startup" readOnly="1" loudnessBarWidth="-99"/>)");
    processor->timerCallback();
    processor->presets.reloadPresets();
    openEditor();
    auto& form = glue().getSavePresetDialog().getPanel();

    // Saving as startup twice: the second round must replace the writable startup preset of the
    // first, not add another, and neither round may touch the read-only one.
    for (int round = 0; round < 2; ++round)
    {
        click (dockedRow().getSaveButton());
        click (form.startupButton);
        tick();
    }

    int writable = 0;
    int readOnly = 0;

    for (const auto& file : presetFiles())
    {
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("presetName"), "startup");
        (xml->getBoolAttribute ("readOnly") ? readOnly : writable) += 1;
    }

    // Exactly one of each: kept.xml and the single writable startup file.
    EXPECT_EQ (writable, 1);
    EXPECT_EQ (readOnly, 1);
    EXPECT_TRUE (presetFolder().getChildFile ("kept.xml").existsAsFile());
}

TEST_F (SettingsView, DeleteRemovesTheNamedPresetAndLeavesNothingSelected)
{
    openEditor();
    // "-" shows only for a user preset, so one is saved first.
    saveAs ("Mix");
    auto& dialog = glue().getDeletePresetDialog();

    click (dockedRow().getDeleteButton());
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getPanel().deleteButton.getButtonText(), "Delete Mix");
    EXPECT_EQ (dialog.getPanel().message.getText(), "The Mix preset will be permanently deleted!");

    // Escape closes and keeps the preset.
    dialog.getPanel().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    Snapshot::deliverMessages();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_TRUE (presetFolder().getChildFile ("Mix.xml").existsAsFile());

    click (dockedRow().getDeleteButton());
    click (dialog.getPanel().deleteButton);
    tick();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_FALSE (presetFolder().getChildFile ("Mix.xml").exists());
    // After deletion no preset is current (-1), the combo box has no selected id (JUCE's 0), and
    // the list is back to the 34 factory entries.
    EXPECT_EQ (processor->presets.currentPresetIndex, -1);
    EXPECT_EQ (dockedRow().getComboBox().getSelectedId(), 0);
    EXPECT_EQ (selectedText (dockedRow()), "");
    EXPECT_FALSE (dockedRow().getDeleteButton().isVisible());
    EXPECT_EQ (itemsOf (dockedRow()).size(), 34);

    // Nothing selected: the save dialog names nothing and cannot replace.
    click (dockedRow().getSaveButton());
    EXPECT_EQ (glue().getSavePresetDialog().getPanel().nameField.getText(), "");
    EXPECT_FALSE (glue().getSavePresetDialog().getPanel().replaceButton.isEnabled());
}

TEST_F (SettingsView, DialogsActOnlyOnThePresetTheyNamed)
{
    // The floating window gives a second row that can change the selection while a dialog opened
    // from the docked row is open.
    processor->showFloatingSettingsWindow = true;
    openEditor();
    saveAs ("B");
    saveAs ("C");
    choose (dockedRow(), "B");
    tick();
    // C's text is kept to prove later that a refused Replace left the file unchanged.
    const auto cBefore = presetFolder().getChildFile ("C.xml").loadFileAsString();

    // "Delete B" is open when C is chosen in the floating window.
    click (dockedRow().getDeleteButton());
    ASSERT_NE (floatingWindow(), nullptr);
    choose (floatingRow(), "C");
    // The dialog was opened for B but C is current now: neither file goes, and the dialog closes.
    click (glue().getDeletePresetDialog().getPanel().deleteButton);
    tick();
    EXPECT_FALSE (glue().getDeletePresetDialog().isVisible());
    EXPECT_TRUE (presetFolder().getChildFile ("B.xml").existsAsFile());
    EXPECT_TRUE (presetFolder().getChildFile ("C.xml").existsAsFile());

    // "Replace" opened for B writes nothing once C is chosen.
    choose (floatingRow(), "B");
    tick();
    // A changed width that a wrong replace would write into C.xml.
    processor->loudnessBarWidth = -77;
    click (dockedRow().getSaveButton());
    choose (floatingRow(), "C");
    click (glue().getSavePresetDialog().getPanel().replaceButton);
    tick();
    EXPECT_EQ (presetFolder().getChildFile ("C.xml").loadFileAsString(), cBefore);
    EXPECT_FALSE (glue().getSavePresetDialog().isVisible());
}

TEST_F (SettingsView, EveryPresetRowRefillsAfterAChange)
{
    // Docked and floating rows both exist; both must see the new preset.
    processor->showFloatingSettingsWindow = true;
    openEditor();
    ASSERT_NE (floatingWindow(), nullptr);
    saveAs ("Mix");

    for (auto* row : { &dockedRow(), &floatingRow() })
    {
        // 34 factory entries, the user heading and Mix make 36 in each row.
        EXPECT_EQ (itemsOf (*row).size(), 36);
        EXPECT_EQ (selectedText (*row), "Mix");
    }

    // A refill after another change shows the selection without applying
    // it again.
    processor->loudnessBarWidth = -60;
    // Another instance saves into the same folder; after one tick the rows hold 37 entries.
    DorvikAudioProcessor other;
    other.presets.saveAsNewPreset ("From elsewhere");
    tick();
    EXPECT_EQ (itemsOf (dockedRow()).size(), 37);
    EXPECT_EQ (selectedText (floatingRow()), "Mix");
    // Still -60, so the refill showed Mix again without applying it.
    EXPECT_EQ (processor->loudnessBarWidth, -60);

    // Picking from either row applies the preset it shows.
    choose (floatingRow(), "Big numbers");
    tick();
    // A choice in the floating row applies the preset and moves the docked row's selection too.
    EXPECT_EQ (processor->loudnessBarWidth, -154);
    EXPECT_EQ (selectedText (dockedRow()), "Big numbers");
}

TEST_F (SettingsView, APresetSavedInOneInstanceAppearsInTheOther)
{
    openEditor();
    // A second processor and editor in the same process, with a row of their own that learns of
    // the save only through their own ticks.
    DorvikAudioProcessor otherProcessor;
    otherProcessor.prepareToPlay (48000.0, 512);
    DorvikAudioProcessorEditor otherEditor (otherProcessor);
    auto& otherView = otherEditor.getContainer();
    auto& otherRow = otherView.getSettingsAndDialogs().getPanel().getDockedSettings().getPresetSection();

    saveAs ("Shared");

    // Twenty ticks are a second of the window's timers.
    for (int i = 0; i < 20 && itemsOf (otherRow).size() != 36; ++i)
        tick (otherProcessor, otherView);

    EXPECT_TRUE (itemsOf (otherRow).contains ("Shared"));
    // The other instance lists the new preset but keeps its own selection.
    EXPECT_EQ (selectedText (otherRow), "AES AGOTTVS TD1006 streaming");
}

TEST_F (SettingsView, AFolderThatCannotBeWrittenShowsTheErrorInFront)
{
    struct Case
    {
        const char* name;
        std::function<bool()> spoil; // false: not possible for this user
        std::function<void()> mend;
    };

    const Case cases[] = {
        { "a file where the folder belongs", []
          {
              presetFolder().getParentDirectory().createDirectory();
              // A regular file at the folder's path, so Mix.xml cannot be created inside it.
              return presetFolder().replaceWithText ("not a folder");
          },
          [] { presetFolder().deleteFile(); } },
        // Root writes into a read-only folder anyway.
        { "a read-only folder", []
          {
              presetFolder().createDirectory();
              // A false result, for root or when the flag cannot be set, makes the case undo
              // itself and skip.
              return ::geteuid() != 0 && presetFolder().setReadOnly (true);
          },
          [] { presetFolder().setReadOnly (false); } },
    };

    openEditor();
    // The panel slides out; cancelling the animation with true puts it at its final place at once,
    // so hit tests see the final layout.
    click (panel().getShowOrHideButton());
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&panel(), true);
    auto& dialog = glue().getCantSaveDialog();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (! c.spoil())
        {
            c.mend();
            continue;
        }

        saveAs ("Mix");
        EXPECT_TRUE (dialog.isVisible());
        EXPECT_TRUE (dialog.getPanel().message.getText().startsWith (
            "Can't create or delete the file " + presetFolder().getChildFile ("Mix.xml").getFullPathName()));
        EXPECT_FALSE (processor->presets.presetFileError);
        EXPECT_FALSE (presetFolder().getChildFile ("Mix.xml").exists());

        // The component found at the dialog panel's centre must be the dialog or inside it, so the
        // dialog lies in front of the slid-out panel.
        const auto centre = dialog.getPanel().getBounds().getCentre();
        EXPECT_TRUE (dialog.isParentOf (container().getComponentAt (centre)) || container().getComponentAt (centre) == &dialog);
        Snapshot::save (Snapshot::render (*editor), "settings-cant-save-dialog");

        click (dialog.getPanel().okButton);
        EXPECT_FALSE (dialog.isVisible());
        c.mend();
    }
}

TEST_F (SettingsView, DialogsOpenOverTheSlidOutPanel)
{
    openEditor();
    saveAs ("Mix");
    click (panel().getShowOrHideButton());
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&panel(), true);
    // x 0 means the panel has slid fully out.
    ASSERT_EQ (panel().getX(), 0);

    struct Case
    {
        const char* name;
        // References bind each case to the fixture's live components and buttons.
        juce::Button& opener;
        juce::Component& dialog;
        juce::Component& inner;
        juce::Button& close;
    };

    const Case cases[] = {
        { "save", dockedRow().getSaveButton(), glue().getSavePresetDialog(), glue().getSavePresetDialog().getPanel(),
          glue().getSavePresetDialog().getPanel().cancelButton },
        { "delete", dockedRow().getDeleteButton(), glue().getDeletePresetDialog(),
          glue().getDeletePresetDialog().getPanel(), glue().getDeletePresetDialog().getPanel().cancelButton },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        click (c.opener);
        ASSERT_TRUE (c.dialog.isVisible());

        // Where panel and dialog overlap, the dialog takes the click.
        const auto overlap = c.inner.getBounds().getIntersection (panel().getBounds());
        ASSERT_FALSE (overlap.isEmpty());
        auto* hit = container().getComponentAt (overlap.getCentre());
        EXPECT_TRUE (hit == &c.dialog || c.dialog.isParentOf (hit));
        Snapshot::save (Snapshot::render (*editor), juce::String ("settings-") + c.name + "-dialog");
        click (c.close);
        EXPECT_FALSE (c.dialog.isVisible());
    }
}

TEST_F (SettingsView, DialogsInASmallWindowKeepTheirButtonsVisible)
{
    // A 300 by 100 editor, smaller than the dialogs' own size.
    processor->editorWidth = 300;
    processor->editorHeight = 100;
    openEditor();
    saveAs ("Mix");

    auto& save = glue().getSavePresetDialog();
    auto& remove = glue().getDeletePresetDialog();
    auto& cantSave = glue().getCantSaveDialog();
    auto& message = glue().getMessageDialog();

    const struct
    {
        const char* name;
        std::function<void()> open;
        juce::Component& dialog;
        juce::Component& inner;
        juce::Button& close;
    } cases[] = {
        { "save", [&] { click (dockedRow().getSaveButton()); }, save, save.getPanel(), save.getPanel().cancelButton },
        { "delete", [&] { click (dockedRow().getDeleteButton()); }, remove, remove.getPanel(), remove.getPanel().cancelButton },
        { "cant-save", [&]
          {
              // The can't-save dialog is shown directly with a made-up path, without a failing
              // save.
              cantSave.setFilePath ("/nowhere/Mix.xml");
              cantSave.setVisible (true);
          },
          cantSave, cantSave.getPanel(), cantSave.getPanel().okButton },
        { "message", [&] { message.showMessage ("Copyright notice", "A notice.", true); }, message, message.getPanel(),
          message.getPanel().closeButton },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.open();
        ASSERT_TRUE (c.dialog.isVisible());
        // Each inner panel ends at the container's bottom and is centred across the 300 width: a
        // panel 280 wide gives x (300 - 280) / 2 = 10; its close button must end within the
        // panel's height.
        EXPECT_EQ (c.inner.getBottom(), container().getHeight());
        EXPECT_EQ (c.inner.getX(), (300 - c.inner.getWidth()) / 2);
        EXPECT_LE (c.close.getBottom(), c.inner.getHeight());
        Snapshot::save (Snapshot::render (*editor), juce::String ("settings-") + c.name + "-dialog-small-window");
        click (c.close);
        EXPECT_FALSE (c.dialog.isVisible());
    }
}

TEST_F (SettingsView, MessageDialogIsReplacedOnlyWhenForced)
{
    openEditor();
    auto& dialog = glue().getMessageDialog();
    // The last argument forces a replacement: the unforced second call leaves "First", the forced
    // one replaces both title and message.
    dialog.showMessage ("Copyright notice", "First", false);
    dialog.showMessage ("Other", "Second", false);
    EXPECT_EQ (dialog.getPanel().message.getText(), "First");
    dialog.showMessage ("Other", "Second", true);
    EXPECT_EQ (dialog.getPanel().title.getText(), "Other");
    EXPECT_EQ (dialog.getPanel().message.getText(), "Second");
    Snapshot::save (Snapshot::render (*editor), "settings-message-dialog");

    // Return closes the message dialog once messages are delivered.
    dialog.getPanel().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    Snapshot::deliverMessages();
    EXPECT_FALSE (dialog.isVisible());
}

TEST_F (SettingsView, DialogsAskedForInTheFloatingWindowOpenThereWithTheFocus)
{
    editorOnScreen = true;
    openEditor();
    // Detaching asks for the floating window; the tick lets it appear.
    click (panel().getDetachButton());
    tick();
    ASSERT_NE (floatingWindow(), nullptr);
    auto* window = floatingWindow();

    // The window server's focus for the new window can come at any time
    // (late under load): the framework then gives the keyboard to the window
    // itself, whatever inside had taken it meanwhile.
    const auto focusArrives = [window] { window->getPeer()->handleFocusGain(); };

    // Save: in the floating window, over its settings, the name field ready
    // for typing.
    auto& save = glue().getSavePresetDialog();
    click (floatingRow().getSaveButton());
    EXPECT_TRUE (save.isShowing());
    EXPECT_EQ (save.getTopLevelComponent(), window);
    // The panel's screen bounds, shifted into the window's coordinates, must lie inside the
    // window.
    EXPECT_TRUE (window->getLocalBounds().contains (save.getPanel().getScreenBounds() - window->getScreenPosition()));
    EXPECT_TRUE (Snapshot::waitUntil ([&] { return save.getPanel().nameField.hasKeyboardFocus (true); }));
    focusArrives();
    // Focus is checked again after the late focus gain, since that gain hands the keyboard to the
    // window itself.
    EXPECT_TRUE (Snapshot::waitUntil ([&] { return save.getPanel().nameField.hasKeyboardFocus (true); }));
    Snapshot::save (Snapshot::render (*window), "floating-save-dialog");
    save.getPanel().nameField.setText ("Floating", true);
    click (save.getPanel().createButton);
    tick();
    EXPECT_EQ (selectedText (floatingRow()), "Floating");

    // Delete: there too.
    auto& remove = glue().getDeletePresetDialog();
    click (floatingRow().getDeleteButton());
    EXPECT_TRUE (remove.isShowing());
    EXPECT_EQ (remove.getTopLevelComponent(), window);
    click (remove.getPanel().cancelButton);

    // Can't save: there, and Return through the window closes it.
    presetFolder().deleteRecursively();
    presetFolder().getParentDirectory().createDirectory();
    ASSERT_TRUE (presetFolder().replaceWithText ("not a folder"));
    auto& cantSave = glue().getCantSaveDialog();
    click (floatingRow().getSaveButton());
    save.getPanel().nameField.setText ("Nowhere", true);
    click (save.getPanel().createButton);
    tick();
    EXPECT_TRUE (cantSave.isShowing());
    EXPECT_EQ (cantSave.getTopLevelComponent(), window);
    EXPECT_TRUE (Snapshot::waitUntil ([&] { return cantSave.getPanel().hasKeyboardFocus (true); }));
    focusArrives();
    EXPECT_TRUE (Snapshot::waitUntil ([&] { return cantSave.getPanel().hasKeyboardFocus (true); }));
    // Return comes in through the window's peer, as from the window server, and reaches the
    // focused dialog.
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    Snapshot::deliverMessages();
    EXPECT_FALSE (cantSave.isVisible());
    // Removes the plain file so later saves can create the folder again.
    presetFolder().deleteFile();

    // Docked again, the dialogs are the editor's.
    window->closeButtonPressed();
    tick();
    click (panel().getShowOrHideButton());
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&panel(), true);
    click (dockedRow().getSaveButton());
    EXPECT_TRUE (save.isShowing());
    EXPECT_EQ (save.getTopLevelComponent(), editor.get());
    click (save.getPanel().cancelButton);
}
