// The per-user settings file and the process-wide interface size.

#include "processor/DorvikAudioProcessor.h"
#include "support/FreshUserFolder.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    constexpr juce::int64 dayInMilliseconds = 86400000;

    // Writes the given keys into the settings file and saves it. ASSERT_TRUE here ends only this
    // helper, not the calling test.
    void writeSettings (const std::map<juce::String, juce::String>& values)
    {
        auto file = FreshUserFolder::readSettingsFile();

        for (const auto& [key, value] : values)
            file->setValue (key, value);

        ASSERT_TRUE (file->save());
    }
}

// Every test starts and ends with the user folder cleared, so no settings pass from one test to
// another.
class ApplicationSettingsFile : public ::testing::Test
{
protected:
    void SetUp() override { FreshUserFolder::clear(); }
    void TearDown() override { FreshUserFolder::clear(); }
};

TEST_F (ApplicationSettingsFile, SettingsFileLivesInThePellwynFolder)
{
    const auto file = ApplicationSettings::getSettingsFile();
    EXPECT_EQ (file.getFullPathName(),
               juce::File ("~/.config/Pellwyn/Dorvik 2/Dorvik settings.xml").getFullPathName());
    // The user presets folder sits beside the settings file.
    EXPECT_EQ (ApplicationSettings::getUserPresetsFolder(), file.getParentDirectory().getChildFile ("User Presets"));
}

// Constructing the processor runs the bookkeeping. With automatic checks on and the last check 8
// days old, it writes a time no earlier than just before construction. At 6 days old, or with
// checks off, the stored time is left exactly as written.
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
        // Each case clears the folder again, because all cases run inside one test.
        FreshUserFolder::clear();
        const auto last = juce::String (juce::Time::currentTimeMillis() - c.ageInDays * dayInMilliseconds);
        writeSettings ({ { "automaticallyCheckForUpdates", c.automaticallyCheck }, { "timeOfLastUpdateCheck", last } });

        const auto before = juce::Time::currentTimeMillis();
        DorvikAudioProcessor processor;
        const auto written = FreshUserFolder::readSettingsFile()->getValue ("timeOfLastUpdateCheck").getLargeIntValue();

        if (c.rewritten)
            EXPECT_GE (written, before) << c.ageInDays << " days";
        else
            EXPECT_EQ (juce::String (written), last) << c.ageInDays << " days, check " << c.automaticallyCheck;
    }
}

TEST_F (ApplicationSettingsFile, AFirstStartCreatesTheFile)
{
    // A processor built with no settings file present creates one.
    EXPECT_FALSE (ApplicationSettings::getSettingsFile().exists());
    DorvikAudioProcessor processor;
    EXPECT_TRUE (ApplicationSettings::getSettingsFile().existsAsFile());
}

TEST_F (ApplicationSettingsFile, ChangedKeysAreWrittenAtOnce)
{
    DorvikAudioProcessor processor;
    processor.lockColoursTab = true;
    processor.showTooltip = false;
    processor.floatingSettingsWindowState = "10 20 300 400";
    processor.checkForBetaVersions = true;
    // timerCallback() is where changed fields reach the file, so it runs before the file is read
    // back.
    processor.timerCallback();

    const auto file = FreshUserFolder::readSettingsFile();
    EXPECT_TRUE (file->getBoolValue ("lockColoursTab"));
    EXPECT_FALSE (file->getBoolValue ("showTooltip", true));
    EXPECT_EQ (file->getValue ("floatingSettingsWindowState"), "10 20 300 400");
    EXPECT_TRUE (file->getBoolValue ("checkForBetaVersions"));

    // A new instance starts with the lock unless its host state says otherwise.
    DorvikAudioProcessor next;
    // The second processor reads lockColoursTab and showTooltip from the file the first one wrote.
    EXPECT_TRUE (next.lockColoursTab);
    EXPECT_FALSE (next.showTooltip);

    // The host state carries its own lockColoursTab. Restoring it with 0 overrides the file's
    // value, and the next timer tick writes that value back.
    auto state = next.createStateXml ({}, true);
    state->setAttribute ("lockColoursTab", 0);
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*state, chunk);
    next.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_FALSE (next.lockColoursTab);

    // ... which then goes back into the file.
    next.timerCallback();
    EXPECT_FALSE (FreshUserFolder::readSettingsFile()->getBoolValue ("lockColoursTab", true));
}

TEST_F (ApplicationSettingsFile, InterfaceSizeIsSharedByAllInstances)
{
    DorvikAudioProcessor a;
    DorvikAudioProcessor b;

    a.interfaceSizeInPercent = 150.0;
    // a's tick must come before b's for b to see 150. b's second tick writes the size, and a
    // processor created afterwards starts with it.
    a.timerCallback();
    b.timerCallback();
    EXPECT_EQ (b.interfaceSizeInPercent, 150.0);
    b.timerCallback();
    EXPECT_EQ (FreshUserFolder::readSettingsFile()->getDoubleValue ("interfaceSizeInPercent"), 150.0);

    DorvikAudioProcessor c;
    EXPECT_EQ (c.interfaceSizeInPercent, 150.0);
}

TEST_F (ApplicationSettingsFile, HostileValuesAreBroughtIntoRange)
{
    struct Case
    {
        const char* size;
        double expected;
    };

    // Sizes read from the file are brought into the range 50 to 400. 1e9 becomes 400, "abc" parses
    // as 0 and becomes 50, -20 also becomes 50, NaN falls back to 100, and 230 is kept.
    for (const auto& c : { Case { "1e9", 400.0 }, Case { "nan", 100.0 }, Case { "abc", 50.0 }, Case { "-20", 50.0 },
                           Case { "230", 230.0 } })
    {
        FreshUserFolder::clear();
        writeSettings ({ { "interfaceSizeInPercent", c.size },
                         { "timeOfLastUpdateCheck", "-9223372036854775808" },
                         { "floatingSettingsWindowState", juce::String::repeatedString ("x", 5000) } });
        DorvikAudioProcessor processor;
        EXPECT_EQ (processor.interfaceSizeInPercent, c.expected) << c.size;
        // An over-long window state from the file is dropped, leaving the field empty.
        EXPECT_TRUE (processor.floatingSettingsWindowState.isEmpty());
    }

    // A size set out of range by a caller is brought back as well.
    DorvikAudioProcessor processor;
    // Infinity set directly goes back to 100 at the next timer tick, not to 400.
    processor.interfaceSizeInPercent = std::numeric_limits<double>::infinity();
    processor.timerCallback();
    EXPECT_EQ (processor.interfaceSizeInPercent, 100.0);
}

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

    // For each damaged content, a new processor must start with lockViewTab off. Even after a
    // changed setting and a timer tick, the file must stay byte for byte as it was.
    for (const auto& content : damaged)
    {
        ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));

        DorvikAudioProcessor processor;
        EXPECT_FALSE (processor.lockViewTab);
        processor.showTooltip = false;
        processor.timerCallback();

        juce::MemoryBlock after;
        file.loadFileAsData (after);
        EXPECT_EQ (after, content);
    }
}
