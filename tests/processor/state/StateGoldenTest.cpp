// What users have stored stays readable and is written again the same: a
// host state, a preset file and the settings file written by an earlier
// build (the files in golden/) are read and written again byte for byte.
//
// DORVIK_WRITE_GOLDEN=1 writes the files anew from this build instead; do
// that only for a deliberate change of the stored form, never to make this
// test pass.

#include "processor/DorvikAudioProcessor.h"
#include "processor/presets/PresetManager.h"
#include "processor/state/ApplicationSettings.h"
#include "processor/state/SettingsTable.h"
#include "support/FreshUserFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    const juce::File goldenFolder { DORVIK_GOLDEN_DIR };

    bool writingGolden() { return std::getenv ("DORVIK_WRITE_GOLDEN") != nullptr; }

    // Every setting away from its default, the same way in every run.
    void setEverySettingAwayFromItsDefault (DorvikAudioProcessor& processor)
    {
        const juce::ScopedLock lock (processor.getStateLock());
        int index = 0;

        for (const auto& entry : SettingsTable::entries())
        {
            const auto current = entry.get (processor);
            ++index;

            if (current.isBool())
                entry.set (processor, ! (bool) current);
            else if (current.isInt())
                entry.set (processor, (int) current + 3);
            else if (current.isDouble())
                entry.set (processor, (double) current + 1.5);
            else if (entry.group == SettingsTable::Group::colours)
                entry.set (processor, juce::String::formatted ("ff%02x%02x%02x", index * 5, 255 - index * 3, index * 7));
            else if (entry.refersTo (&DorvikAudioProcessor::floatingSettingsWindowState))
                entry.set (processor, juce::String ("40 60 520 480"));
        }
    }

    // The instance's age and the update check's date differ in every run.
    juce::String withoutRunDependentParts (juce::String text)
    {
        for (const char* name : { "instanceAgeWhenStateWasSaved", "timeOfLastUpdateCheck" })
        {
            auto xml = juce::parseXML (text);

            if (xml == nullptr)
                return text;

            xml->removeAttribute (name);

            for (auto* child : xml->getChildIterator())
                if (child->getStringAttribute ("name") == name)
                {
                    xml->removeChildElement (child, true);
                    break;
                }

            text = xml->toString();
        }

        return text;
    }

    void compareWithGolden (const juce::String& fileName, const juce::String& written)
    {
        const auto golden = goldenFolder.getChildFile (fileName);

        if (writingGolden())
        {
            ASSERT_TRUE (golden.replaceWithText (written, false, false, "\n"));
            return;
        }

        ASSERT_TRUE (golden.existsAsFile()) << golden.getFullPathName();
        EXPECT_EQ (withoutRunDependentParts (written).toStdString(),
                   withoutRunDependentParts (golden.loadFileAsString()).toStdString())
            << fileName;
    }

    juce::String hostStateText (DorvikAudioProcessor& processor)
    {
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        return xml != nullptr ? xml->toString() : juce::String();
    }
}

// Outside the unnamed namespace: the test classes derive from it, also when
// this file is compiled in a batch with others.
class StateGolden : public ::testing::Test
{
protected:
    void SetUp() override { FreshUserFolder::clear(); }
    void TearDown() override { FreshUserFolder::clear(); }
};

TEST_F (StateGolden, AHostStateIsReadAndWrittenAgainByteForByte)
{
    DorvikAudioProcessor processor;

    if (writingGolden())
    {
        setEverySettingAwayFromItsDefault (processor);
        processor.adjustmentGainParameter->setValueNotifyingHost (processor.adjustmentGainParameter->convertTo0to1 (-4.25f));
        processor.syncGroupParameter->setValueNotifyingHost (processor.syncGroupParameter->convertTo0to1 (7.0f));
        processor.enableAdjustmentParameter->setValueNotifyingHost (0.0f);
        // Paused, as the transport rules set above leave a stopped instance.
        processor.pauseParameter->setValueNotifyingHost (1.0f);
        compareWithGolden ("host-state.xml", hostStateText (processor));
        return;
    }

    const auto golden = goldenFolder.getChildFile ("host-state.xml").loadFileAsString();
    ASSERT_TRUE (golden.isNotEmpty());
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (golden), chunk);
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

    compareWithGolden ("host-state.xml", hostStateText (processor));
}

TEST_F (StateGolden, APresetFileIsReadAndWrittenAgainByteForByte)
{
    DorvikAudioProcessor processor;
    auto& presets = processor.presets;
    const auto file = PresetManager::getUserPresetsFolder().getChildFile ("Golden.xml");

    if (writingGolden())
    {
        setEverySettingAwayFromItsDefault (processor);
        ASSERT_TRUE (presets.saveAsNewPreset ("Golden"));
        compareWithGolden ("preset.xml", file.loadFileAsString());
        return;
    }

    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (goldenFolder.getChildFile ("preset.xml").copyFileTo (file));
    presets.reloadPresets();
    presets.setCurrentPresetIndex (0);
    ASSERT_EQ (presets.getPresetName (0), "Golden");
    presets.applySelectedPreset();

    // Written from what the instance took from the file, not copied.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (presets.saveAsNewPreset ("Golden"));
    compareWithGolden ("preset.xml", file.loadFileAsString());
}

TEST_F (StateGolden, TheSettingsFileIsWrittenAndReadAsBefore)
{
    {
        DorvikAudioProcessor processor;
        setEverySettingAwayFromItsDefault (processor);
        processor.timerCallback();
        compareWithGolden ("settings.xml", ApplicationSettings::getSettingsFile().loadFileAsString());
    }

    if (writingGolden())
        return;

    // A fresh instance reads the same values back from the golden file.
    FreshUserFolder::clear();
    const auto settingsFile = ApplicationSettings::getSettingsFile();
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (goldenFolder.getChildFile ("settings.xml").copyFileTo (settingsFile));

    DorvikAudioProcessor fromFile;
    const auto golden = juce::parseXML (goldenFolder.getChildFile ("settings.xml"));
    ASSERT_NE (golden, nullptr);
    int compared = 0;

    for (const auto& entry : SettingsTable::entries())
    {
        if (const auto* value = golden->getChildByAttribute ("name", entry.key))
        {
            EXPECT_EQ (entry.get (fromFile).toString(), value->getStringAttribute ("val")) << entry.key;
            ++compared;
        }
    }

    EXPECT_EQ (compared, golden->getNumChildElements());
}
