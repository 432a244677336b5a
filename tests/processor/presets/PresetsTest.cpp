// Factory presets, user preset files and their propagation between instances.

#include "processor/DorvikAudioProcessor.h"
#include "processor/state/SettingsTable.h"
#include "processor/presets/FactoryPresets.h"
#include "support/FreshProcessor.h"
#include "support/FreshUserFolder.h"
#include "support/HostileXml.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace
{
    juce::File presetsFolder()
    {
        return PresetManager::getUserPresetsFolder();
    }

    // Every file and folder below the folder, sorted, one per line.
    juce::String fileNamesIn (const juce::File& folder)
    {
        juce::StringArray names;

        // The search is recursive, and paths are taken relative to the folder, so results do not
        // depend on where the test folder lies. A missing or empty folder gives "".
        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            names.add (file.getRelativePathFrom (folder));

        // Sorting ignores case, so "AGCOM…" comes before "a_b.xml", and '_' sorts after letters,
        // so "___.._evil.xml" comes last.
        names.sort (true);
        return names.joinIntoString ("|");
    }

    // ASSERT_* in a void helper only returns from the helper; the calling test goes on after a
    // failed write.
    void writeFile (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    // Linear search by shown name. The first match wins, and -1 means the name is not listed.
    int indexIn (PresetManager& presets, const juce::String& name)
    {
        for (int i = 0; i < presets.getNumberOfPresets(); ++i)
            if (presets.getPresetName (i) == name)
                return i;

        return -1;
    }

    // "(none)" stands for a negative currentPresetIndex, which getPresetName would otherwise turn
    // into "".
    juce::String selectedName (PresetManager& presets)
    {
        return presets.currentPresetIndex < 0 ? juce::String ("(none)")
                                              : presets.getPresetName (presets.currentPresetIndex);
    }

    // A full disk for this process: no file may grow beyond the given size
    // (an empty file can still be created).
    class FullDisk
    {
    public:
        // Lowers only the soft limit on file size, keeping the hard one. SIGXFSZ is ignored so
        // that a write beyond the limit fails with an error instead of ending the test process.
        explicit FullDisk (rlim_t bytesLeft)
        {
            ::getrlimit (RLIMIT_FSIZE, &previous);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit small = previous;
            small.rlim_cur = bytesLeft;
            ::setrlimit (RLIMIT_FSIZE, &small);
        }

        // Restores the old limit first, then the old handler, so no later write can raise an
        // ignored signal under the small limit.
        ~FullDisk()
        {
            ::setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

    private:
        // The limits and handler in force before construction, put back by the destructor.
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };
}

class Presets : public FreshProcessor
{
protected:
    // The manager of the fixture's processor; FreshProcessor owns the processor and may replace it
    // (see the migration tests).
    PresetManager& presets() { return processor->presets; }

    int indexOf (const juce::String& name)
    {
        for (int i = 0; i < presets().getNumberOfPresets(); ++i)
            if (presets().getPresetName (i) == name)
                return i;

        return -1;
    }

    // Selecting by name only sets the index. The timerCallback is what applies the preset to the
    // processor's fields; the tests read integratedTarget right after select and rely on it.
    void select (const juce::String& name)
    {
        const int index = indexOf (name);
        ASSERT_GE (index, 0) << name;
        presets().setCurrentPresetIndex (index);
        // Without this tick the processor would keep its previous values, as the later comparisons
        // of integratedTarget would show.
        processor->timerCallback();
    }
};

TEST_F (Presets, FactoryPresetsAreSortedNaturally)
{
    // Natural, case-insensitive order: "+9" comes before "+18" because the numbers are compared by
    // value, "AES … streaming" comes before "AES … US", and "Apple" comes before "ARIB".
    const juce::StringArray expected {
        "AES AGOTTVS TD1006 Australia", "AES AGOTTVS TD1006 EU", "AES AGOTTVS TD1006 Japan",
        "AES AGOTTVS TD1006 streaming", "AES AGOTTVS TD1006 US", "AGCOM 219/09/CSP (Italy)", "Apple Music (approx.)",
        "ARIB TR-B32 (Japan)", "ATSC A/85 old (2009) (US)", "ATSC A/85, PRSS, CALM Act (US)", "Big numbers",
        "EBU R 128 +9 scale, LU", "EBU R 128 +9 scale, LUFS", "EBU R 128 +9 scale, LUFS, live",
        "EBU R 128 +18 scale, LU", "EBU R 128 +18 scale, LUFS", "Faders-up mix, fader only", "Faders-up mix, I & S",
        "Light blue", "Monochrome", "Netflix", "Notebook", "OP-59 (Australia)", "Spotify (approx.)",
        "Target I-12, LU", "Target I-14, LU", "Target I-16, LU", "Target I-20, LU", "Target S-12, LU",
        "Target S-14, LU", "Target S-16, LU", "Target S-20, LU", "YouTube (approx.)"
    };

    // A fresh user folder holds no user presets, so all 33 listed presets are factory ones.
    ASSERT_EQ (presets().getNumberOfFactoryPresets(), 33);
    ASSERT_EQ (presets().getNumberOfPresets(), 33);

    for (int i = 0; i < 33; ++i)
    {
        EXPECT_EQ (presets().getPresetName (i), expected[i]);
        // Factory presets are marked readOnly, which is what keeps saving and deleting away from
        // them in later tests.
        EXPECT_TRUE (presets().getPreset (i)->getBoolAttribute ("readOnly"));
        EXPECT_EQ (presets().getPreset (i)->getStringAttribute ("applicationVersion"), "2.1.0");
    }

    // Indices outside 0..32 give an empty name rather than failing.
    EXPECT_EQ (presets().getPresetName (33), "");
    EXPECT_EQ (presets().getPresetName (-1), "");
}

TEST_F (Presets, FactoryPresetsCarryTheirDistinctiveValues)
{
    struct Case
    {
        const char* preset;
        const char* key;
        const char* value;
    };

    const Case cases[] = {
        { "EBU R 128 +9 scale, LUFS", "truePeakTolerance", "-1.0" },
        { "EBU R 128 +9 scale, LUFS", "loudnessBarMinValue", "-41" },
        { "EBU R 128 +9 scale, LUFS", "integratedTarget", "-23.0" },
        { "EBU R 128 +9 scale, LUFS", "backgroundColour", "ff000000" },
        { "EBU R 128 +9 scale, LUFS, live", "integratedUpperTolerance", "1.0" },
        { "EBU R 128 +9 scale, LUFS, live", "integratedTarget", "-23.0" },
        { "EBU R 128 +9 scale, LU", "relativeScaleOffset", "-23" },
        { "EBU R 128 +9 scale, LU", "integratedLoudnessRelativeTextColour", "0" },
        { "EBU R 128 +18 scale, LU", "loudnessBarMinValue", "-59" },
        { "EBU R 128 +18 scale, LUFS", "relativeScaleOffset", "0" },
        { "EBU R 128 +18 scale, LUFS", "loudnessBarMaxValue", "-5" },
        { "AGCOM 219/09/CSP (Italy)", "shortTermUpperTolerance", "6.0" },
        { "AGCOM 219/09/CSP (Italy)", "truePeakTolerance", "-2.0" },
        { "ARIB TR-B32 (Japan)", "integratedUpperTolerance", "2.0" },
        { "ARIB TR-B32 (Japan)", "truePeakTolerance", "-1.0" },
        { "ATSC A/85, PRSS, CALM Act (US)", "integratedTarget", "-24.0" },
        { "ATSC A/85 old (2009) (US)", "integratedMeasurementMethod", "1" },
        { "ATSC A/85 old (2009) (US)", "truePeakTolerance", "-2.0" },
        { "OP-59 (Australia)", "integratedLowerTolerance", "-1.0" },
        { "AES AGOTTVS TD1006 streaming", "loudnessBarMinValue", "-28" },
        { "AES AGOTTVS TD1006 streaming", "showMomentaryLoudnessHistory", "0" },
        { "AES AGOTTVS TD1006 streaming", "backgroundColour", "ff080028" },
        { "AES AGOTTVS TD1006 streaming", "shortTermLoudnessLowerToleranceColour", "ffff8800" },
        { "AES AGOTTVS TD1006 EU", "loudnessBarMaxValue", "-5" },
        { "AES AGOTTVS TD1006 EU", "captionsColour", "ff757fad" },
        { "AES AGOTTVS TD1006 US", "showMaximumShortTermLoudness", "0" },
        { "AES AGOTTVS TD1006 Japan", "integratedUpperTolerance", "1.0" },
        { "AES AGOTTVS TD1006 Japan", "integratedTarget", "-24.0" },
        { "AES AGOTTVS TD1006 Australia", "truePeakTolerance", "-2.0" },
        { "Apple Music (approx.)", "loudnessBarMaxValue", "2" },
        { "Spotify (approx.)", "shortTermTarget", "-14.0" },
        { "Netflix", "integratedTarget", "-27.0" },
        { "Netflix", "integratedMeasurementMethod", "1" },
        { "YouTube (approx.)", "integratedTarget", "-13.0" },
        { "YouTube (approx.)", "loudnessBarMinValue", "-28" },
        { "Target I-12, LU", "integratedLoudnessRelativeTextColour", "ede700" },
        { "Target I-12, LU", "shortTermLoudnessOverColour", "ff004977" },
        { "Target I-12, LU", "truePeakTolerance", "0.0" },
        { "Target I-14, LU", "relativeScaleOffset", "-14" },
        { "Target I-16, LU", "integratedTarget", "-16.0" },
        { "Target I-20, LU", "integratedUpperTolerance", "3.0" },
        { "Target S-12, LU", "showIntegratedLoudnessBar", "0" },
        { "Target S-12, LU", "shortTermLoudnessLowColour", "ff28851a" },
        { "Target S-14, LU", "shortTermTarget", "-14.0" },
        { "Target S-16, LU", "integratedTarget", "-16.0" },
        { "Target S-20, LU", "relativeScaleOffset", "-20" },
        { "Faders-up mix, I & S", "editorHeight", "580" },
        { "Faders-up mix, I & S", "helpOffColour", "555555" },
        { "Faders-up mix, I & S", "syncGroup", "1" },
        { "Faders-up mix, I & S", "adjustWhenPlaybackStops", "1" },
        { "Faders-up mix, fader only", "editorWidth", "87" },
        { "Faders-up mix, fader only", "shortTermUpperTolerance", "6.0" },
        { "Big numbers", "loudnessBarWidth", "-154" },
        { "Big numbers", "adjustmentSectionWidth", "-19" },
        { "Big numbers", "integratedTarget", "0.0" },
        { "Light blue", "backgroundColour", "ffc9d5e5" },
        { "Light blue", "momentaryLoudnessSumColour", "2d0c00ff" },
        { "Monochrome", "loudnessRangeTextColour", "80ffffff" },
        { "Monochrome", "integratedLoudnessRelativeTextColour", "ff000000" },
        { "Notebook", "loudnessHistoryTimeRange", "60" },
        { "Notebook", "showMomentaryLoudnessHistory", "0" },
        { "Notebook", "integratedLoudnessLowColour", "ff00079d" },
    };

    for (const auto& c : cases)
    {
        // A misspelt preset name gives index -1; the ASSERT stops before the null check could be
        // passed and the pointer used.
        const auto* preset = presets().getPreset (indexOf (c.preset));
        ASSERT_NE (preset, nullptr) << c.preset;
        // When both sides are plain numbers, "-23" and "-23.0" are compared as doubles. Colours
        // such as "ff000000" or "ede700" contain letters and are compared as text, while a colour
        // "0" passes the numeric test.
        const juce::String value = preset->getStringAttribute (c.key);

        // Numbers written as doubles may have another text; their value counts.
        if (value.containsOnly ("-0123456789.") && juce::String (c.value).containsOnly ("-0123456789."))
            EXPECT_DOUBLE_EQ (value.getDoubleValue(), juce::String (c.value).getDoubleValue()) << c.preset << ": " << c.key;
        else
            EXPECT_EQ (value, c.value) << c.preset << ": " << c.key;
    }
}

TEST_F (Presets, FactoryPresetsHoldOnlyKeysAPresetCarries)
{
    // The factory presets are written as the preset files' own text; a key
    // misspelt there would be ignored on loading without a word.
    juce::StringArray keys { "applicationVersion", "presetName", "readOnly", "syncGroup" };

    // The allowed keys are every settings-table entry stored in a preset, plus the four
    // bookkeeping attributes listed above.
    for (const auto& entry : SettingsTable::entries())
        if (entry.isStoredIn (SettingsTable::preset))
            keys.add (entry.key);

    for (int i = 0; i < presets().getNumberOfFactoryPresets(); ++i)
    {
        // Any attribute outside that set fails, naming the preset and the key, because loading
        // would drop it silently.
        const auto* preset = presets().getPreset (i);

        for (int a = 0; a < preset->getNumAttributes(); ++a)
            EXPECT_TRUE (keys.contains (preset->getAttributeName (a)))
                << presets().getPresetName (i) << ": " << preset->getAttributeName (a);
    }
}

TEST_F (Presets, WithoutAStartupPresetTheStreamingPresetIsApplied)
{
    // With no startup.xml a new instance applies the default factory preset: target -16 with ±1
    // tolerances and a bar from -28 to -1.
    EXPECT_EQ (processor->integratedTarget, -16.0);
    EXPECT_EQ (processor->integratedUpperTolerance, 1.0);
    EXPECT_EQ (processor->integratedLowerTolerance, -1.0);
    EXPECT_EQ (processor->shortTermUpperTolerance, 1.0);
    EXPECT_EQ (processor->loudnessBarMinValue, -28);
    EXPECT_EQ (processor->loudnessBarMaxValue, -1);
    EXPECT_EQ (presets().getPresetName (presets().currentPresetIndex), FactoryPresets::defaultName);
    // A loaded index equal to the current one means the selection has been applied.
    EXPECT_EQ (presets().loadedPresetIndex, presets().currentPresetIndex);
}

TEST_F (Presets, NewPresetsGetSafeUniqueFileNamesAndKeepTheirNames)
{
    // Three "Mix" give "Mix", "Mix copy" and "Mix copy 2". '/' becomes '_', leading dots become
    // '_', and inner dots stay, so "../../evil" gives "___.._evil". Shown names keep their
    // original text.
    const juce::StringArray names { "Mix", "Mix", "Mix", "a/b", "../../evil", "AGCOM 219/09/CSP (Italy)" };

    for (const auto& name : names)
    {
        presets().saveAsNewPreset (name);
        EXPECT_FALSE (presets().presetFileError) << presets().presetFileErrorPath;
        EXPECT_EQ (presets().getPresetName (presets().currentPresetIndex), name);
        EXPECT_EQ (presets().loadedPresetIndex, presets().currentPresetIndex);
    }

    // Only the files named; no folder was created for "a/b" or the path with "..".
    EXPECT_EQ (fileNamesIn (presetsFolder()),
               "AGCOM 219_09_CSP (Italy).xml|a_b.xml|Mix copy 2.xml|Mix copy.xml|Mix.xml|___.._evil.xml");

    // Nothing was written beside the folder either (no setting changed, so
    // no settings file).
    EXPECT_EQ (fileNamesIn (FreshUserFolder::settingsFolder()).upToFirstOccurrenceOf ("|", false, false),
               "User Presets");
    // Its parent holds only the app's folder and the presets below it, so no name escaped the
    // presets folder.
    EXPECT_EQ (fileNamesIn (FreshUserFolder::settingsFolder().getParentDirectory()),
               "Dorvik 2|Dorvik 2/User Presets|"
               "Dorvik 2/User Presets/AGCOM 219_09_CSP (Italy).xml|Dorvik 2/User Presets/a_b.xml|"
               "Dorvik 2/User Presets/Mix copy 2.xml|Dorvik 2/User Presets/Mix copy.xml|Dorvik 2/User Presets/Mix.xml|"
               "Dorvik 2/User Presets/___.._evil.xml");

    // After a reload the user presets are listed before the 33 factory ones. Their order among
    // themselves is not checked, hence the sort on both sides.
    presets().reloadPresets();
    ASSERT_EQ (presets().getNumberOfPresets(), 33 + names.size());
    juce::StringArray listed;
    for (int i = 0; i < names.size(); ++i)
        listed.add (presets().getPresetName (i));
    listed.sort (false);
    auto sortedNames = names;
    sortedNames.sort (false);
    EXPECT_EQ (listed, sortedNames);
}

TEST_F (Presets, SafeFileNamesOnlyChangeWhatMustChange)
{
    // Printable names with spaces, digits and brackets pass unchanged.
    EXPECT_EQ (PresetManager::toSafeFileName ("Mix 2 (final)"), "Mix 2 (final)");
    // Only a leading dot is replaced: ".hidden" becomes "_hidden", and ".." becomes "__".
    EXPECT_EQ (PresetManager::toSafeFileName (".hidden"), "_hidden");
    EXPECT_EQ (PresetManager::toSafeFileName (".."), "__");
    // An empty name still gives a file name, "_".
    EXPECT_EQ (PresetManager::toSafeFileName (""), "_");
    // Each character that is reserved on some file system, and the newline, becomes a single '_'.
    EXPECT_EQ (PresetManager::toSafeFileName ("a\\b:c*d?e\"f<g>h|i\nj"), "a_b_c_d_e_f_g_h_i_j");
    // Non-ASCII letters are kept as they are.
    EXPECT_EQ (PresetManager::toSafeFileName (juce::CharPointer_UTF8 ("R\xc3\xa9glage")), juce::CharPointer_UTF8 ("R\xc3\xa9glage"));
    // 300 euro signs take 900 bytes in UTF-8; the name is cut to 200 bytes at most.
    EXPECT_LE (PresetManager::toSafeFileName (juce::String::repeatedString ("\xe2\x82\xac", 300)).getNumBytesAsUTF8(), 200u);
}

TEST_F (Presets, PresetFilesHoldExactlyTheirAttributes)
{
    // Saves a user preset and the startup preset, so both formats can be compared.
    presets().saveAsNewPreset ("Mix");
    presets().saveStartupPreset();

    const auto mix = juce::parseXML (presetsFolder().getChildFile ("Mix.xml"));
    const auto startup = juce::parseXML (presetsFolder().getChildFile ("startup.xml"));
    ASSERT_NE (mix, nullptr);
    ASSERT_NE (startup, nullptr);

    // A preset file is the preset state plus applicationName and fileName. isEquivalentTo with
    // false also requires the same attribute order.
    auto expected = processor->createStateXml ("Mix", false);
    expected->setAttribute ("applicationName", "Dorvik");
    expected->setAttribute ("fileName", "Mix.xml");
    EXPECT_TRUE (mix->isEquivalentTo (expected.get(), false));

    // The startup preset keeps the adjustment and pause switches but not the gain or the tab
    // locks.
    EXPECT_TRUE (startup->hasAttribute ("enableLoudnessAdjustment"));
    EXPECT_TRUE (startup->hasAttribute ("pauseLoudnessMeasurement"));
    EXPECT_FALSE (startup->hasAttribute ("adjustmentGain"));
    EXPECT_FALSE (startup->hasAttribute ("lockViewTab"));
}

TEST_F (Presets, ReplacingWritesTheSelectedUserPresetOnly)
{
    // Replacing rewrites the file named by the preset's fileName attribute.
    presets().saveAsNewPreset ("Mix");
    processor->integratedTarget = -19.0;
    presets().saveCurrentPreset();
    EXPECT_EQ (juce::parseXML (presetsFolder().getChildFile ("Mix.xml"))->getStringAttribute ("integratedTarget"), "-19.0");
    EXPECT_EQ (presets().getPreset (presets().currentPresetIndex)->getStringAttribute ("fileName"), "Mix.xml");

    // A factory preset is never written.
    select ("Netflix");
    // Saving with a factory preset selected leaves the folder unchanged and raises no error.
    const auto before = fileNamesIn (presetsFolder());
    presets().saveCurrentPreset();
    EXPECT_EQ (fileNamesIn (presetsFolder()), before);
    EXPECT_FALSE (presets().presetFileError);
}

TEST_F (Presets, SubFolderPresetsAreReplacedAndDeletedInTheirOwnFile)
{
    // Two files with the same name in different folders; saving and deleting must go to the file
    // the preset was read from, not to the top-level file of that name.
    writeFile (presetsFolder().getChildFile ("Same.xml"), "<DorvikState presetName='Top' integratedTarget='-20.0'/>");
    writeFile (presetsFolder().getChildFile ("sub/Same.xml"), "<DorvikState presetName='Sub' integratedTarget='-21.0'/>");
    presets().reloadPresets();

    select ("Sub");
    EXPECT_EQ (processor->integratedTarget, -21.0);
    processor->integratedTarget = -25.0;
    presets().saveCurrentPreset();
    EXPECT_EQ (juce::parseXML (presetsFolder().getChildFile ("sub/Same.xml"))->getStringAttribute ("integratedTarget"), "-25.0");
    EXPECT_EQ (juce::parseXML (presetsFolder().getChildFile ("Same.xml"))->getStringAttribute ("presetName"), "Top");

    // Deleting removes only sub/Same.xml; "Top" stays listed.
    presets().deleteCurrentPreset();
    EXPECT_FALSE (presets().presetFileError);
    EXPECT_FALSE (presetsFolder().getChildFile ("sub/Same.xml").exists());
    EXPECT_TRUE (presetsFolder().getChildFile ("Same.xml").exists());
    EXPECT_EQ (indexOf ("Sub"), -1);
    EXPECT_GE (indexOf ("Top"), 0);
}

TEST_F (Presets, DeletingLeavesNoSelectionAndAMissingFileIsAnError)
{
    presets().saveAsNewPreset ("One");
    presets().saveAsNewPreset ("Two");
    // Deleting the selected "Two" leaves nothing selected internally, while getCurrentPresetIndex
    // reports 0.
    presets().deleteCurrentPreset();
    EXPECT_EQ (presets().currentPresetIndex, -1);
    EXPECT_EQ (presets().getCurrentPresetIndex(), 0);
    EXPECT_FALSE (presetsFolder().getChildFile ("Two.xml").exists());

    select ("One");
    // The file was removed outside the manager: deleting reports the error with its path, and
    // "One" stays listed.
    ASSERT_TRUE (presetsFolder().getChildFile ("One.xml").deleteFile());
    presets().deleteCurrentPreset();
    EXPECT_TRUE (presets().presetFileError);
    EXPECT_EQ (presets().presetFileErrorPath, presetsFolder().getChildFile ("One.xml").getFullPathName());
    EXPECT_GE (indexOf ("One"), 0);

    // Factory presets and read-only user presets stay.
    presets().presetFileError = false;
    // A user preset file marked readOnly is neither deleted nor rewritten. Its text stays byte for
    // byte, and no error is set.
    writeFile (presetsFolder().getChildFile ("Locked.xml"), "<DorvikState presetName='Locked' readOnly='1'/>");
    presets().reloadPresets();
    select ("Locked");
    presets().deleteCurrentPreset();
    presets().saveCurrentPreset();
    EXPECT_TRUE (presetsFolder().getChildFile ("Locked.xml").exists());
    EXPECT_EQ (presetsFolder().getChildFile ("Locked.xml").loadFileAsString(), "<DorvikState presetName='Locked' readOnly='1'/>");
    EXPECT_FALSE (presets().presetFileError);
}

TEST_F (Presets, AnUnwritableFolderIsReportedAndNothingIsLostInMemory)
{
    // A file where the folder should be: nothing can be created in it.
    FreshUserFolder::settingsFolder().createDirectory();
    // A plain file at the folder's path, so creating the folder and the files in it fails.
    presetsFolder().replaceWithText ("in the way");

    processor->integratedTarget = -22.0;
    // Even though the file fails, the preset is added and selected with the current values, and
    // the processor keeps -22.
    presets().saveAsNewPreset ("Mix");
    EXPECT_TRUE (presets().presetFileError);
    EXPECT_EQ (presets().presetFileErrorPath, presetsFolder().getChildFile ("Mix.xml").getFullPathName());
    EXPECT_EQ (presets().getPresetName (presets().currentPresetIndex), "Mix");
    EXPECT_EQ (presets().getPreset (presets().currentPresetIndex)->getStringAttribute ("integratedTarget"), "-22.0");
    EXPECT_EQ (processor->integratedTarget, -22.0);
}

TEST_F (Presets, DamagedPresetFilesAreSkipped)
{
    // Only good.xml is valid. The others are truncated, have the wrong root element, are empty,
    // binary, or not .xml.
    writeFile (presetsFolder().getChildFile ("good.xml"), "<DorvikState presetName='Good'/>");
    writeFile (presetsFolder().getChildFile ("truncated.xml"), "<DorvikState presetName='Trunc");
    writeFile (presetsFolder().getChildFile ("other.xml"), "<Other presetName='Other'/>");
    writeFile (presetsFolder().getChildFile ("empty.xml"), "");
    writeFile (presetsFolder().getChildFile ("binary.xml"), juce::String::repeatedString ("\x01\x02", 50));
    writeFile (presetsFolder().getChildFile ("notxml.txt"), "<DorvikState presetName='Text'/>");

    // A processing instruction followed by text inside the element, which
    // the framework's parser never returns from.
    writeFile (presetsFolder().getChildFile ("endless.xml"), "<DorvikState presetName='Endless'><?x?>text</DorvikState>");

    // A lead byte whose continuation would lie past the end of the text.
    const char invalidUtf8[] = "<DorvikState presetName=\"\xf0";
    // Written as raw bytes, because a juce::String would not keep the lone lead byte.
    ASSERT_TRUE (presetsFolder().getChildFile ("invalid.xml").replaceWithData (invalidUtf8, sizeof (invalidUtf8) - 1));
    juce::FileOutputStream huge (presetsFolder().getChildFile ("huge.xml"));
    // 2 << 20 is 2,097,152 bytes of 'a' in one attribute.
    huge << "<DorvikState presetName='Huge' x='" << juce::String::repeatedString ("a", 2 << 20) << "'/>";
    huge.flush();

    // Nested deeper than the framework's parser survives, or so wide that it
    // stalls: one such file once took every new instance down.
    writeFile (presetsFolder().getChildFile ("deep.xml"), HostileXml::deep ("DorvikState", 50000, "presetName='Deep'"));
    // Only 65 levels deep and in a subfolder, yet it is still expected to be skipped.
    writeFile (presetsFolder().getChildFile ("sub/deep.xml"), HostileXml::deep ("DorvikState", 65, "presetName='Deep2'"));
    writeFile (presetsFolder().getChildFile ("wide.xml"), HostileXml::wide ("DorvikState", 60000, "presetName='Wide'"));
    writeFile (presetsFolder().getChildFile ("entity.xml"), HostileXml::selfExpandingEntity ("DorvikState", "presetName='E'"));

    // 33 factory presets plus "Good" make 34. User presets come first, so "Good" is at index 0.
    presets().reloadPresets();
    EXPECT_EQ (presets().getNumberOfPresets(), 34);
    EXPECT_EQ (presets().getPresetName (0), "Good");
    EXPECT_EQ (presets().getPreset (0)->getStringAttribute ("fileName"), "good.xml");
}

TEST_F (Presets, TheStartupPresetIsUniqueAndStartsTheNextInstance)
{
    processor->integratedTarget = -27.0;
    processor->backgroundColour = "ff224466";
    // Saving twice leaves one startup.xml, not "startup copy.xml".
    presets().saveStartupPreset();
    presets().saveStartupPreset();
    EXPECT_EQ (fileNamesIn (presetsFolder()), "startup.xml");

    // The locks of the settings file are not in force for the startup preset.
    processor->lockViewTab = true;
    processor->lockColoursTab = true;
    // The tick lets the locks reach the stored settings, which the new instance reads, as
    // lockViewTab shows.
    processor->timerCallback();

    DorvikAudioProcessor next;
    EXPECT_TRUE (next.lockViewTab);
    EXPECT_EQ (next.integratedTarget, -27.0);
    // The locked view tab does not stop the startup preset's target from applying, and the startup
    // preset is selected.
    EXPECT_EQ (next.presets.getPresetName (next.presets.currentPresetIndex), "startup");

    // Not when it replaces a fresh state either (Pro Tools saves one right
    // after creating the instance), though the locks are read by then.
    next.setHostType (juce::PluginHostType::AvidProTools);
    // A state built by this instance, changed in two locked values, then loaded as a host chunk
    // with each age in turn.
    auto state = next.createStateXml ({}, true);
    state->setAttribute ("integratedTarget", "-30.0");
    state->setAttribute ("backgroundColour", "ff000000");
    state->removeAttribute ("instanceAgeWhenStateWasSaved");

    for (const char* age : { "600", "120" })
    {
        state->setAttribute ("instanceAgeWhenStateWasSaved", age);
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (*state, chunk);
        next.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    // After both loads the locks still hold, and the target and colour are the startup preset's.
    EXPECT_TRUE (next.lockViewTab);
    EXPECT_TRUE (next.lockColoursTab);
    EXPECT_EQ (next.integratedTarget, -27.0);
    EXPECT_EQ (next.backgroundColour, "ff224466");
}

TEST_F (Presets, ALockedViewKeepsTheScaleButTakesTheColours)
{
    // The view lock is set before selecting, so the tick during select sees it.
    processor->lockViewTab = true;
    select ("EBU R 128 +9 scale, LU");
    // Scale values stay at the default preset's 0 and -28, while the colours come from the
    // selected preset.
    EXPECT_EQ (processor->relativeScaleOffset, 0);
    EXPECT_EQ (processor->loudnessBarMinValue, -28);
    EXPECT_EQ (processor->integratedLoudnessRelativeTextColour, "0");
    EXPECT_EQ (processor->backgroundColour, "ff000000");
}

TEST_F (Presets, AnotherInstanceSeesANewPresetWithinOneTick)
{
    // One tick of each instance first, so that both start from the same view of the files.
    DorvikAudioProcessor other;
    processor->timerCallback();
    other.timerCallback();

    presets().saveAsNewPreset ("Shared");
    // Before its timer runs, the other instance still lists only the factory presets.
    EXPECT_EQ (other.presets.getNumberOfPresets(), 33);

    // One tick of the other instance's 50 ms timer.
    other.timerCallback();
    EXPECT_EQ (other.presets.getNumberOfPresets(), 34);
    EXPECT_EQ (other.presets.getPresetName (0), "Shared");
    EXPECT_TRUE (other.presets.presetListChanged);

    // Nothing is reloaded again until the files change again.
    other.presets.presetListChanged = false;
    processor->timerCallback();
    other.timerCallback();
    // More than a second on the message loop and later ticks cause no reload, because the files
    // did not change again.
    MessageLoop::runFor (1100);
    other.timerCallback();
    EXPECT_FALSE (other.presets.presetListChanged);
}

TEST_F (Presets, HostSeesOneProgram)
{
    // The host sees a single program, whatever presets exist.
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 1);
    EXPECT_EQ (processor->getProgramName (0), "Current program");
}

TEST_F (Presets, FirstGenerationStartupSettingBecomesTheStartupPreset)
{
    // The fixture's processor is destroyed first, so the new one is created only after the old
    // setting has been saved.
    processor.reset();
    {
        auto settings = FreshUserFolder::readSettingsFile();
        settings->setValue ("startup setting", "<DorvikState integratedTarget='-20' backgroundColour='ff223344'/>");
        ASSERT_TRUE (settings->save());
    }

    // Creating the instance migrates the setting: it is applied, written as startup.xml, and
    // removed from the settings file.
    processor = std::make_unique<DorvikAudioProcessor>();
    EXPECT_EQ (processor->integratedTarget, -20.0);
    EXPECT_EQ (presets().getPresetName (presets().currentPresetIndex), "startup");
    EXPECT_TRUE (presetsFolder().getChildFile ("startup.xml").existsAsFile());
    EXPECT_FALSE (FreshUserFolder::readSettingsFile()->containsKey ("startup setting"));

    // The factory base preset was built from the migrated values.
    const auto* base = presets().getPreset (indexOf (FactoryPresets::baseName));
    EXPECT_EQ (base->getStringAttribute ("backgroundColour"), "ff223344");
}

TEST_F (Presets, TheSelectionFollowsItsPresetWhenAnotherInstanceChangesTheList)
{
    // Two user presets exist before the other instance is created, so both instances list them.
    presets().saveAsNewPreset ("Bbb");
    presets().saveAsNewPreset ("Ddd");
    DorvikAudioProcessor other;
    auto& theirs = other.presets;

    // What each instance's timer does when it learns that the files changed.
    const auto bothReload = [&]
    {
        presets().reloadPresets();
        theirs.reloadPresets();
    };

    // This instance has "Bbb" selected, the other one "Ddd".
    select ("Bbb");
    theirs.setCurrentPresetIndex (indexIn (theirs, "Ddd"));
    other.timerCallback();
    ASSERT_EQ (selectedName (theirs), "Ddd");

    // The other instance adds a preset in front of both.
    theirs.saveAsNewPreset ("Aaa");
    // "Aaa" moves every user preset down one index, yet this instance still has "Bbb" selected and
    // marked as loaded.
    bothReload();
    EXPECT_EQ (selectedName (presets()), "Bbb");
    EXPECT_EQ (presets().loadedPresetIndex, presets().currentPresetIndex);

    // "Replace" writes the selected preset's own file.
    processor->integratedTarget = -19.0;
    // Replace writes Bbb.xml, not the file now at Bbb's old index.
    presets().saveCurrentPreset();
    EXPECT_EQ (juce::parseXML (presetsFolder().getChildFile ("Bbb.xml"))->getStringAttribute ("integratedTarget"), "-19.0");
    EXPECT_NE (juce::parseXML (presetsFolder().getChildFile ("Aaa.xml"))->getStringAttribute ("integratedTarget"), "-19.0");

    // A selected factory preset stays selected as the user list grows.
    theirs.setCurrentPresetIndex (indexIn (theirs, "Netflix"));
    other.timerCallback();
    // A new user preset shifts the factory list too, but the other instance keeps "Netflix".
    presets().saveAsNewPreset ("Ccc");
    bothReload();
    EXPECT_EQ (selectedName (theirs), "Netflix");
    EXPECT_EQ (theirs.loadedPresetIndex, theirs.currentPresetIndex);

    // The selected preset deleted elsewhere: nothing is selected, and
    // "Delete" and "Replace" touch no other file.
    theirs.setCurrentPresetIndex (indexIn (theirs, "Bbb"));
    other.timerCallback();
    select ("Bbb");
    presets().deleteCurrentPreset();
    ASSERT_FALSE (presetsFolder().getChildFile ("Bbb.xml").exists());
    // After the reload the deleted preset is gone, so the other instance has nothing selected.
    bothReload();
    EXPECT_EQ (selectedName (theirs), "(none)");
    const auto before = fileNamesIn (presetsFolder());
    // With nothing selected, both delete and replace leave every file as it was.
    theirs.deleteCurrentPreset();
    theirs.saveCurrentPreset();
    EXPECT_EQ (fileNamesIn (presetsFolder()), before);
}

TEST_F (Presets, EverySaveReachesTheOtherInstancesAlsoWithinOneSecond)
{
    DorvikAudioProcessor other;
    other.timerCallback();

    // Each save is seen by the other instance after one tick of each.
    for (const char* name : { "One", "Two", "Three" })
    {
        presets().saveAsNewPreset (name);
        processor->timerCallback();
        other.timerCallback();
        EXPECT_GE (indexIn (other.presets, name), 0) << name;
    }

    // Deletes "Three", the current preset. The other instance then lists 33 factory presets plus
    // "One" and "Two", which makes 35.
    presets().deleteCurrentPreset();
    other.timerCallback();
    EXPECT_EQ (indexIn (other.presets, "Three"), -1);
    EXPECT_EQ (other.presets.getNumberOfPresets(), 35);
}

TEST_F (Presets, AFailedSaveLeavesNoFileBehind)
{
    {
        // A limit of 0 bytes: the file cannot grow at all, so the save fails.
        const FullDisk full (0);
        presets().saveAsNewPreset ("Mix");
    }

    EXPECT_TRUE (presets().presetFileError);
    // The failed save leaves no empty or partial file behind.
    EXPECT_FALSE (presetsFolder().getChildFile ("Mix.xml").exists());
    EXPECT_EQ (fileNamesIn (presetsFolder()), "");

    // The next save of that name takes the name itself.
    presets().presetFileError = false;
    // Since no "Mix.xml" remained, the name is free and no " copy" is added.
    presets().saveAsNewPreset ("Mix");
    EXPECT_FALSE (presets().presetFileError);
    EXPECT_EQ (fileNamesIn (presetsFolder()), "Mix.xml");
    EXPECT_NE (juce::parseXML (presetsFolder().getChildFile ("Mix.xml")), nullptr);
}

TEST_F (Presets, AStartupPresetThatCannotBeWrittenKeepsTheOldOne)
{
    processor->integratedTarget = -27.0;
    presets().saveStartupPreset();
    ASSERT_EQ (fileNamesIn (presetsFolder()), "startup.xml");

    processor->integratedTarget = -16.0;
    {
        const FullDisk full (0);
        // A startup preset that cannot be written returns false and sets the error.
        EXPECT_FALSE (presets().saveStartupPreset());
    }

    EXPECT_TRUE (presets().presetFileError);
    // The old startup.xml survives intact, and a new instance still starts with -27.
    EXPECT_EQ (fileNamesIn (presetsFolder()), "startup.xml");
    DorvikAudioProcessor next;
    EXPECT_EQ (next.integratedTarget, -27.0);

    // With room again it is replaced in place.
    presets().presetFileError = false;
    // Once there is room again, the file is replaced under the same name.
    EXPECT_TRUE (presets().saveStartupPreset());
    EXPECT_EQ (fileNamesIn (presetsFolder()), "startup.xml");
    DorvikAudioProcessor after;
    EXPECT_EQ (after.integratedTarget, -16.0);
}

TEST_F (Presets, AWriteCutShortCountsAsFailedAndKeepsThePreset)
{
    // A disk that fills up during the write: the framework's stream takes
    // the short write for a complete one.
    {
        // 64 bytes let the write start and stop partway, which must count as a failure.
        const FullDisk full (64);
        presets().saveAsNewPreset ("Mix");
    }

    EXPECT_TRUE (presets().presetFileError);
    EXPECT_EQ (fileNamesIn (presetsFolder()), "");

    presets().presetFileError = false;
    presets().saveAsNewPreset ("Mix");
    ASSERT_FALSE (presets().presetFileError);
    // The text of a complete save, to compare after a failed replace.
    const auto written = presetsFolder().getChildFile ("Mix.xml").loadFileAsString();

    processor->integratedTarget = -19.0;
    {
        const FullDisk full (64);
        // The replace fails partway, yet the old file text stays unchanged and no extra file
        // appears.
        presets().saveCurrentPreset();
    }

    EXPECT_TRUE (presets().presetFileError);
    EXPECT_EQ (presetsFolder().getChildFile ("Mix.xml").loadFileAsString(), written);
    EXPECT_EQ (fileNamesIn (presetsFolder()), "Mix.xml");
}

TEST_F (Presets, TheFirstGenerationStartupSettingStaysUntilItIsWritten)
{
    // The same first-generation setting as in the migration test, but this time the folder is
    // blocked.
    processor.reset();
    {
        auto settings = FreshUserFolder::readSettingsFile();
        settings->setValue ("startup setting", "<DorvikState integratedTarget='-20' backgroundColour='ff223344'/>");
        ASSERT_TRUE (settings->save());
    }

    // A file where the presets folder should be: the preset cannot be written.
    presetsFolder().replaceWithText ("in the way");
    // The migration cannot write startup.xml, so it reports an error and leaves the setting in
    // place.
    processor = std::make_unique<DorvikAudioProcessor>();
    EXPECT_TRUE (presets().presetFileError);
    EXPECT_TRUE (FreshUserFolder::readSettingsFile()->containsKey ("startup setting"));

    // Once the folder can be written, the next instance converts it.
    processor.reset();
    // With the blocking file gone, the next instance writes startup.xml and removes the setting.
    ASSERT_TRUE (presetsFolder().deleteFile());
    processor = std::make_unique<DorvikAudioProcessor>();
    EXPECT_TRUE (presetsFolder().getChildFile ("startup.xml").existsAsFile());
    EXPECT_FALSE (FreshUserFolder::readSettingsFile()->containsKey ("startup setting"));
}

TEST_F (Presets, ANameStartingWithATildeIsSaved)
{
    // Only a leading '~' is replaced; one inside the name stays.
    EXPECT_EQ (PresetManager::toSafeFileName ("~Mix"), "_Mix");
    EXPECT_EQ (PresetManager::toSafeFileName ("Mix~2"), "Mix~2");

    // The shown name keeps its tilde, while the file is "_Mix.xml".
    presets().saveAsNewPreset ("~Mix");
    EXPECT_FALSE (presets().presetFileError) << presets().presetFileErrorPath;
    EXPECT_EQ (selectedName (presets()), "~Mix");
    EXPECT_EQ (fileNamesIn (presetsFolder()), "_Mix.xml");

    // A second "~Mix" gets " copy" on the safe file name.
    presets().saveAsNewPreset ("~Mix");
    EXPECT_FALSE (presets().presetFileError) << presets().presetFileErrorPath;
    EXPECT_EQ (fileNamesIn (presetsFolder()), "_Mix copy.xml|_Mix.xml");
}

TEST_F (Presets, ReplacingWithNothingSelectedDoesNothing)
{
    // Deleting "Two" leaves no preset selected.
    presets().saveAsNewPreset ("One");
    presets().saveAsNewPreset ("Two");
    presets().deleteCurrentPreset();
    ASSERT_EQ (presets().currentPresetIndex, -1);
    const auto before = presetsFolder().getChildFile ("One.xml").loadFileAsString();

    processor->integratedTarget = -33.0;
    // With nothing selected, replacing writes no file. "One" keeps -16.0 in memory, the default
    // preset's target it was saved with.
    presets().saveCurrentPreset();
    EXPECT_EQ (presetsFolder().getChildFile ("One.xml").loadFileAsString(), before);
    EXPECT_EQ (presets().getPreset (indexOf ("One"))->getStringAttribute ("integratedTarget"), "-16.0");
    EXPECT_FALSE (presets().presetFileError);
}

TEST_F (Presets, NewNamesAreKeptOnOneLineAndBlankOrStartupNamesAreRefused)
{
    struct Case
    {
        juce::String typed;
        bool saved;
        juce::String kept;
    };

    // Names are trimmed, and newlines and control characters inside them become single spaces.
    // Names that are blank once trimmed, or equal to "startup", are refused; "startup 2" is
    // allowed.
    const Case cases[] = {
        { "  Mix  ", true, "Mix" },
        { "two\nlines\r\n", true, "two lines" },
        { juce::String ("bell\x07" "and tab\t"), true, "bell and tab" },
        { "   ", false, {} },
        { "\n\t", false, {} },
        { "startup", false, {} },
        { " startup\n", false, {} },
        { "startup 2", true, "startup 2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.quoted());
        const auto before = fileNamesIn (presetsFolder());
        // saveAsNewPreset returns whether it saved. A refused name adds no file.
        EXPECT_EQ (presets().saveAsNewPreset (c.typed), c.saved);

        if (c.saved)
            EXPECT_EQ (selectedName (presets()), c.kept);
        else
            EXPECT_EQ (fileNamesIn (presetsFolder()), before);
    }

    // The startup preset itself is still saved under its name, once.
    EXPECT_TRUE (presets().saveStartupPreset());
    // The startup preset itself is saved under the reserved name and becomes the selection.
    EXPECT_EQ (selectedName (presets()), "startup");
    EXPECT_TRUE (presets().saveStartupPreset());
    // The first and last positions match, so startup.xml appears once after two saves.
    EXPECT_EQ (fileNamesIn (presetsFolder()).indexOf ("startup.xml"), fileNamesIn (presetsFolder()).lastIndexOf ("startup.xml"));

    // Shown names: one line, and at most the shown length with the ellipsis.
    EXPECT_EQ (PresetManager::shownName ("a\nb"), "a b");
    // A 300-character name is cut to maximumShownLength characters, the last one being the
    // ellipsis U+2026.
    const auto shown = PresetManager::shownName (juce::String::repeatedString ("y", 300));
    EXPECT_EQ (shown.length(), PresetManager::maximumShownLength);
    EXPECT_TRUE (shown.endsWith (juce::String::charToString ((juce::juce_wchar) 0x2026)));
}
