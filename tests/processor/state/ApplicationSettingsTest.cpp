// The per-user settings file and the process-wide interface size.

#include "processor/DorvikAudioProcessor.h"
#include "processor/state/SettingsTable.h"
#include "support/ChangedSetting.h"
#include "support/FreshUserFolder.h"
#include "support/HostileXml.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <limits>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // Milliseconds in one day (24 × 60 × 60 × 1000); multiplied by a case's age in days, it puts
    // the last update check that many days back.
    constexpr juce::int64 dayInMilliseconds = 86400000;

    // Writes the given keys into the settings file before a processor is built, so the constructor
    // reads them. A failed save records a fatal failure, but only this helper returns.
    void writeSettings (const std::map<juce::String, juce::String>& values)
    {
        auto file = FreshUserFolder::readSettingsFile();

        for (const auto& [key, value] : values)
            file->setValue (key, value);

        ASSERT_TRUE (file->save());
    }

    // Raw bytes, so a test can check that a file was left exactly as it was, not merely that it
    // still parses to the same values.
    juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    }

    // Restores an XML state the way a host does: it is packed into the framework's binary chunk
    // form and then passed through setStateInformation.
    void setHostState (DorvikAudioProcessor& processor, const juce::XmlElement& xml)
    {
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (xml, chunk);
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    // Escaped in an attribute, it passes every parser; as text, the
    // framework's parser never returns from it.
    const juce::String endlessXml { "<a><?x?>b</a>" };
}

// Every test starts and ends with an emptied user folder, so a settings file left by one test
// never feeds the next.
class ApplicationSettingsFile : public ::testing::Test
{
protected:
    void SetUp() override { FreshUserFolder::clear(); }
    void TearDown() override { FreshUserFolder::clear(); }
};

// The settings file sits at the shown path under the user's config folder, and the user presets
// folder is a sibling of that file.
TEST_F (ApplicationSettingsFile, SettingsFileLivesInThePellwynFolder)
{
    const auto file = ApplicationSettings::getSettingsFile();
    EXPECT_EQ (file.getFullPathName(),
               juce::File ("~/.config/Pellwyn/Dorvik 2/Dorvik settings.xml").getFullPathName());
    EXPECT_EQ (ApplicationSettings::getUserPresetsFolder(), file.getParentDirectory().getChildFile ("User Presets"));
}

// An eight-day-old check with automatic checks on must be restamped during construction. A
// six-day-old check, or automatic checks off, must leave the stored time as written.
TEST_F (ApplicationSettingsFile, WeeklyBookkeepingWritesOnlyAfterAWeek)
{
    struct Case
    {
        const char* automaticallyCheck;
        juce::int64 ageInDays;
        bool rewritten;
    };

    for (const auto& c : { Case { "1", 8, true }, Case { "1", 6, false }, Case { "0", 8, false } })
    {
        FreshUserFolder::clear();
        // Stored as a decimal string. For eight days this lies 691,200,000 ms before now.
        const auto last = juce::String (juce::Time::currentTimeMillis() - c.ageInDays * dayInMilliseconds);
        writeSettings ({ { "automaticallyCheckForUpdates", c.automaticallyCheck }, { "timeOfLastUpdateCheck", last } });

        // Taken before construction, so a time stamped during construction can be no smaller.
        const auto before = juce::Time::currentTimeMillis();
        DorvikAudioProcessor processor;
        // Read from a fresh copy of the file, so only what construction actually saved is counted.
        const auto written = FreshUserFolder::readSettingsFile()->getValue ("timeOfLastUpdateCheck").getLargeIntValue();

        if (c.rewritten)
            EXPECT_GE (written, before) << c.ageInDays << " days";
        else
            EXPECT_EQ (juce::String (written), last) << c.ageInDays << " days, check " << c.automaticallyCheck;
    }
}

// A host's scan builds an instance, asks for its state and deletes it. None of that may create
// even the folder; only a real change, flushed by the timer, writes the file.
TEST_F (ApplicationSettingsFile, AHostsScanCreatesNoFileTheFirstChangeDoes)
{
    const auto file = ApplicationSettings::getSettingsFile();
    EXPECT_FALSE (file.getParentDirectory().exists());

    // A scan: construct, ask, delete.
    {
        DorvikAudioProcessor scanned;
        juce::MemoryBlock state;
        scanned.getStateInformation (state);
    }

    EXPECT_FALSE (file.getParentDirectory().exists());

    DorvikAudioProcessor processor;
    // Inverting whatever the default is guarantees a change without depending on that default.
    processor.showTooltip = ! processor.showTooltip;
    // The tests call the timer tick directly; it is the point where changed settings reach the
    // file.
    processor.timerCallback();
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (ApplicationSettingsFile, ChangedKeysAreWrittenAtOnce)
{
    // Four settings of different kinds change before one tick, and that single tick must write all
    // of them.
    DorvikAudioProcessor processor;
    processor.lockColoursTab = true;
    processor.showTooltip = false;
    processor.floatingSettingsWindowState = "10 20 300 400";
    processor.checkForBetaVersions = true;
    processor.timerCallback();

    const auto file = FreshUserFolder::readSettingsFile();
    EXPECT_TRUE (file->getBoolValue ("lockColoursTab"));
    EXPECT_FALSE (file->getBoolValue ("showTooltip", true));
    EXPECT_EQ (file->getValue ("floatingSettingsWindowState"), "10 20 300 400");
    EXPECT_TRUE (file->getBoolValue ("checkForBetaVersions"));

    // A new instance starts with the lock unless its host state says otherwise.
    DorvikAudioProcessor next;
    // With no host state given, the new instance takes both values from the file written above.
    EXPECT_TRUE (next.lockColoursTab);
    EXPECT_FALSE (next.showTooltip);

    // The instance's own state with one attribute overridden, restored as a host would restore it.
    auto state = next.createStateXml ({}, true);
    state->setAttribute ("lockColoursTab", 0);
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*state, chunk);
    next.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_FALSE (next.lockColoursTab);

    // ... which then goes back into the file.
    next.timerCallback();
    // The value taken from the host state reaches the file on the next tick.
    EXPECT_FALSE (FreshUserFolder::readSettingsFile()->getBoolValue ("lockColoursTab", true));
}

// Every file-stored entry of the table is moved away from its current value, and then written and
// read back through a second instance.
TEST_F (ApplicationSettingsFile, EverySettingOfTheFileIsWrittenWhenChangedAndReadByTheNextInstance)
{
    // The user's own settings, as the file has always held them.
    const juce::StringArray fileKeys { "lockViewTab", "lockColoursTab", "lockSyncTab", "lockMiscTab",
                                       "floatingSettingsWindowState", "showMousePositionInfo", "interfaceSizeInPercent",
                                       "automaticallyCheckForUpdates", "checkForBetaVersions", "showTooltip" };
    juce::StringArray tableKeys;
    std::map<juce::String, juce::var> changed;

    {
        DorvikAudioProcessor first;

        for (const auto& entry : SettingsTable::entries())
        {
            if (! entry.isStoredIn (SettingsTable::settingsFile))
                continue;

            tableKeys.add (entry.key);
            // ChangedSetting picks a value different from the current one. The assert catches a
            // setter that ignores or alters it.
            changed[entry.key] = ChangedSetting::of (entry, entry.get (first));
            entry.set (first, changed[entry.key]);
            ASSERT_EQ (entry.get (first), changed[entry.key]) << entry.key;
        }

        // One tick writes every change before `first` is destroyed at the end of the block.
        first.timerCallback();
    }

    // The comparison is element by element, so adding, dropping or reordering a file key in the
    // table fails here.
    EXPECT_EQ (tableKeys, fileKeys);
    const auto file = FreshUserFolder::readSettingsFile();
    DorvikAudioProcessor next;

    for (const auto& entry : SettingsTable::entries())
    {
        if (! entry.isStoredIn (SettingsTable::settingsFile))
            continue;

        SCOPED_TRACE (entry.key);
        // The file holds each value in its var string form.
        EXPECT_EQ (file->getValue (entry.key), changed[entry.key].toString());
        EXPECT_EQ (entry.get (next), changed[entry.key]);
    }
}

// The interface size set in one instance spreads to the others and to the file.
TEST_F (ApplicationSettingsFile, InterfaceSizeIsSharedByAllInstances)
{
    DorvikAudioProcessor a;
    DorvikAudioProcessor b;

    a.interfaceSizeInPercent = 150.0;
    // a's tick publishes 150 and b's tick takes it; after b's second tick the file holds 150.
    a.timerCallback();
    b.timerCallback();
    EXPECT_EQ (b.interfaceSizeInPercent, 150.0);
    b.timerCallback();
    EXPECT_EQ (FreshUserFolder::readSettingsFile()->getDoubleValue ("interfaceSizeInPercent"), 150.0);

    // A new instance starts from the shared size, not from the default.
    DorvikAudioProcessor c;
    EXPECT_EQ (c.interfaceSizeInPercent, 150.0);

    // An instance that took a size over never hands it back over a newer one.
    a.interfaceSizeInPercent = 200.0;
    a.timerCallback();
    b.timerCallback();
    a.interfaceSizeInPercent = 250.0;
    a.timerCallback();
    b.timerCallback();
    c.timerCallback();
    EXPECT_EQ (b.interfaceSizeInPercent, 250.0);
    EXPECT_EQ (c.interfaceSizeInPercent, 250.0);
    EXPECT_EQ (FreshUserFolder::readSettingsFile()->getDoubleValue ("interfaceSizeInPercent"), 250.0);
}

// The expected values show a range of 50 to 400. 1e9 clamps to 400, nan becomes 100, "abc" reads
// as 0 and clamps to 50 like -20, and 230 is kept.
TEST_F (ApplicationSettingsFile, HostileValuesAreBroughtIntoRange)
{
    struct Case
    {
        const char* size;
        double expected;
    };

    for (const auto& c : { Case { "1e9", 400.0 }, Case { "nan", 100.0 }, Case { "abc", 50.0 }, Case { "-20", 50.0 },
                           Case { "230", 230.0 } })
    {
        FreshUserFolder::clear();
        // The smallest int64 as the check time and a 5000-character window state are written too.
        // Construction must get through them, and the window state ends up empty.
        writeSettings ({ { "interfaceSizeInPercent", c.size },
                         { "timeOfLastUpdateCheck", "-9223372036854775808" },
                         { "floatingSettingsWindowState", juce::String::repeatedString ("x", 5000) } });
        DorvikAudioProcessor processor;
        EXPECT_EQ (processor.interfaceSizeInPercent, c.expected) << c.size;
        EXPECT_TRUE (processor.floatingSettingsWindowState.isEmpty());
    }

    // A size set out of range by a caller is brought back as well.
    DorvikAudioProcessor processor;
    // An infinite size set at run time becomes 100 on the next tick.
    processor.interfaceSizeInPercent = std::numeric_limits<double>::infinity();
    processor.timerCallback();
    EXPECT_EQ (processor.interfaceSizeInPercent, 100.0);
}

// For each damaged content, construction must not take lockViewTab from it, and a change flushed
// afterwards must leave the bytes untouched.
TEST_F (ApplicationSettingsFile, ADamagedFileIsNeitherReadNorOverwritten)
{
    const auto file = ApplicationSettings::getSettingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    // Truncated XML; bytes that are no UTF-8 (the framework's parser would
    // read past them); the framework's binary form claiming 2^31 entries.
    const juce::MemoryBlock damaged[] = {
        juce::MemoryBlock ("<PROPERTIES><VALUE name=\"lockViewTab\" val=\"1\"/>", 47),
        juce::MemoryBlock ("<PROPERTIES><VALUE name=\"lockViewTab\" val=\"\xf4", 44),
        juce::MemoryBlock ("PROP\xff\xff\xff\x7f", 8),
    };

    for (const auto& content : damaged)
    {
        ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));

        DorvikAudioProcessor processor;
        // lockViewTab defaults to false, so true here would mean the damaged file was read.
        EXPECT_FALSE (processor.lockViewTab);
        // A change that would normally be written, to show the damaged file is not replaced.
        processor.showTooltip = false;
        processor.timerCallback();

        juce::MemoryBlock after;
        file.loadFileAsData (after);
        EXPECT_EQ (after, content);
    }
}

// Three instances change different keys; every key must end up in the file, not just the last
// writer's.
TEST_F (ApplicationSettingsFile, InstancesInOneProcessKeepEachOthersKeys)
{
    DorvikAudioProcessor a;
    DorvikAudioProcessor b;
    DorvikAudioProcessor c;

    // One settings object for all of them.
    EXPECT_EQ (a.settings, b.settings);
    EXPECT_EQ (a.settings, c.settings);

    // One key per instance, each written a tick after the other.
    a.lockViewTab = true;
    a.timerCallback();
    b.showTooltip = false;
    b.timerCallback();
    c.lockMiscTab = true;
    c.timerCallback();

    // The interface size reaches the others through the registry, and each
    // then writes it as well.
    a.interfaceSizeInPercent = 125.0;
    a.lockColoursTab = true;
    // a publishes the size; the first round of b and c takes it over, and the second round settles
    // the writes they then make.
    a.timerCallback();
    b.timerCallback();
    c.timerCallback();
    b.timerCallback();
    c.timerCallback();

    const auto file = FreshUserFolder::readSettingsFile();
    EXPECT_TRUE (file->getBoolValue ("lockViewTab"));
    EXPECT_FALSE (file->getBoolValue ("showTooltip", true));
    EXPECT_TRUE (file->getBoolValue ("lockMiscTab"));
    EXPECT_TRUE (file->getBoolValue ("lockColoursTab"));
    EXPECT_EQ (file->getDoubleValue ("interfaceSizeInPercent"), 125.0);
}

// This instance has already read the file when another writer adds lockSyncTab. Its own change
// must keep that key instead of writing back its older copy.
TEST_F (ApplicationSettingsFile, KeysWrittenByAnotherProcessSurviveAChange)
{
    DorvikAudioProcessor processor;

    // Another process (another host, a standalone meter) writes its key
    // after this instance read the file.
    {
        auto other = FreshUserFolder::readSettingsFile();
        other->setValue ("lockSyncTab", true);
        ASSERT_TRUE (other->save());
    }

    processor.showTooltip = false;
    processor.timerCallback();

    const auto file = FreshUserFolder::readSettingsFile();
    EXPECT_TRUE (file->getBoolValue ("lockSyncTab"));
    EXPECT_FALSE (file->getBoolValue ("showTooltip", true));
}

TEST_F (ApplicationSettingsFile, AChangeWaitsForTheLockOfAnotherProcess)
{
    DorvikAudioProcessor processor;
    // A first change creates the file, so the child below has something to parse.
    processor.lockMiscTab = true;
    processor.timerCallback();
    const auto file = ApplicationSettings::getSettingsFile();
    ASSERT_TRUE (file.existsAsFile());

    // Through this pipe the child tells the parent that it holds the lock.
    int pipeEnds[2];
    ASSERT_EQ (::pipe (pipeEnds), 0);
    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // Another process of the program: it reads the file under the lock,
        // takes its time, and writes it back with its own key added.
        juce::InterProcessLock lock (ApplicationSettings::getProcessLockName());

        // Exit codes 2, 3 and 4 tell the parent's waitpid check which step of the child failed.
        if (! lock.enter())
            ::_exit (2);

        auto xml = juce::parseXML (file);

        if (xml == nullptr)
            ::_exit (3);

        auto* value = xml->createNewChildElement ("VALUE");
        value->setAttribute ("name", "lockSyncTab");
        value->setAttribute ("val", "1");
        // Signals only after the lock is held, then keeps holding it for 400 ms before writing.
        [[maybe_unused]] const auto written = ::write (pipeEnds[1], "L", 1);
        ::usleep (400 * 1000);
        ::_exit (xml->writeTo (file) ? 0 : 4);
    }

    // Blocks until the child holds the lock, so the change below surely meets it.
    char locked = 0;
    ASSERT_EQ (::read (pipeEnds[0], &locked, 1), 1);
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);

    // This change waits until the other process has written, and keeps its key.
    const auto start = juce::Time::getMillisecondCounter();
    processor.showTooltip = false;
    processor.timerCallback();
    const auto waited = juce::Time::getMillisecondCounter() - start;

    int status = -1;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    ASSERT_EQ (WEXITSTATUS (status), 0);

    // 250 ms rather than 400 leaves room for the time that passes between the child's signal and
    // `start`.
    EXPECT_GE (waited, 250u);
    const auto settings = FreshUserFolder::readSettingsFile();
    EXPECT_TRUE (settings->getBoolValue ("lockSyncTab"));
    EXPECT_FALSE (settings->getBoolValue ("showTooltip", true));
}

TEST_F (ApplicationSettingsFile, AHostileWindowStateNeverReachesTheSettingsFile)
{
    DorvikAudioProcessor processor;
    // A good value is stored first, so each refusal below shows as this value staying.
    processor.floatingSettingsWindowState = "10 20 300 400";
    processor.timerCallback();

    // From a host state: refused on reading.
    auto state = processor.createStateXml ({}, true);
    // The endless text inside a restored host state must be refused while it is being read.
    state->setAttribute ("floatingSettingsWindowState", endlessXml);
    setHostState (processor, *state);
    ASSERT_EQ (processor.floatingSettingsWindowState, "10 20 300 400");

    // From the view: refused on writing.
    processor.floatingSettingsWindowState = endlessXml;
    {
        // The tick runs under a Watchdog, because a write that handed this text to the framework's
        // parser would never return.
        const Watchdog watchdog (20, "writing the settings file");
        processor.timerCallback();
    }

    EXPECT_EQ (FreshUserFolder::readSettingsFile()->getValue ("floatingSettingsWindowState"), "10 20 300 400");
    // Nothing with markup may reach the host state either.
    EXPECT_FALSE (processor.createStateXml ({}, true)->getStringAttribute ("floatingSettingsWindowState").contains ("<"));
}

TEST_F (ApplicationSettingsFile, ASettingsFileTheFrameworkCannotParseIsLeftAlone)
{
    // The endless text with its angle brackets escaped, as it would appear inside an attribute
    // value.
    const auto escaped = juce::String ("&lt;a&gt;&lt;?x?&gt;b&lt;/a&gt;");

    struct Case
    {
        const char* what;
        juce::String text;
    };

    const Case cases[] = {
        { "an instruction inside a value element",
          "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"lockViewTab\" val=\"1\"/>"
          "<VALUE name=\"x\">" + endlessXml + "</VALUE></PROPERTIES>" },
        { "an escaped instruction in the window state",
          "<PROPERTIES><VALUE name=\"lockViewTab\" val=\"1\"/>"
          "<VALUE name=\"floatingSettingsWindowState\" val=\"" + escaped + "\"/></PROPERTIES>" },
        { "an escaped instruction in another key",
          "<PROPERTIES><VALUE name=\"lockViewTab\" val=\"1\"/>"
          "<VALUE name=\"showTooltip\" val=\"" + escaped + "\"/></PROPERTIES>" },
        { "an escaped instruction in the first generation's startup setting",
          "<PROPERTIES><VALUE name=\"lockViewTab\" val=\"1\"/>"
          "<VALUE name=\"startup setting\" val=\"&lt;DorvikState&gt;&lt;?x?&gt;b&lt;/DorvikState&gt;\"/></PROPERTIES>" },
        // Nested deeper than the parser's recursion survives, in the file or
        // escaped in a value that the framework parses again when it saves.
        { "a value element nested 50,000 levels deep",
          "<PROPERTIES><VALUE name=\"lockViewTab\" val=\"1\"/>" + HostileXml::deep ("VALUE", 50000, "name=\"x\"")
              + "</PROPERTIES>" },
        { "a value element nested 65 levels deep",
          "<PROPERTIES><VALUE name=\"lockViewTab\" val=\"1\"/>" + HostileXml::deep ("VALUE", 64, "name=\"x\"")
              + "</PROPERTIES>" },
        { "an escaped startup setting nested 50,000 levels deep",
          juce::String ("<PROPERTIES><VALUE name=\"lockViewTab\" val=\"1\"/><VALUE name=\"startup setting\" val=\"")
              + "&lt;DorvikState&gt;" + juce::String::repeatedString ("&lt;a&gt;", 49999)
              + juce::String::repeatedString ("&lt;/a&gt;", 49999) + "&lt;/DorvikState&gt;\"/></PROPERTIES>" },
        { "60,000 attributes",
          "<PROPERTIES><VALUE name=\"lockViewTab\" val=\"1\"/>" + HostileXml::wide ("VALUE", 60000, "name=\"x\"")
              + "</PROPERTIES>" },
        { "an entity that expands into itself", HostileXml::selfExpandingEntity ("PROPERTIES", "") },
        // The framework writes a null line break for an element after text
        // when it turns a value held as XML into text.
        { "a value element mixing text and elements",
          "<PROPERTIES><VALUE name=\"lockViewTab\" val=\"1\"/><VALUE name=\"x\"><a>text<b><c/></b></a></VALUE></PROPERTIES>" },
    };

    const auto file = ApplicationSettings::getSettingsFile();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from an emptied folder holding only its own text, whose bytes are kept
        // for the check at the end.
        FreshUserFolder::clear();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (c.text));
        const auto content = contentOf (file);

        const Watchdog watchdog (20, "reading or writing the settings file");
        DorvikAudioProcessor processor;
        // Most cases set lockViewTab to 1, so reading true would mean the file was taken in.
        EXPECT_FALSE (processor.lockViewTab);
        EXPECT_FALSE (processor.floatingSettingsWindowState.contains ("<"));
        // Two changes that would normally be written; the file must still come out byte for byte
        // the same.
        processor.showTooltip = ! processor.showTooltip;
        processor.lockColoursTab = true;
        processor.timerCallback();
        EXPECT_EQ (contentOf (file), content);
    }

    // A good file right after them is read again.
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"lockViewTab\" val=\"1\"/></PROPERTIES>"));
    DorvikAudioProcessor processor;
    EXPECT_TRUE (processor.lockViewTab);
}

// A window state with a well-formed frame suffix is kept in memory, in the file and in the host
// state. Markup inside it, or a word other than "frame", is refused, and the earlier value stays.
TEST_F (ApplicationSettingsFile, AWindowStateWithTheWindowManagersFrameIsKept)
{
    // The framework adds the frame's borders on Linux once a window manager
    // has framed the window.
    const struct
    {
        const char* state;
        bool kept;
    } cases[] = {
        { "10 20 380 700 frame 24 1 1 1", true },
        { "fs 0 0 380 700 frame 24 1 1 1", true },
        { "10 20 380 700 frame 24 <x/> 1 1", false },
        { "10 20 380 700 framed 24 1 1 1", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        DorvikAudioProcessor processor;
        // A known good value is stored first, so a refusal shows as this value surviving.
        processor.floatingSettingsWindowState = "10 20 300 400";
        processor.timerCallback();
        processor.floatingSettingsWindowState = c.state;
        processor.timerCallback();

        // A refused state falls back to the value stored before it, in all three places.
        const juce::String expected = c.kept ? c.state : "10 20 300 400";
        EXPECT_EQ (processor.floatingSettingsWindowState, expected);
        EXPECT_EQ (FreshUserFolder::readSettingsFile()->getValue ("floatingSettingsWindowState"), expected);
        EXPECT_EQ (processor.createStateXml ({}, true)->getStringAttribute ("floatingSettingsWindowState"), expected);
    }
}
