#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

// The presets of one instance: the user presets (XML files in "User Presets"
// next to the settings file, and in its sub-folders) and the factory
// presets, in one index space (user presets first). Selecting an index makes
// the processor's timer apply that preset with the tab locks in force.
// Message thread only.
class PresetManager
{
public:
    // How a preset is made from the instance's state and applied to it
    // (with the tab locks in force or not).
    struct Instance
    {
        std::function<std::unique_ptr<juce::XmlElement> (const juce::String& presetName)> writeState;
        std::function<void (const juce::XmlElement& preset, bool withTabLocks)> applyState;
    };

    explicit PresetManager (Instance instance);

    struct UserPreset
    {
        std::unique_ptr<juce::XmlElement> element;
        juce::File file; // where the preset came from or was written to
    };

    int getNumberOfPresets() const;
    int getNumberOfFactoryPresets() const;
    int getCurrentPresetIndex() const;
    void setCurrentPresetIndex (int index);
    juce::String getPresetName (int index) const;
    bool isCurrentPresetReadOnly() const;
    const juce::XmlElement* getPreset (int index) const;

    // What the selection refers to, whatever its index: the file of a user
    // preset or the name of a factory preset; empty with nothing selected.
    // A dialog that named a preset acts only while it is still selected.
    juce::String getSelectionKey() const;

    // The buttons of the preset section. The saves tell whether the file was
    // written. A new preset keeps its name as typed, on one line and without
    // the spaces around it; a name that is then empty, or the startup
    // preset's, is refused.
    bool saveAsNewPreset (const juce::String& name);
    void saveCurrentPreset();
    bool saveStartupPreset();
    void deleteCurrentPreset();

    // Reads the user presets folder again. The selection stays with its
    // preset (the file of a user preset, the name of a factory preset) or
    // becomes "none" when that preset is gone.
    void reloadPresets();
    void scanUserPresets();
    void loadStartupPreset();
    static juce::File getUserPresetsFolder();

    // Applies the selected preset once it differs from the one last applied.
    void applySelectedPreset();

    // A file name (without ".xml") for a preset name typed by the user: no
    // path separators, no characters file systems refuse, no leading dot,
    // no leading "~" (the framework reads it as a home folder).
    static juce::String toSafeFileName (const juce::String& presetName);

    // A typed name as a preset keeps it: line breaks and other control
    // characters become spaces, the spaces around it go.
    static juce::String cleanName (const juce::String& typed);

    // A name as menus and dialogs show it: one line, and a long one cut to
    // maximumShownLength characters, the last of them "…".
    static juce::String shownName (const juce::String& name);
    static constexpr int maximumShownLength = 40;

    // Whether a typed name is the startup preset's.
    static bool isStartupName (const juce::String& typed);

    // Larger files are no presets and are not read.
    static constexpr juce::int64 maximumPresetFileSize = 1 << 20;

    std::vector<UserPreset> userPresets;
    std::vector<std::unique_ptr<juce::XmlElement>> factoryPresets;
    int currentPresetIndex = -1;
    int loadedPresetIndex = -1;
    bool presetListChanged = false;
    bool presetFileError = false;
    juce::String presetFileErrorPath;

private:
    bool isOwnStartupPreset (const UserPreset& preset) const;
    bool writeNewPreset (const juce::String& name);

    // What a selection refers to, independent of its index.
    struct Selection
    {
        juce::File file;          // a user preset
        juce::String factoryName; // a factory preset
    };

    Selection selectionAt (int index) const;
    int indexOf (const Selection& selection) const;

    static std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file);
    void sortUserPresets();
    bool writePresetFile (const juce::XmlElement& preset, const juce::File& file);
    bool deleteUserPreset (size_t index);
    void reportFileError (const juce::File& file);
    void applyAsStartup (int index);

    const Instance instance;
};
