#pragma once

// The settings panel's test fixture: the main view with shortcuts to the
// panel, the floating window, the preset rows and the dialogs, and a tick
// that runs the processor's and the window's timers once.

#include "gui/main/MainViewFixture.h"
#include "gui/settings/SettingsAndDialogs.h"
#include "processor/presets/PresetManager.h"
#include "processor/sync/SyncRegistry.h"

class SettingsView : public MainView
{
protected:
    SettingsAndDialogs& glue() { return container().getSettingsAndDialogs(); }
    SettingsPanel& panel() { return glue().getPanel(); }
    Settings::PresetSection& dockedRow() { return panel().getDockedSettings().getPresetSection(); }
    FloatingToolWindow* floatingWindow() { return panel().getFloatingWindow(); }

    Settings::PresetSection& floatingRow()
    {
        return dynamic_cast<Settings&> (*floatingWindow()->getContentComponent()).getPresetSection();
    }

    static void tick (DorvikAudioProcessor& instance, GuiContainer& view)
    {
        instance.timerCallback();
        view.refresh();
        Snapshot::deliverMessages();
    }

    void tick() { tick (*processor, container()); }

    static void click (juce::Button& button)
    {
        button.triggerClick();
        Snapshot::deliverMessages();
    }

    // Picks an entry in a preset row like the user does.
    static void choose (Settings::PresetSection& row, const juce::String& name)
    {
        auto& box = row.getComboBox();

        for (int i = 0; i < box.getNumItems(); ++i)
        {
            if (box.getItemText (i) == name)
            {
                box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
                return;
            }
        }

        ADD_FAILURE() << "no preset " << name;
    }

    static juce::StringArray itemsOf (Settings::PresetSection& row)
    {
        juce::StringArray items;

        for (juce::PopupMenu::MenuItemIterator it (*row.getComboBox().getRootMenu()); it.next();)
            items.add ((it.getItem().isSectionHeader ? "# " : "") + it.getItem().text);

        return items;
    }

    static juce::File presetFolder() { return PresetManager::getUserPresetsFolder(); }

    static juce::Array<juce::File> presetFiles()
    {
        return presetFolder().findChildFiles (juce::File::findFiles, true, "*.xml");
    }

    void openSaveDialogAndType (const juce::String& name)
    {
        click (dockedRow().getSaveButton());
        glue().getSavePresetDialog().getPanel().nameField.setText (name, true);
        Snapshot::deliverMessages();
    }

    // Saves the current settings under the name through the dialog.
    void saveAs (const juce::String& name)
    {
        openSaveDialogAndType (name);
        click (glue().getSavePresetDialog().getPanel().createButton);
        tick();
    }

    static juce::String selectedText (Settings::PresetSection& row) { return row.getComboBox().getText(); }
};
