#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>

// The per-user settings file ("~/.config/Pellwyn/Dorvik 2/Dorvik settings.xml"),
// which also decides where the user presets live. One object serves every
// instance of the process (getShared), and every
// change re-reads the file under an inter-process lock before it sets its key
// and saves, so that each writer, in this process or another, replaces only
// the keys it changes: the last writer wins per key.
//
// Every key is read with the caller's current value as default, so a missing
// key changes nothing. A file that the framework could not parse safely (for
// instance because it is damaged) is neither read nor written, and is left
// as it is for the user to repair.
//
// Instances read it in their constructor and write it from their timer.
// Hosts may construct an instance on another thread than the one the timers
// run on, so every operation holds a lock of its own as well: the lock
// between processes does not exclude threads of the same process.
class ApplicationSettings
{
public:
    ApplicationSettings();

    // The one settings object of the process, shared by all instances and
    // destroyed with the last of them. Any thread.
    static std::shared_ptr<ApplicationSettings> getShared();

    static juce::PropertiesFile::Options getStorageOptions();
    static juce::File getSettingsFile();
    static juce::File getUserPresetsFolder();

    // The lock every process of the program takes around reading and writing
    // the file (the framework's juce::InterProcessLock, by this name).
    static juce::String getProcessLockName();

    // For programs that measure with the factory settings whoever runs them
    // (the command-line analyser): from now on no instance of the process
    // reads or writes the settings file or the user presets.
    static void detachFromUserFiles() { detachedFromUserFiles = true; }

    // Reads the file again; afterwards isOpen() tells whether it could be.
    bool reload();
    bool isOpen() const { return open; }

    // Whether the framework may parse the file (a missing file is fine).
    static bool isSafeToRead (const juce::File& file);
    static constexpr juce::int64 maximumFileSize = 1 << 20;

    // From what was read last.
    double readDouble (const juce::String& key, double defaultValue) const;
    bool readBool (const juce::String& key, bool defaultValue) const;
    juce::String readText (const juce::String& key, const juce::String& defaultValue) const;
    std::unique_ptr<juce::XmlElement> readXml (const juce::String& key) const;

    // Re-read, change, save: the file's other keys stay as they are on disk.
    // Text the framework could not parse back is not written.
    void write (const juce::String& key, const juce::var& value);
    void remove (const juce::String& key);

    // Notes the time of the weekly update check. No network access is made:
    // the time is only kept so that the settings file stays compatible.
    void performWeeklyBookkeeping (bool automaticallyCheckForUpdates);

private:
    bool reloadWhileLocked();
    void change (const std::function<void (juce::PropertiesFile&)>& edit);

    // Declared first: the properties save under them when they are destroyed.
    juce::CriticalSection lock;
    juce::InterProcessLock processLock { getProcessLockName() };
    juce::ApplicationProperties properties;
    juce::PropertiesFile* userSettings = nullptr;
    bool open = false;

    static inline std::atomic<bool> detachedFromUserFiles { false };

    JUCE_DECLARE_NON_COPYABLE (ApplicationSettings)
};
