// The state element: what an instance hands to the host and takes back, the
// first generation's elements, the tab locks and the safe ranges.

#include "processor/DorvikAudioProcessor.h"
#include "processor/state/SettingsTable.h"
#include "processor/state/StateXml.h"
#include "engine/TruePeakMeter.h"
#include "support/FreshProcessor.h"
#include "support/FreshUserFolder.h"
#include "support/HostileXml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace
{
    // Parses the text into an element. A parse failure is recorded as a test failure that quotes
    // the text, and the null pointer is still returned to the caller.
    std::unique_ptr<juce::XmlElement> element (const juce::String& text)
    {
        auto xml = juce::parseXML (text);
        EXPECT_NE (xml, nullptr) << text;
        return xml;
    }

    // Serialises the element into the binary chunk form that setStateInformation takes, so a test
    // can reach the processor the way a host does.
    juce::MemoryBlock chunkOf (const juce::XmlElement& xml)
    {
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (xml, chunk);
        return chunk;
    }

    // The framework's chunk form around raw text bytes.
    juce::MemoryBlock chunkWithText (const juce::MemoryBlock& text)
    {
        juce::MemoryBlock chunk;
        juce::MemoryOutputStream out (chunk, false);
        out.writeInt (0x21324356);
        // The length is written exactly as given, so a test can pair bytes that are not valid
        // UTF-8, or not well-formed XML, with a correct header. chunkOf cannot do that, because it
        // always serialises a parsed element.
        out.writeInt ((int) text.getSize());
        out.write (text.getData(), text.getSize());
        out.flush();
        return chunk;
    }

    // The host state without the instance's age, which differs between any
    // two instances.
    std::unique_ptr<juce::XmlElement> hostStateOf (const DorvikAudioProcessor& processor)
    {
        auto xml = processor.createStateXml ({}, true);
        // Without the age, two states can be compared with isEquivalentTo, either before and after
        // a load or across two instances.
        xml->removeAttribute ("instanceAgeWhenStateWasSaved");
        return xml;
    }

    // An element with some attributes, and what one key reads afterwards in
    // the state of a fresh instance that applied it.
    struct AttributeCase
    {
        // attributes is spliced into a DorvikState element, key is the attribute read back, and
        // expected is its exact text. An empty attributes string gives a bare element.
        const char* attributes;
        const char* key;
        const char* expected;
    };

    // Clearing the user folder first means the instance starts from the startup preset that ships
    // with the processor, not from a user's startup file. The second argument false applies the
    // element with the tab locks playing no part.
    juce::String valueAfterApplying (const juce::String& elementText, const char* key)
    {
        FreshUserFolder::clear();
        DorvikAudioProcessor fresh;
        fresh.loadStateFromXml (*element (elementText), false);
        return fresh.createStateXml ({}, true)->getStringAttribute (key);
    }

    // Keeps the attributes in document order, so tests can check both their count and their order.
    juce::StringArray attributeNames (const juce::XmlElement& xml)
    {
        juce::StringArray names;

        for (int i = 0; i < xml.getNumAttributes(); ++i)
            names.add (xml.getAttributeName (i));

        return names;
    }
}

// Each test gets the fixture's `processor`, built by FreshProcessor. The helpers here drive it
// through the host's binary entry point rather than loadStateFromXml.
class StateModel : public FreshProcessor
{
protected:
    // Goes through chunkOf and setStateInformation, the same path a host's restore takes, so that
    // path's checks and rules apply, unlike a direct loadStateFromXml.
    void setHostState (DorvikAudioProcessor& target, const juce::XmlElement& xml)
    {
        const auto chunk = chunkOf (xml);
        target.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    // A host state in which every key differs from the startup preset.
    static std::map<juce::String, juce::String> changedKeys()
    {
        // The round-trip test asserts that every value here differs from the startup preset. A
        // value that equals the default would make its check pass even if the key were never read.
        std::map<juce::String, juce::String> keys {
            { "editorWidth", "900" }, { "editorHeight", "500" }, { "loudnessBarWidth", "-60" },
            { "adjustmentSectionWidth", "-120" }, { "loudnessBarMinValue", "-50" }, { "loudnessBarMaxValue", "-10" },
            { "showIntegratedLoudnessHistory", "0" }, { "showLoudnessRangeHistory", "0" },
            { "showShortTermLoudnessHistory", "0" }, { "showMomentaryLoudnessHistory", "1" },
            { "showIntegratedLoudnessBar", "0" }, { "showLoudnessRangeBar", "0" }, { "showShortTermLoudnessBar", "0" },
            { "showMomentaryLoudnessBar", "0" }, { "loudnessHistoryTimeRange", "600" }, { "timeCaptionMode", "3" },
            { "showTruePeak", "0" }, { "truePeakTolerance", "-1.5" }, { "showMaximumShortTermLoudness", "0" },
            { "showMaximumMomentaryLoudness", "1" }, { "integratedUpperTolerance", "2.5" },
            { "integratedTarget", "-20.0" }, { "integratedLowerTolerance", "-2.5" },
            { "shortTermUpperTolerance", "3.5" }, { "shortTermTarget", "-19.0" }, { "shortTermLowerTolerance", "-3.5" },
            { "relativeScaleOffset", "-18" }, { "measureTruePeak", "0" }, { "automaticOversampling", "0" },
            { "oversamplingExponent", "3" }, { "integratedMeasurementMethod", "1" }, { "freezeLraOnSilence", "0" },
            { "adjustmentThreshold", "-40" }, { "syncGroup", "7" }, { "showSyncInMainWindow", "0" },
            { "resetWhenPlaybackStarts", "1" }, { "resetOnlyAtStart", "1" }, { "turnPauseOffWhenPlaybackStarts", "1" },
            { "pauseWhenPlaybackStops", "1" }, { "adjustWhenPlaybackStops", "1" },
            { "enableLoudnessAdjustment", "0" }, { "pauseLoudnessMeasurement", "1" }, { "adjustmentGain", "-7.25" },
            { "lockViewTab", "1" }, { "lockColoursTab", "1" }, { "lockSyncTab", "1" }, { "lockMiscTab", "1" },
            { "showFloatingSettingsWindow", "1" }, { "floatingSettingsWindowState", "120 80 600 400" },
            { "showMousePositionInfo", "0" },
        };

        // The counter is bumped before each use, so the first colour key gets ff112233 (0xff102030
        // + 0x00010203) and the second ff122436. Each key therefore gets its own distinct value.
        juce::uint32 colour = 0xff102030;

        for (const auto& key : StateXml::getColourKeys())
            keys[key.name] = juce::String::toHexString (colour += 0x00010203);

        return keys;
    }
};

TEST_F (StateModel, HostStateRoundTripReproducesEveryMember)
{
    const auto keys = changedKeys();
    // Starts from the instance's current host state, so every attribute the processor writes is
    // present and only the changed keys are overwritten.
    auto state = hostStateOf (*processor);

    for (const auto& [key, value] : keys)
    {
        // Every key must already be written, and with a value other than the startup one.
        // Otherwise a missing read would go unnoticed.
        ASSERT_TRUE (state->hasAttribute (key)) << key;
        ASSERT_NE (state->getStringAttribute (key), value) << key << " must differ from the startup preset";
        state->setAttribute (key, value);
    }

    setHostState (*processor, *state);
    // The age is removed from the applied state. What remains is the changed keys plus
    // applicationVersion and readOnly, which gives the count of keys.size() + 2 checked below.
    const auto applied = hostStateOf (*processor);

    for (const auto& [key, value] : keys)
        EXPECT_EQ (applied->getStringAttribute (key), value) << key;

    // Every key that is written is read back: the element covers the state.
    EXPECT_EQ (attributeNames (*applied).size(), (int) keys.size() + 2);

    // A second round trip, through the full binary chunk, into an instance that never saw the
    // changed values.
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    DorvikAudioProcessor restored;
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());

    // The false argument makes attribute order matter, so the restored instance must write the
    // same keys in the same order.
    EXPECT_TRUE (hostStateOf (restored)->isEquivalentTo (applied.get(), false));
    // The values also reach the live members and parameters. For example, "0" for
    // enableLoudnessAdjustment turns the enable parameter off, and "7" selects sync group index 7.
    EXPECT_FLOAT_EQ (restored.adjustmentGainParameter->get(), -7.25f);
    EXPECT_FALSE (restored.enableAdjustmentParameter->get());
    EXPECT_TRUE (restored.pauseParameter->get());
    EXPECT_EQ (restored.syncGroupParameter->getIndex(), 7);
    EXPECT_EQ (restored.floatingSettingsWindowState, "120 80 600 400");
    EXPECT_EQ (restored.backgroundColour, keys.at ("backgroundColour"));
}

TEST_F (StateModel, HostStateHasItsAttributesInTheirOrder)
{
    // This is the full host state, with the age left in, so the expected list ends with
    // instanceAgeWhenStateWasSaved.
    const auto xml = processor->createStateXml ({}, true);
    juce::StringArray expected;
    expected.addTokens ("applicationVersion readOnly editorWidth editorHeight loudnessBarWidth adjustmentSectionWidth "
                        "loudnessBarMinValue loudnessBarMaxValue showIntegratedLoudnessHistory showLoudnessRangeHistory "
                        "showShortTermLoudnessHistory showMomentaryLoudnessHistory showIntegratedLoudnessBar "
                        "showLoudnessRangeBar showShortTermLoudnessBar showMomentaryLoudnessBar loudnessHistoryTimeRange "
                        "timeCaptionMode showTruePeak truePeakTolerance showMaximumShortTermLoudness "
                        "showMaximumMomentaryLoudness integratedUpperTolerance integratedTarget integratedLowerTolerance "
                        "shortTermUpperTolerance shortTermTarget shortTermLowerTolerance relativeScaleOffset "
                        "measureTruePeak automaticOversampling oversamplingExponent integratedMeasurementMethod "
                        "freezeLraOnSilence adjustmentThreshold",
                        " ", {});

    // The colour keys sit between adjustmentThreshold and syncGroup, in the order getColourKeys
    // returns them.
    for (const auto& key : StateXml::getColourKeys())
        expected.add (key.name);

    expected.addTokens ("syncGroup showSyncInMainWindow resetWhenPlaybackStarts resetOnlyAtStart "
                        "turnPauseOffWhenPlaybackStarts pauseWhenPlaybackStops adjustWhenPlaybackStops "
                        "enableLoudnessAdjustment pauseLoudnessMeasurement adjustmentGain lockViewTab lockColoursTab "
                        "lockSyncTab lockMiscTab showFloatingSettingsWindow floatingSettingsWindowState "
                        "showMousePositionInfo instanceAgeWhenStateWasSaved",
                        " ", {});

    EXPECT_EQ (attributeNames (*xml), expected);
    // These are the startup preset's values as a fresh instance writes them, for example an
    // integrated target of -16.0.
    EXPECT_EQ (xml->getStringAttribute ("applicationVersion"), "2.1.0");
    EXPECT_EQ (xml->getStringAttribute ("readOnly"), "0");
    EXPECT_EQ (xml->getStringAttribute ("integratedTarget"), "-16.0");
    EXPECT_EQ (xml->getStringAttribute ("loudnessRangeColour"), "4c0000b6");
    // The age is only checked to be non-negative, because it depends on how long the instance has
    // existed.
    EXPECT_GE (xml->getDoubleAttribute ("instanceAgeWhenStateWasSaved"), 0.0);
}

TEST_F (StateModel, PresetsCarryNeitherGainNorLocks)
{
    // The second argument false produces a preset rather than a host state; the name "startup"
    // gets its own handling.
    const auto preset = processor->createStateXml ("Mix", false);
    const auto startup = processor->createStateXml ("startup", false);

    EXPECT_EQ (preset->getStringAttribute ("presetName"), "Mix");
    // presetName comes second, right after the first attribute.
    EXPECT_EQ (attributeNames (*preset)[1], "presetName");

    // A named preset carries no adjustment gain, enable, pause, tab locks, window state or age.
    // Applying a preset therefore cannot change these.
    for (const char* key : { "adjustmentGain", "enableLoudnessAdjustment", "pauseLoudnessMeasurement", "lockViewTab",
                             "lockMiscTab", "floatingSettingsWindowState", "instanceAgeWhenStateWasSaved" })
        EXPECT_FALSE (preset->hasAttribute (key)) << key;

    // The startup preset keeps enable and pause, but still leaves out the gain, the locks and the
    // mouse-position switch.
    EXPECT_TRUE (startup->hasAttribute ("enableLoudnessAdjustment"));
    EXPECT_TRUE (startup->hasAttribute ("pauseLoudnessMeasurement"));

    for (const char* key : { "adjustmentGain", "lockViewTab", "lockColoursTab", "showMousePositionInfo" })
        EXPECT_FALSE (startup->hasAttribute (key)) << key;
}

TEST_F (StateModel, FirstGenerationElementsAreConverted)
{
    // None of these elements has applicationVersion, unlike the later tests' elements. The cases
    // show the conversions: a tolerance of -25 reads as -2.5 and 1 reads as 0.0, with -1.0 when
    // the key is absent. A close colour fills both tolerance colours, and an old key never
    // overrides a current key that is also present.
    const AttributeCase cases[] = {
        { "maxTruePeakTolerance='1'", "truePeakTolerance", "0.0" },
        { "maxTruePeakTolerance='-25'", "truePeakTolerance", "-2.5" },
        { "", "truePeakTolerance", "-1.0" },
        { "measureTruePeak='0'", "showTruePeak", "0" },
        { "integratedLoudnessCloseColour='ff00aa00'", "integratedLoudnessUpperToleranceColour", "ff00aa00" },
        { "integratedLoudnessCloseColour='ff00aa00'", "integratedLoudnessLowerToleranceColour", "ff00aa00" },
        { "integratedLoudnessCloseTextColour='ff00bb00'", "integratedLoudnessUpperToleranceTextColour", "ff00bb00" },
        { "integratedLoudnessCloseTextColour='ff00bb00'", "integratedLoudnessLowerToleranceTextColour", "ff00bb00" },
        { "adjustToValue='-18'", "integratedTarget", "-18.0" },
        { "adjustToValue='-18' integratedTarget='-21'", "integratedTarget", "-21.0" },
        { "upperTolerance='3' lowerTolerance='-4'", "integratedLowerTolerance", "-4.0" },
        { "shortTermAdjustToValue='-19'", "shortTermTarget", "-19.0" },
        { "syncAdjustTo='1'", "syncGroup", "1" },
        { "syncResetAndPause='1'", "syncGroup", "1" },
        { "syncGroup='0' syncAdjustTo='1'", "syncGroup", "0" },
    };

    // Each case runs on its own fresh instance with a cleared user folder, so no case sees what an
    // earlier one applied.
    for (const auto& c : cases)
        EXPECT_EQ (valueAfterApplying (juce::String ("<DorvikState ") + c.attributes + "/>", c.key), c.expected)
            << c.attributes;

    // A close colour is ignored once the element has the tolerance colours.
    const auto current = processor->integratedLoudnessUpperToleranceColour;
    // This element has applicationVersion and both tolerance colours, so the close colour must not
    // overwrite the upper tolerance colour.
    processor->loadStateFromXml (*element ("<DorvikState applicationVersion='2.1.0' "
                                           "integratedLoudnessLowerToleranceColour='ff0000aa' "
                                           "integratedLoudnessUpperToleranceColour='ff0000bb' "
                                           "integratedLoudnessCloseColour='ff00aa00'/>"),
                                 false);
    EXPECT_EQ (processor->integratedLoudnessUpperToleranceColour, "ff0000bb");
    // Checks that the value really changed, so the equality above cannot pass on the value the
    // instance already had.
    EXPECT_NE (processor->integratedLoudnessUpperToleranceColour, current);
}

TEST_F (StateModel, ValuesAreBroughtIntoASafeRange)
{
    // Worked ranges from the cases below. The editor width clamps 0 to 10 and a huge value to
    // 8192. Swapped bar limits -10/-40 are exchanged, and equal limits -20/-20 give a maximum of
    // -19. A minimum of 500 becomes 199, and -5000 becomes -200. A history range of 0 becomes 4
    // and 2e9 becomes 14400. NaN and infinity fall back to the startup target of -16.0. A 16-digit
    // colour keeps its last 8 digits.
    const AttributeCase cases[] = {
        // Clamps of the element's own rules.
        { "relativeScaleOffset='3'", "relativeScaleOffset", "0" },
        { "relativeScaleOffset='-6'", "relativeScaleOffset", "-6" },
        { "oversamplingExponent='9'", "oversamplingExponent", "4" },
        { "oversamplingExponent='-2'", "oversamplingExponent", "0" },
        { "syncGroup='-3'", "syncGroup", "0" },
        { "syncGroup='40'", "syncGroup", "32" },
        // What the views could not lay out or draw.
        { "editorWidth='0' editorHeight='-5'", "editorWidth", "10" },
        { "editorWidth='0' editorHeight='-5'", "editorHeight", "10" },
        { "editorWidth='99999999999999999999999'", "editorWidth", "8192" },
        { "editorWidth='-2147483648'", "editorWidth", "10" },
        { "editorWidth='1200'", "editorWidth", "1200" },
        { "loudnessBarWidth='-2000000000'", "loudnessBarWidth", "-8192" },
        { "loudnessBarMinValue='-10' loudnessBarMaxValue='-40'", "loudnessBarMinValue", "-40" },
        { "loudnessBarMinValue='-10' loudnessBarMaxValue='-40'", "loudnessBarMaxValue", "-10" },
        { "loudnessBarMinValue='-20' loudnessBarMaxValue='-20'", "loudnessBarMaxValue", "-19" },
        { "loudnessBarMinValue='500' loudnessBarMaxValue='900'", "loudnessBarMinValue", "199" },
        { "loudnessBarMinValue='-5000' loudnessBarMaxValue='-1'", "loudnessBarMinValue", "-200" },
        { "loudnessHistoryTimeRange='25'", "loudnessHistoryTimeRange", "20" },
        { "loudnessHistoryTimeRange='0'", "loudnessHistoryTimeRange", "4" },
        { "loudnessHistoryTimeRange='2000000000'", "loudnessHistoryTimeRange", "14400" },
        { "loudnessHistoryTimeRange='3600'", "loudnessHistoryTimeRange", "3600" },
        { "timeCaptionMode='9'", "timeCaptionMode", "3" },
        { "integratedTarget='nan'", "integratedTarget", "-16.0" },
        { "integratedTarget='inf'", "integratedTarget", "-16.0" },
        { "integratedUpperTolerance='1e300'", "integratedUpperTolerance", "200.0" },
        { "integratedTarget='-18.5'", "integratedTarget", "-18.5" },
        { "adjustmentGain='nan'", "adjustmentGain", "0.0" },
        { "adjustmentGain='500'", "adjustmentGain", "60.0" },
        { "backgroundColour='ff10203040506070'", "backgroundColour", "40506070" },
        // The range the Misc tab offers.
        { "adjustmentThreshold='-500'", "adjustmentThreshold", "-70" },
        { "adjustmentThreshold='12'", "adjustmentThreshold", "0" },
        { "adjustmentThreshold='-45'", "adjustmentThreshold", "-45" },
    };

    for (const auto& c : cases)
    {
        // Unlike the conversion cases, each element here has applicationVersion, so only the range
        // rules act on it.
        const auto value = valueAfterApplying (juce::String ("<DorvikState applicationVersion='2.1.0' ") + c.attributes
                                                   + "/>",
                                               c.key);

        // The gain is compared as a number rather than as text, so only its value counts.
        if (juce::String (c.key) == "adjustmentGain")
            EXPECT_DOUBLE_EQ (value.getDoubleValue(), juce::String (c.expected).getDoubleValue()) << c.attributes;
        else
            EXPECT_EQ (value, c.expected) << c.attributes;
    }
}

TEST_F (StateModel, EachLockKeepsExactlyItsGroupWhenAPresetIsApplied)
{
    // "Faders-up mix, I & S" differs from the startup preset in every group.
    struct Lock
    {
        // A pointer to a bool member. &DorvikAudioProcessor::lockViewTab converts to it, and each
        // lock is set on a fresh instance through .*.
        bool InstanceSettings::* lock;
        const char* group;
    };

    // A few sample keys per tab, enough to show whether each tab's values came from the old state
    // or from the preset.
    const std::map<juce::String, juce::StringArray> groups {
        { "view", { "editorWidth", "loudnessBarMinValue", "integratedTarget", "showTruePeak" } },
        { "colours", { "backgroundColour", "captionsColour", "integratedLoudnessUpperToleranceColour" } },
        { "sync", { "syncGroup", "adjustWhenPlaybackStops" } },
        { "misc", { "measureTruePeak", "freezeLraOnSilence" } },
    };

    const Lock locks[] = { { &DorvikAudioProcessor::lockViewTab, "view" },
                           { &DorvikAudioProcessor::lockColoursTab, "colours" },
                           { &DorvikAudioProcessor::lockSyncTab, "sync" },
                           { &DorvikAudioProcessor::lockMiscTab, "misc" } };

    for (const auto& lock : locks)
    {
        // Each lock gets a fresh instance with a cleared user folder, so exactly one lock is set
        // and the starting values are the startup preset's.
        FreshUserFolder::clear();
        DorvikAudioProcessor fresh;
        fresh.*lock.lock = true;
        const auto before = fresh.createStateXml ({}, true);

        // Looks the preset up by name. A missing name leaves -1, and the assertion below stops the
        // case if no preset comes back.
        int index = -1;
        for (int i = 0; i < fresh.presets.getNumberOfPresets(); ++i)
            if (fresh.presets.getPresetName (i) == "Faders-up mix, I & S")
                index = i;

        const auto* preset = fresh.presets.getPreset (index);
        ASSERT_NE (preset, nullptr);
        // The selection is applied by the tick that follows, so the state is read back only after
        // timerCallback.
        fresh.presets.setCurrentPresetIndex (index);
        fresh.timerCallback();
        const auto after = fresh.createStateXml ({}, true);

        for (const auto& [group, keys] : groups)
        {
            for (const auto& key : keys)
            {
                // Every sample key must differ between the old state and the preset. Otherwise
                // keeping and overwriting would look the same.
                ASSERT_NE (before->getStringAttribute (key), preset->getStringAttribute (key)) << key;
                // The locked tab's keys keep their old values, while every other tab's keys take
                // the preset's.
                const auto& expected = group == lock.group ? *before : *preset;
                EXPECT_EQ (after->getStringAttribute (key), expected.getStringAttribute (key))
                    << "lock " << lock.group << ", key " << key;
            }
        }
    }
}

TEST_F (StateModel, ALockedPresetStillSetsTheTargetAndAHostStateIgnoresLocks)
{
    processor->lockColoursTab = true;
    // The preset is taken from the instance itself, so only the two attributes set below differ
    // from the current state.
    auto xml = processor->createStateXml ("x", false);
    xml->setAttribute ("backgroundColour", "ff112233");
    xml->setAttribute ("integratedTarget", "-31.0");

    // With true the colour lock holds, so the background keeps the colour the instance already
    // had, yet the target from the preset is still applied.
    processor->loadStateFromXml (*xml, true);
    EXPECT_EQ (processor->backgroundColour, "ff080028");
    EXPECT_EQ (processor->integratedTarget, -31.0);

    // The same element, given as a host state, ignores the lock and sets the colour.
    setHostState (*processor, *xml);
    EXPECT_EQ (processor->backgroundColour, "ff112233");
}

TEST_F (StateModel, ProToolsFreshStatesGiveWayToTheStartupPreset)
{
    processor->setHostType (juce::PluginHostType::AvidProTools);

    struct Case
    {
        const char* age;
        double expectedTarget;
    };

    // Under Pro Tools, a state whose saved age is 120 gives way to the startup target of -16.0. A
    // state saved at 600, or one without an age, applies its -30.0.
    for (const auto& c : { Case { "120", -16.0 }, Case { "600", -30.0 }, Case { nullptr, -30.0 } })
    {
        // Each case starts from -16.0, so only the loaded state can produce -30.0.
        processor->integratedTarget = -16.0;
        auto xml = processor->createStateXml ({}, true);
        xml->setAttribute ("integratedTarget", "-30.0");
        xml->removeAttribute ("instanceAgeWhenStateWasSaved");

        if (c.age != nullptr)
            xml->setAttribute ("instanceAgeWhenStateWasSaved", c.age);

        setHostState (*processor, *xml);
        EXPECT_EQ (processor->integratedTarget, c.expectedTarget) << (c.age != nullptr ? c.age : "no age");
    }
}

TEST_F (StateModel, TransportRulesDecideOverAStoredPause)
{
    // The element is written after this flag is set, so it carries the stopping rule together with
    // a stored pause of 0.
    processor->pauseWhenPlaybackStops = true;
    auto xml = processor->createStateXml ({}, true);
    xml->setAttribute ("pauseLoudnessMeasurement", 0);
    setHostState (*processor, *xml);
    // Inside a host, the rule decides and the pause ends up on despite the stored 0.
    EXPECT_TRUE (processor->pauseParameter->get());

    // As Standalone, the stored 0 is applied, turning off a pause that was just set on.
    processor->wrapperTypeName = "Standalone";
    *processor->pauseParameter = true;
    setHostState (*processor, *xml);
    EXPECT_FALSE (processor->pauseParameter->get());
}

TEST_F (StateModel, DamagedHostDataChangesNothing)
{
    const auto before = hostStateOf (*processor);
    const auto valid = chunkOf (*processor->createStateXml ({}, true));

    std::vector<juce::MemoryBlock> chunks;
    // Half a chunk: the header stays intact but the text is cut off.
    chunks.emplace_back (valid.getData(), valid.getSize() / 2);                    // truncated
    chunks.push_back (chunkOf (*element ("<OtherState integratedTarget='-30'/>"))); // another tag
    // 18 is the string's length without its terminating zero.
    chunks.emplace_back ("not a chunk at all", 18);
    chunks.emplace_back();

    // A fixed seed makes every run feed the same noise.
    juce::Random random (1234);
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    chunks.push_back (noise);

    // Text that is no UTF-8, ending in a lead byte.
    const char invalidText[] = "<DorvikState editorWidth=\"300\" x=\"\xf0";
    // Subtracting one drops the terminating zero, so the text really does end on the lead byte.
    chunks.push_back (chunkWithText (juce::MemoryBlock (invalidText, sizeof (invalidText) - 1)));

    // A header that claims more text than there is.
    juce::MemoryBlock lying (valid);
    // Word 1 is the length field after the header, as chunkWithText lays it out. Here it claims
    // far more text than the block holds.
    static_cast<juce::uint32*> (lying.getData())[1] = 0x7fffffff;
    chunks.push_back (lying);

    for (const auto& chunk : chunks)
    {
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
        // After every bad chunk, the host state must be exactly the one taken at the start.
        EXPECT_TRUE (hostStateOf (*processor)->isEquivalentTo (before.get(), false));
    }

    // A null pointer with a non-zero size must also leave the state unchanged.
    processor->setStateInformation (nullptr, 100);
    EXPECT_TRUE (hostStateOf (*processor)->isEquivalentTo (before.get(), false));
}

TEST_F (StateModel, HostStatesTooDeepOrWideForTheParserAreRefusedAndTheNextGoodOneLoads)
{
    // Each would set the target, were it applied; the deep one took the
    // host down, the wide one held its thread for seconds.
    const juce::String target = "integratedTarget=\"-31.0\"";

    const struct
    {
        const char* what;
        juce::String text;
    } cases[] = {
        { "50,000 levels deep", HostileXml::deep ("DorvikState", 50000, target) },
        { "65 levels deep", HostileXml::deep ("DorvikState", 65, target) },
        { "a million attributes", HostileXml::wide ("DorvikState", 1000000, target) },
        { "an entity that expands into itself", HostileXml::selfExpandingEntity ("DorvikState", target) },
    };

    // Taken before any hostile text, so each refusal is checked against the untouched state.
    const auto before = hostStateOf (*processor);
    auto good = processor->createStateXml ({}, true);
    good->setAttribute ("integratedTarget", -19.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The text goes into the chunk as raw bytes, without being parsed into an element first,
        // so the processor's own parse is what meets it.
        const auto chunk = chunkWithText (juce::MemoryBlock (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8()));
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_TRUE (hostStateOf (*processor)->isEquivalentTo (before.get(), false));
    }

    // A valid state loaded after all the refusals still applies, so nothing was left in a state
    // that blocks later loads.
    setHostState (*processor, *good);
    EXPECT_EQ (processor->integratedTarget, -19.0);
}

TEST_F (StateModel, OnlyTheStateLoadToggleFlipsForAnotherTag)
{
    const bool toggle = processor->stateLoadToggle;
    const auto before = hostStateOf (*processor);
    // The tag is not DorvikState, so the editorWidth in it must not be applied.
    processor->loadStateFromXml (*element ("<Other editorWidth='300'/>"), false);
    EXPECT_NE (processor->stateLoadToggle, toggle);
    // Comparing the host states shows that the toggle is the only thing that moved.
    EXPECT_TRUE (hostStateOf (*processor)->isEquivalentTo (before.get(), false));
}

TEST_F (StateModel, TimerPushesTheTargetAndTheToleranceOut)
{
    // Edits of the view reach the parameter and the effective tolerance at
    // the next tick; each value differs from what was there before.
    processor->timerCallback();
    // After the first tick, the parameter and the effective tolerance hold the startup values of
    // -16.0 and -1.0.
    ASSERT_FLOAT_EQ (processor->adjustmentTargetParameter->get(), -16.0f);
    ASSERT_EQ (processor->effectiveTruePeakTolerance, -1.0);

    processor->integratedTarget = -21.0;
    processor->truePeakTolerance = -2.5;
    processor->timerCallback();
    EXPECT_FLOAT_EQ (processor->adjustmentTargetParameter->get(), -21.0f);
    EXPECT_EQ (processor->effectiveTruePeakTolerance, -2.5);

    // "auto": the largest under-read of the true peak, negated.
    processor->truePeakTolerance = 0.0;
    processor->timerCallback();
    EXPECT_EQ (processor->effectiveTruePeakTolerance, -processor->truePeakMaxUnderRead);
}

TEST_F (StateModel, AHostStateSavedBeforeTheTickHoldsTheTargetTheHostJustSet)
{
    // Ardour, driven by a script, sets the target and saves at once.
    processor->timerCallback();
    // The parameter is set through the base interface, as a host would set it, using a normalised
    // value from convertTo0to1.
    auto& target = static_cast<juce::AudioProcessorParameter&> (*processor->adjustmentTargetParameter);
    target.setValueNotifyingHost (processor->adjustmentTargetParameter->convertTo0to1 (-23.0f));
    // No tick has run yet, but the saved target is already the host's -23.0.
    EXPECT_EQ (processor->createStateXml ({}, true)->getStringAttribute ("integratedTarget"), "-23.0");

    // The state's own target, set after the host's, is the newer one.
    target.setValueNotifyingHost (processor->adjustmentTargetParameter->convertTo0to1 (-20.0f));
    // The member is set after the host's -20.0, so the state reports -18.0. After the next tick
    // the parameter follows it as well.
    processor->integratedTarget = -18.0;
    EXPECT_EQ (processor->createStateXml ({}, true)->getStringAttribute ("integratedTarget"), "-18.0");

    processor->timerCallback();
    EXPECT_FLOAT_EQ (processor->adjustmentTargetParameter->get(), -18.0f);
    EXPECT_EQ (processor->createStateXml ({}, true)->getStringAttribute ("integratedTarget"), "-18.0");
}

TEST_F (StateModel, TheTargetParameterHoldsTheStartupPresetsTargetFromConstructionOn)
{
    // The fixture's instance is released before the startup file is written. Only the instance
    // built below reads it.
    processor.reset();
    const auto folder = PresetManager::getUserPresetsFolder();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("startup.xml")
                     .replaceWithText ("<DorvikState applicationVersion='2.1.0' presetName='startup' "
                                       "integratedTarget='-24.0' truePeakTolerance='-2.0'/>"));

    // No tick: a host may save the instance's state before the first one.
    DorvikAudioProcessor fresh;
    // The parameter and the effective tolerance hold the file's -24.0 and -2.0 straight from
    // construction, with no tick.
    EXPECT_FLOAT_EQ (fresh.adjustmentTargetParameter->get(), -24.0f);
    EXPECT_EQ (fresh.effectiveTruePeakTolerance, -2.0);

    // Three ticks must not pull the target away from the file's value.
    for (int tick = 0; tick < 3; ++tick)
        fresh.timerCallback();

    EXPECT_FLOAT_EQ (fresh.adjustmentTargetParameter->get(), -24.0f);
    EXPECT_DOUBLE_EQ (fresh.integratedTarget, -24.0);
}

TEST_F (StateModel, EveryStateLoadSetsTheTargetParameter)
{
    // The -24 LUFS standards, applied as a host state or as the selected
    // preset, to an instance that has ticked or not yet.
    const char* names[] = { "ATSC A/85, PRSS, CALM Act (US)", "ARIB TR-B32 (Japan)", "AGCOM 219/09/CSP (Italy)",
                            "OP-59 (Australia)", "AES AGOTTVS TD1006 US", "AES AGOTTVS TD1006 Japan",
                            "AES AGOTTVS TD1006 Australia" };

    // 7 names times ticked-or-not times preset-or-host-state gives 28 cases, each on its own fresh
    // instance.
    for (const char* name : names)
    {
        for (const bool ticked : { false, true })
        {
            for (const bool asPreset : { false, true })
            {
                SCOPED_TRACE (juce::String (name) + (ticked ? ", ticked" : ", before the first tick")
                              + (asPreset ? ", as preset" : ", as host state"));
                FreshUserFolder::clear();
                DorvikAudioProcessor fresh;

                if (ticked)
                    fresh.timerCallback();

                int index = -1;
                for (int i = 0; i < fresh.presets.getNumberOfPresets(); ++i)
                    if (fresh.presets.getPresetName (i) == name)
                        index = i;

                ASSERT_GE (index, 0);

                if (asPreset)
                {
                    // A selected preset only applies at the tick, so the check happens after that
                    // tick.
                    fresh.presets.setCurrentPresetIndex (index);
                    fresh.timerCallback();
                }
                else
                {
                    // Loads the preset's element as a host state. The parameter must already read
                    // -24 before any tick.
                    setHostState (fresh, *fresh.presets.getPreset (index));
                    EXPECT_FLOAT_EQ (fresh.adjustmentTargetParameter->get(), -24.0f) << "right after the load";
                }

                // Further ticks must keep the target from the load rather than restore an earlier
                // one.
                for (int tick = 0; tick < 3; ++tick)
                    fresh.timerCallback();

                EXPECT_DOUBLE_EQ (fresh.integratedTarget, -24.0);
                EXPECT_FLOAT_EQ (fresh.adjustmentTargetParameter->get(), -24.0f);
            }
        }
    }
}

TEST_F (StateModel, AHostsOwnTargetWinsOverTheInitialValue)
{
    // The host restores its own parameter values right after creating and
    // preparing the instance, before the instance's first tick.
    processor->prepareToPlay (48000.0, 512);
    auto& target = static_cast<juce::AudioProcessorParameter&> (*processor->adjustmentTargetParameter);
    target.setValueNotifyingHost (processor->adjustmentTargetParameter->convertTo0to1 (-30.0f));

    // Four ticks must neither overwrite the host's -30 with the startup value nor undo it in the
    // state member or the saved element.
    for (int tick = 0; tick < 4; ++tick)
        processor->timerCallback();

    EXPECT_FLOAT_EQ (processor->adjustmentTargetParameter->get(), -30.0f);
    EXPECT_DOUBLE_EQ (processor->integratedTarget, -30.0);
    EXPECT_EQ (processor->createStateXml ({}, true)->getStringAttribute ("integratedTarget"), "-30.0");
}

TEST_F (StateModel, ToleranceAndOversamplingFollowEveryStateLoad)
{
    // The effective tolerance follows the load itself.
    auto xml = processor->createStateXml ({}, true);
    xml->setAttribute ("truePeakTolerance", "-2.0");
    // The effective tolerance is -2.0 straight after the load, with no tick in between.
    setHostState (*processor, *xml);
    EXPECT_EQ (processor->effectiveTruePeakTolerance, -2.0);

    // The meter follows every loaded exponent, whichever the instance
    // started with or was prepared with.
    auto fixedExponent = [&] (int exponent)
    {
        auto state = processor->createStateXml ({}, true);
        state->setAttribute ("automaticOversampling", 0);
        state->setAttribute ("oversamplingExponent", exponent);
        return state;
    };

    FreshUserFolder::clear();
    // A new instance with a cleared user folder. The exponent is loaded before prepareToPlay, and
    // the meter must keep it through the prepare.
    processor = std::make_unique<DorvikAudioProcessor>();
    setHostState (*processor, *fixedExponent (3));
    processor->prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor->getTruePeakMeter().getExponent(), 3);

    setHostState (*processor, *fixedExponent (0));
    // A later load of exponent 0 reaches the meter after the tick. The under-read then matches the
    // meter's figure for 48000 Hz from the prepare and exponent 0.
    processor->timerCallback();
    EXPECT_EQ (processor->getTruePeakMeter().getExponent(), 0);
    EXPECT_EQ (processor->truePeakMaxUnderRead, TruePeakMeter::maximumUnderReadDb (48000.0, 0));
}

TEST_F (StateModel, AWindowStateIsTakenOnlyInTheFormTheWindowWrites)
{
    // Four numbers are accepted, optionally after "fs" and including negative positions. An empty
    // value stays empty. Anything else, such as markup or a word among the numbers, reads back as
    // the empty string.
    const AttributeCase cases[] = {
        { "floatingSettingsWindowState='120 80 600 400'", "floatingSettingsWindowState", "120 80 600 400" },
        { "floatingSettingsWindowState='fs 0 0 1920 1080'", "floatingSettingsWindowState", "fs 0 0 1920 1080" },
        { "floatingSettingsWindowState='-1200 40 380 700'", "floatingSettingsWindowState", "-1200 40 380 700" },
        { "floatingSettingsWindowState=''", "floatingSettingsWindowState", "" },
        // Escaped XML that the framework's parser would never return from.
        { "floatingSettingsWindowState='&lt;a&gt;&lt;?x?&gt;b&lt;/a&gt;'", "floatingSettingsWindowState", "" },
        { "floatingSettingsWindowState='&lt;a/&gt;'", "floatingSettingsWindowState", "" },
        { "floatingSettingsWindowState='120 80 wide 400'", "floatingSettingsWindowState", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (valueAfterApplying (juce::String ("<DorvikState applicationVersion='2.1.0' ") + c.attributes + "/>",
                                       c.key),
                   c.expected)
            << c.attributes;

    // A refused text keeps the window where it was.
    processor->floatingSettingsWindowState = "10 20 300 400";
    processor->loadStateFromXml (*element ("<DorvikState floatingSettingsWindowState='&lt;a&gt;&lt;?x?&gt;b&lt;/a&gt;'/>"),
                                 false);
    EXPECT_EQ (processor->floatingSettingsWindowState, "10 20 300 400");
}

TEST_F (StateModel, TheSettingsTheAudioThreadReadsAreAtomics)
{
    // The transport rules and the threshold of "adjust to" are read by the
    // audio path without a lock: their members must be atomics, which the
    // table's setter stores in one store.
    const juce::StringArray readByAudio { "resetWhenPlaybackStarts", "resetOnlyAtStart", "turnPauseOffWhenPlaybackStarts",
                                          "pauseWhenPlaybackStops", "adjustWhenPlaybackStops", "adjustmentThreshold" };

    // For every entry in the table, the audio-thread flag must be set for exactly these six keys.
    // An extra key marked, or one of the six left unmarked, fails.
    for (const auto& entry : SettingsTable::entries())
        EXPECT_EQ (entry.isReadByAudioThread(), readByAudio.contains (entry.key)) << entry.key;
}
