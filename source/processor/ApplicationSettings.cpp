/*
 * Gives the application one XML properties file shared by all instances, opened once in the
 * constructor. The file is opened only if isSafeToRead accepts it; otherwise userSettings stays
 * null, isOpen is false, every read returns its default and every write or removal is skipped, so
 * an unsafe file is never overwritten. Each write and removal saves at once. The presets folder is
 * derived from the same storage options as the settings file.
 */
#include "ApplicationSettings.h"

#include "TextNumbers.h"

namespace
{
    // One week is 7 × 24 × 3600 × 1000 milliseconds.
    constexpr juce::int64 oneWeekInMilliseconds = 604800000;
}

ApplicationSettings::ApplicationSettings()
{
    properties.setStorageParameters (getStorageOptions());

    // getUserSettings is reached only after the check, since it is this call that parses the file.
    if (isSafeToRead (getSettingsFile()))
        userSettings = properties.getUserSettings();
}

bool ApplicationSettings::isSafeToRead (const juce::File& file)
{
    // The framework parses the file's bytes in place: text that is not valid
    // UTF-8 can make it read past the end, and its binary form trusts the
    // counts it reads. Only an XML text file of sensible size is handed over.
    if (! file.exists())
        return true;

    // A directory at that path, or an oversized file, is refused without reading it.
    if (! file.existsAsFile() || file.getSize() > maximumFileSize)
        return false;

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return false;

    const auto* text = static_cast<const char*> (data.getData());
    const auto numBytes = (int) data.getSize();

    // An empty file holds nothing to parse and is accepted.
    if (numBytes == 0)
        return true;

    if (! juce::CharPointer_UTF8::isValidString (text, numBytes))
        return false;

    // Only text whose first non-blank character is '<' counts as XML.
    return juce::String::fromUTF8 (text, numBytes).trimStart().startsWithChar ('<');
}

juce::PropertiesFile::Options ApplicationSettings::getStorageOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Dorvik settings";
    options.filenameSuffix = "xml";
    options.folderName = juce::String ("~/.config/Pellwyn/") + "Dorvik 2";
    options.osxLibrarySubFolder = "Application Support";
    return options;
}

juce::File ApplicationSettings::getSettingsFile()
{
    return getStorageOptions().getDefaultFile();
}

juce::File ApplicationSettings::getUserPresetsFolder()
{
    // User presets sit in a folder next to the settings file.
    return getSettingsFile().getParentDirectory().getChildFile ("User Presets");
}

bool ApplicationSettings::isOpen() const
{
    // A file that could not be created or read leaves the settings closed.
    return userSettings != nullptr && userSettings->isValidFile();
}

double ApplicationSettings::readDouble (const juce::String& key, double defaultValue) const
{
    return isOpen() ? userSettings->getDoubleValue (key, defaultValue) : defaultValue;
}

bool ApplicationSettings::readBool (const juce::String& key, bool defaultValue) const
{
    return isOpen() ? userSettings->getBoolValue (key, defaultValue) : defaultValue;
}

juce::String ApplicationSettings::readText (const juce::String& key, const juce::String& defaultValue) const
{
    return isOpen() ? userSettings->getValue (key, defaultValue) : defaultValue;
}

std::unique_ptr<juce::XmlElement> ApplicationSettings::readXml (const juce::String& key) const
{
    return isOpen() ? userSettings->getXmlValue (key) : nullptr;
}

void ApplicationSettings::write (const juce::String& key, const juce::var& value)
{
    if (! isOpen())
        return;

    userSettings->setValue (key, value);
    // Each write is saved at once, so a crash loses nothing written before it.
    userSettings->saveIfNeeded();
}

void ApplicationSettings::remove (const juce::String& key)
{
    if (! isOpen())
        return;

    userSettings->removeValue (key);
    userSettings->saveIfNeeded();
}

void ApplicationSettings::performWeeklyBookkeeping (bool automaticallyCheckForUpdates)
{
    if (! automaticallyCheckForUpdates || ! isOpen())
        return;

    const auto now = juce::Time::currentTimeMillis();
    // A missing key reads as "0", so the first call with checks enabled always stores the current
    // time.
    const auto last = TextNumbers::toInt64 (readText ("timeOfLastUpdateCheck", "0"));

    // Written as a difference so that a hostile time near the int64 limit
    // cannot overflow.
    if (last < now - oneWeekInMilliseconds)
        write ("timeOfLastUpdateCheck", juce::String (now));
}
