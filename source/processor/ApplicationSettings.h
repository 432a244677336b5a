#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The per-user settings file ("~/.config/Pellwyn/Dorvik 2/Dorvik settings.xml"),
// which also decides where the user presets live. Every key is read with the
// caller's current value as default, so a missing key changes nothing; every
// write is saved at once. When the file cannot be opened (for instance
// because it is damaged) nothing is read or written, and the file is left as
// it is for the user to repair.
class ApplicationSettings
{
public:
    ApplicationSettings();

    static juce::PropertiesFile::Options getStorageOptions();
    static juce::File getSettingsFile();
    static juce::File getUserPresetsFolder();

    bool isOpen() const;

    // Whether the framework may parse the file (a missing file is fine).
    static bool isSafeToRead (const juce::File& file);
    static constexpr juce::int64 maximumFileSize = 1 << 20;

    double readDouble (const juce::String& key, double defaultValue) const;
    bool readBool (const juce::String& key, bool defaultValue) const;
    juce::String readText (const juce::String& key, const juce::String& defaultValue) const;
    std::unique_ptr<juce::XmlElement> readXml (const juce::String& key) const;

    void write (const juce::String& key, const juce::var& value);
    void remove (const juce::String& key);

    // Notes the time of the weekly update check. No network access is made:
    // the time is only kept so that the settings file stays compatible.
    void performWeeklyBookkeeping (bool automaticallyCheckForUpdates);

private:
    juce::ApplicationProperties properties;
    juce::PropertiesFile* userSettings = nullptr;
};
