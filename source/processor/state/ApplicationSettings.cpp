#include "ApplicationSettings.h"

#include "StateXml.h"
#include "../export/TextNumbers.h"
#include "XmlShapeGuard.h"

#include <mutex>

namespace
{
    constexpr juce::int64 oneWeekInMilliseconds = 604800000;

    // Another process holds the lock for a read or a save, a few
    // milliseconds. Should one hang while holding it, this instance gives up
    // on the file rather than stall the thread it runs on.
    constexpr int lockTimeoutMilliseconds = 1000;

    class ScopedProcessLock
    {
    public:
        explicit ScopedProcessLock (juce::InterProcessLock& l) : lock (l), locked (l.enter (lockTimeoutMilliseconds)) {}

        ~ScopedProcessLock()
        {
            if (locked)
                lock.exit();
        }

        bool isLocked() const { return locked; }

    private:
        juce::InterProcessLock& lock;
        const bool locked;

        JUCE_DECLARE_NON_COPYABLE (ScopedProcessLock)
    };

    // The framework parses every value again when it saves the file: a text
    // it would never return from, or one nested too deep for it, must not be
    // in it.
    bool isSafeValue (const juce::String& text)
    {
        return ! StateXml::hasInstructionInsideElement (text)
               && (! text.containsChar ('<') || XmlShapeGuard::isSafeToParse (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    // The framework turns a value held as XML back into one line of text
    // when it reads the file, and writes a null line break (a crash) for an
    // element that follows text and has elements of its own. The program
    // never writes text beside elements; the shape checks keep this shallow.
    bool mixesTextAndElements (const juce::XmlElement& element)
    {
        bool text = false, elements = false;

        for (const auto* child : element.getChildIterator())
        {
            if (child->isTextElement())
            {
                text = true;
                continue;
            }

            elements = true;

            if (mixesTextAndElements (*child))
                return true;
        }

        return text && elements;
    }
}

ApplicationSettings::ApplicationSettings()
{
    auto options = getStorageOptions();
    options.processLock = &processLock;

    // Every change is saved at once, after the file was read again; a
    // delayed save would write what it read earlier.
    options.millisecondsBeforeSaving = -1;
    properties.setStorageParameters (options);
}

bool ApplicationSettings::isSafeToRead (const juce::File& file)
{
    // The framework parses the file's bytes in place: text that is not valid
    // UTF-8 can make it read past the end, its binary form trusts the counts
    // it reads, and it never returns from a processing instruction inside an
    // element, neither in the file nor, when it saves, in a value. Only an
    // XML text file of sensible size without such instructions is handed over.
    if (! file.exists())
        return true;

    if (! file.existsAsFile() || file.getSize() > maximumFileSize)
        return false;

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return false;

    if (data.isEmpty())
        return true;

    // The guarded parser of host states (valid UTF-8, no instruction inside
    // an element); a text it refuses would not load anyway.
    const auto parsed = StateXml::parseText (static_cast<const char*> (data.getData()), data.getSize());

    if (parsed == nullptr)
        return false;

    for (const auto* value : parsed->getChildIterator())
    {
        if (mixesTextAndElements (*value))
            return false;

        for (int i = 0; i < value->getNumAttributes(); ++i)
            if (! isSafeValue (value->getAttributeValue (i)))
                return false;
    }

    return true;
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
    // None: nothing is listed, and nothing can be saved.
    if (detachedFromUserFiles)
        return {};

    return getSettingsFile().getParentDirectory().getChildFile ("User Presets");
}

juce::String ApplicationSettings::getProcessLockName()
{
    // One lock per settings file, so that other users (and tests with their
    // own home folder) do not wait for each other.
    return "Pellwyn-Dorvik2-settings-"
           + juce::String::toHexString (getSettingsFile().getFullPathName().hashCode64());
}

//==============================================================================
bool ApplicationSettings::reload()
{
    const juce::ScopedLock threads (lock);

    // Not even the lock's file is made.
    if (detachedFromUserFiles)
        return open = false;

    const ScopedProcessLock processes (processLock);
    return processes.isLocked() && reloadWhileLocked();
}

bool ApplicationSettings::reloadWhileLocked()
{
    open = false;

    if (! isSafeToRead (getSettingsFile()))
        return false;

    userSettings = properties.getUserSettings();

    if (userSettings == nullptr)
        return false;

    // Keys another process removed are gone from memory as well.
    userSettings->getAllProperties().clear();
    userSettings->setNeedsToBeSaved (false);
    open = userSettings->reload();
    return open;
}

double ApplicationSettings::readDouble (const juce::String& key, double defaultValue) const
{
    const juce::ScopedLock threads (lock);
    return open ? userSettings->getDoubleValue (key, defaultValue) : defaultValue;
}

bool ApplicationSettings::readBool (const juce::String& key, bool defaultValue) const
{
    const juce::ScopedLock threads (lock);
    return open ? userSettings->getBoolValue (key, defaultValue) : defaultValue;
}

juce::String ApplicationSettings::readText (const juce::String& key, const juce::String& defaultValue) const
{
    const juce::ScopedLock threads (lock);
    return open ? userSettings->getValue (key, defaultValue) : defaultValue;
}

std::unique_ptr<juce::XmlElement> ApplicationSettings::readXml (const juce::String& key) const
{
    const juce::ScopedLock threads (lock);

    if (! open)
        return nullptr;

    // The guarded parser of host states: only valid UTF-8 and no
    // processing instruction inside an element.
    const auto text = userSettings->getValue (key);
    return text.isEmpty() ? nullptr : StateXml::parseText (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

//==============================================================================
void ApplicationSettings::change (const std::function<void (juce::PropertiesFile&)>& edit)
{
    // Another process (or a file that was damaged meanwhile) may have
    // changed the file since it was read: read it again under the lock that
    // every process of the program takes, change the key, save.
    const juce::ScopedLock threads (lock);

    if (detachedFromUserFiles)
        return;

    const ScopedProcessLock processes (processLock);

    if (! processes.isLocked() || ! reloadWhileLocked())
        return;

    edit (*userSettings);

    // A failed save is not reported; the next change starts from the file.
    if (! userSettings->saveIfNeeded())
        userSettings->setNeedsToBeSaved (false);
}

void ApplicationSettings::write (const juce::String& key, const juce::var& value)
{
    if (! isSafeValue (value.toString()))
        return;

    change ([&] (juce::PropertiesFile& file) { file.setValue (key, value); });
}

void ApplicationSettings::remove (const juce::String& key)
{
    change ([&] (juce::PropertiesFile& file) { file.removeValue (key); });
}

void ApplicationSettings::performWeeklyBookkeeping (bool automaticallyCheckForUpdates)
{
    // Only a file that exists is kept up to date: a host's plug-in scan,
    // which constructs an instance and deletes it, leaves no file behind.
    // The first setting the user changes creates it.
    if (! automaticallyCheckForUpdates || ! isOpen() || ! getSettingsFile().existsAsFile())
        return;

    const auto now = juce::Time::currentTimeMillis();
    const auto last = TextNumbers::toInt64 (readText ("timeOfLastUpdateCheck", "0"));

    // Written as a difference so that a hostile time near the int64 limit
    // cannot overflow.
    if (last < now - oneWeekInMilliseconds)
        write ("timeOfLastUpdateCheck", juce::String (now));
}

std::shared_ptr<ApplicationSettings> ApplicationSettings::getShared()
{
    static std::mutex mutex;
    static std::weak_ptr<ApplicationSettings> shared;
    const std::lock_guard<std::mutex> lock (mutex);
    auto settings = shared.lock();

    if (settings == nullptr)
    {
        settings = std::make_shared<ApplicationSettings>();
        shared = settings;
    }

    return settings;
}
