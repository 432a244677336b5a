#include "StateXml.h"

#include "../host/ParameterGesture.h"
#include "../export/TextNumbers.h"
#include "XmlShapeGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{
    using Settings = InstanceSettings;

    const juce::String versionWritten { "2.1.0" };
    const juce::String versionOfFirstGeneration { "1.x.x" };

    using Entry = SettingsTable::Entry;
    using Group = SettingsTable::Group;

    // The entries of one group that the state carries, in the table's order.
    std::vector<const Entry*> groupEntries (Group group, unsigned storage)
    {
        std::vector<const Entry*> result;

        for (const auto& entry : SettingsTable::entries())
            if (entry.group == group && entry.isStoredIn (storage))
                result.push_back (&entry);

        return result;
    }

    int readInt (const juce::XmlElement& xml, const char* name, int defaultValue)
    {
        return xml.hasAttribute (name) ? TextNumbers::toInt (xml.getStringAttribute (name)) : defaultValue;
    }

    // Numbers are written as the state always had them: a double with one
    // decimal place, a switch as 0 or 1.
    void write (juce::XmlElement& xml, const Settings& settings, const Entry& entry)
    {
        const auto value = entry.get (settings);

        if (value.isDouble())
            xml.setAttribute (entry.key, juce::String ((double) value, 1));
        else if (value.isBool())
            xml.setAttribute (entry.key, (bool) value ? 1 : 0);
        else if (value.isString())
            xml.setAttribute (entry.key, entry.safeText == nullptr || entry.safeText (value.toString()) ? value.toString()
                                                                                                        : juce::String());
        else
            xml.setAttribute (entry.key, (int) value);
    }

    // The attribute in the member's type; void when it is missing.
    juce::var readAttribute (const juce::XmlElement& xml, const char* name, const juce::var& current)
    {
        if (! xml.hasAttribute (name))
            return {};

        if (current.isDouble())
            return xml.getDoubleAttribute (name);

        if (current.isBool())
            return xml.getBoolAttribute (name);

        if (current.isString())
            return xml.getStringAttribute (name);

        return TextNumbers::toInt (xml.getStringAttribute (name));
    }

    // A missing key keeps the current value; the key's former name, where
    // there is one, is read first.
    void read (const juce::XmlElement& xml, Settings& settings, const Entry& entry)
    {
        for (const char* name : { entry.formerKey, entry.key })
            if (name != nullptr)
                if (const auto value = readAttribute (xml, name, entry.get (settings)); ! value.isVoid())
                    entry.set (settings, value);
    }

    void writeGroup (juce::XmlElement& xml, const Settings& settings, Group group, unsigned storage)
    {
        for (const auto* entry : groupEntries (group, storage))
            write (xml, settings, *entry);
    }

    void readGroup (const juce::XmlElement& xml, Settings& settings, Group group)
    {
        for (const auto* entry : groupEntries (group, SettingsTable::hostState))
            read (xml, settings, *entry);
    }

    bool parameterIsOn (const juce::RangedAudioParameter* parameter)
    {
        return parameter->getValue() >= 0.5f;
    }
}

//==============================================================================
const std::vector<StateXml::ColourKey>& StateXml::getColourKeys()
{
    static const auto keys = []
    {
        std::vector<ColourKey> colours;

        for (const auto* entry : groupEntries (Group::colours, SettingsTable::hostState))
            if (const auto* member = std::get_if<juce::String Settings::*> (&entry->member))
                colours.push_back ({ entry->key, *member });

        return colours;
    }();

    return keys;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> StateXml::parseText (const char* text, size_t numBytes)
{
    if (text == nullptr || numBytes > (size_t) std::numeric_limits<int>::max())
        return nullptr;

    // The text ends at the first zero byte, as the framework reads it.
    if (const auto* end = static_cast<const char*> (std::memchr (text, 0, numBytes)))
        numBytes = (size_t) (end - text);

    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        numBytes -= 3;
    }

    // Too deep, too large or with entities to expand: the framework's parser
    // would overflow the stack or stall the thread.
    if (numBytes == 0 || ! XmlShapeGuard::isSafeToParse (text, numBytes)
        || ! juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
        return nullptr;

    const auto xml = juce::String::fromUTF8 (text, (int) numBytes);

    // The framework's parser never returns from a processing instruction
    // followed by text inside an element ("<a><?x?>b</a>"). This program
    // writes none after the declaration, so such text is refused.
    if (hasInstructionInsideElement (xml))
        return nullptr;

    return juce::parseXML (xml);
}

bool StateXml::hasInstructionInsideElement (const juce::String& xml)
{
    return xml.indexOf (startOfRootElement (xml), "<?") >= 0;
}

int StateXml::startOfRootElement (const juce::String& xml)
{
    // The first "<" that opens neither a declaration nor a comment.
    for (int i = xml.indexOfChar ('<'); i >= 0; i = xml.indexOfChar (i + 1, '<'))
        if (xml[i + 1] != '?' && xml[i + 1] != '!')
            return i;

    return xml.length();
}

std::unique_ptr<juce::XmlElement> StateXml::parseChunk (const void* data, size_t numBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    constexpr size_t headerSize = 8;

    if (data == nullptr || numBytes <= headerSize || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return nullptr;

    const auto declaredLength = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    return parseText (static_cast<const char*> (data) + headerSize, std::min (numBytes - headerSize, declaredLength));
}

//==============================================================================
std::unique_ptr<juce::XmlElement> StateXml::create (const InstanceSettings& settings, const Instance& instance,
                                                    const juce::String& presetName, bool forHost)
{
    auto xml = std::make_unique<juce::XmlElement> ("DorvikState");
    xml->setAttribute ("applicationVersion", versionWritten);

    if (presetName.isNotEmpty())
        xml->setAttribute ("presetName", presetName);

    xml->setAttribute ("readOnly", 0);
    writeGroup (*xml, settings, Group::view, SettingsTable::preset);

    // The timer takes a target the host has set over into "integratedTarget"
    // on its next tick; a host that saves before it (Ardour does when a
    // script sets the target and saves) would get the old one back on
    // reload.
    if (instance.targetNotYetTaken)
        xml->setAttribute (SettingsTable::of (&Settings::integratedTarget).key,
                           juce::String ((double) *instance.targetNotYetTaken, 1));

    writeGroup (*xml, settings, Group::misc, SettingsTable::preset);
    writeGroup (*xml, settings, Group::colours, SettingsTable::preset);
    xml->setAttribute ("syncGroup", instance.syncGroup.getIndex());
    writeGroup (*xml, settings, Group::sync, SettingsTable::preset);

    // An ordinary preset leaves the adjustment and the pause where they are.
    if (! forHost && presetName != "startup")
        return xml;

    xml->setAttribute ("enableLoudnessAdjustment", parameterIsOn (&instance.enableAdjustment) ? 1 : 0);
    xml->setAttribute ("pauseLoudnessMeasurement", parameterIsOn (&instance.pause) ? 1 : 0);

    if (! forHost)
        return xml;

    xml->setAttribute ("adjustmentGain", (double) instance.adjustmentGain.get());
    writeGroup (*xml, settings, Group::windowAndLocks, SettingsTable::hostState);
    xml->setAttribute ("instanceAgeWhenStateWasSaved",
                       (double) (juce::Time::currentTimeMillis() - instance.creationTime));
    return xml;
}

//==============================================================================
void StateXml::load (InstanceSettings& settings, const Instance& instance, const juce::XmlElement& xml, bool isPreset)
{
    if (! xml.hasTagName ("DorvikState"))
        return;

    const bool isVersion1 = xml.getStringAttribute ("applicationVersion", versionOfFirstGeneration)
                            == versionOfFirstGeneration;

    if (! (isPreset && settings.lockViewTab))
        readViewGroup (settings, xml, isVersion1);

    readAdjustmentGroup (instance, xml);

    if (! (isPreset && settings.lockColoursTab))
        readGroup (xml, settings, Group::colours);

    if (! (isPreset && settings.lockSyncTab))
        readSyncGroup (settings, instance, xml);

    readPause (settings, instance, xml);

    if (! (isPreset && settings.lockMiscTab))
        readGroup (xml, settings, Group::misc);

    readGroup (xml, settings, Group::windowAndLocks);
}

void StateXml::readViewGroup (InstanceSettings& p, const juce::XmlElement& xml, bool isVersion1)
{
    for (const auto* entry : groupEntries (Group::view, SettingsTable::hostState))
    {
        // The first generation called the display switch "measureTruePeak"
        // and kept the tolerance in tenths of a dB, 1 meaning "auto".
        if (isVersion1 && entry->refersTo (&Settings::showTruePeak))
            p.showTruePeak = xml.getBoolAttribute ("measureTruePeak", p.showTruePeak);
        else if (isVersion1 && entry->refersTo (&Settings::truePeakTolerance))
            p.truePeakTolerance = versionOneTruePeakTolerance (readInt (xml, "maxTruePeakTolerance", -10));
        else
            read (xml, p, *entry);
    }

    SettingsTable::makeLoudnessRangeSafe (p.loudnessBarMinValue, p.loudnessBarMaxValue);
}

double StateXml::versionOneTruePeakTolerance (int tenths)
{
    return tenths == 1 ? 0.0 : juce::jlimit (-SettingsTable::loudnessLimit, SettingsTable::loudnessLimit, tenths) / 10.0;
}

void StateXml::readAdjustmentGroup (const Instance& instance, const juce::XmlElement& xml)
{
    const bool enabled = xml.getBoolAttribute ("enableLoudnessAdjustment", parameterIsOn (&instance.enableAdjustment));
    setParameterInGesture (&instance.enableAdjustment, enabled);

    const double gain = xml.getDoubleAttribute ("adjustmentGain", (double) instance.adjustmentGain.get());

    if (std::isfinite (gain))
        setParameterInGesture (&instance.adjustmentGain, (float) juce::jlimit (-60.0, 60.0, gain));
}

void StateXml::readSyncGroup (InstanceSettings& settings, const Instance& instance, const juce::XmlElement& xml)
{
    auto& syncGroup = instance.syncGroup;
    const int group = readInt (xml, "syncGroup", syncGroup.getIndex());
    setParameterInGesture (&syncGroup, juce::jlimit (0, syncGroup.choices.size() - 1, group));

    // The first generation had one switch per synchronised action.
    if (! xml.hasAttribute ("syncGroup")
        && (xml.getBoolAttribute ("syncResetAndPause", false) || xml.getBoolAttribute ("syncAdjustTo", false)))
        setParameterInGesture (&syncGroup, 1);

    readGroup (xml, settings, Group::sync);
}

void StateXml::readPause (const InstanceSettings& settings, const Instance& instance, const juce::XmlElement& xml)
{
    bool pause = xml.getBoolAttribute ("pauseLoudnessMeasurement", parameterIsOn (&instance.pause));

    // The transport rules decide over a pause stored in the project.
    if ((settings.turnPauseOffWhenPlaybackStarts || settings.pauseWhenPlaybackStops) && ! instance.isStandalone)
    {
        if (instance.transportPlaying && settings.turnPauseOffWhenPlaybackStarts)
            pause = false;
        else if (! instance.transportPlaying && settings.pauseWhenPlaybackStops)
            pause = true;
    }

    setParameterInGesture (&instance.pause, pause);
}
