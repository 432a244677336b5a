#include "StateXml.h"

#include "DorvikAudioProcessor.h"
#include "ParameterGesture.h"
#include "TextNumbers.h"
#include "XmlShapeGuard.h"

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
    using Processor = DorvikAudioProcessor;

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
    void write (juce::XmlElement& xml, const Processor& processor, const Entry& entry)
    {
        const auto value = entry.get (processor);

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
    void read (const juce::XmlElement& xml, Processor& processor, const Entry& entry)
    {
        for (const char* name : { entry.formerKey, entry.key })
            if (name != nullptr)
                if (const auto value = readAttribute (xml, name, entry.get (processor)); ! value.isVoid())
                    entry.set (processor, value);
    }

    void writeGroup (juce::XmlElement& xml, const Processor& processor, Group group, unsigned storage)
    {
        for (const auto* entry : groupEntries (group, storage))
            write (xml, processor, *entry);
    }

    void readGroup (const juce::XmlElement& xml, Processor& processor, Group group)
    {
        for (const auto* entry : groupEntries (group, SettingsTable::hostState))
            read (xml, processor, *entry);
    }

    bool parameterIsOn (const juce::RangedAudioParameter* parameter)
    {
        return parameter->getValue() >= 0.5f;
    }
}

//==============================================================================
const std::array<StateXml::ColourKey, 31>& StateXml::getColourKeys()
{
    static const auto keys = []
    {
        std::array<ColourKey, 31> colours {};
        size_t i = 0;

        for (const auto* entry : groupEntries (Group::colours, SettingsTable::hostState))
            if (const auto* member = std::get_if<juce::String Processor::*> (&entry->member); member != nullptr && i < colours.size())
                colours[i++] = { entry->key, *member };

        jassert (i == colours.size());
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

bool StateXml::isWindowState (const juce::String& text)
{
    // juce::ResizableWindow::getWindowStateAsString: whole numbers (a window
    // left of or above the main screen has negative ones), spaces, "fs " in
    // front for a full-screen window, and on Linux " frame" and the four
    // borders behind once the window manager has framed the window.
    if (text.length() > maximumWindowStateLength)
        return false;

    auto numbers = text.startsWith ("fs ") ? text.substring (3) : text;

    if (const int frame = numbers.indexOf (" frame "); frame >= 0)
        numbers = numbers.substring (0, frame) + " " + numbers.substring (frame + 7);

    return numbers.containsOnly ("0123456789- ");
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
std::unique_ptr<juce::XmlElement> StateXml::create (const DorvikAudioProcessor& processor,
                                                    const juce::String& presetName, bool forHost)
{
    auto xml = std::make_unique<juce::XmlElement> ("DorvikState");
    xml->setAttribute ("applicationVersion", versionWritten);

    if (presetName.isNotEmpty())
        xml->setAttribute ("presetName", presetName);

    xml->setAttribute ("readOnly", 0);
    writeGroup (*xml, processor, Group::view, SettingsTable::preset);

    // The timer takes a target the host has set over into "integratedTarget"
    // on its next tick; a host that saves before it (Ardour does when a
    // script sets the target and saves) would get the old one back on
    // reload. A target changed in the state itself is newer and wins, as it
    // does on the tick.
    if (processor.integratedTarget == processor.integratedTargetShadow)
        if (const float target = processor.adjustmentTargetParameter->get(); ! (target == processor.adjustmentTargetShadow))
            xml->setAttribute (SettingsTable::of (&Processor::integratedTarget).key, juce::String ((double) target, 1));

    writeGroup (*xml, processor, Group::misc, SettingsTable::preset);
    writeGroup (*xml, processor, Group::colours, SettingsTable::preset);
    xml->setAttribute ("syncGroup", processor.syncGroupParameter->getIndex());
    writeGroup (*xml, processor, Group::sync, SettingsTable::preset);

    // An ordinary preset leaves the adjustment and the pause where they are.
    if (! forHost && presetName != "startup")
        return xml;

    xml->setAttribute ("enableLoudnessAdjustment", parameterIsOn (processor.enableAdjustmentParameter) ? 1 : 0);
    xml->setAttribute ("pauseLoudnessMeasurement", parameterIsOn (processor.pauseParameter) ? 1 : 0);

    if (! forHost)
        return xml;

    xml->setAttribute ("adjustmentGain", (double) processor.adjustmentGainParameter->get());
    writeGroup (*xml, processor, Group::windowAndLocks, SettingsTable::hostState);
    xml->setAttribute ("instanceAgeWhenStateWasSaved",
                       (double) (juce::Time::currentTimeMillis() - processor.instanceCreationTime));
    return xml;
}

//==============================================================================
void StateXml::load (DorvikAudioProcessor& processor, const juce::XmlElement& xml, bool isPreset)
{
    if (xml.hasTagName ("DorvikState"))
    {
        const bool isVersion1 = xml.getStringAttribute ("applicationVersion", versionOfFirstGeneration)
                                == versionOfFirstGeneration;

        if (! (isPreset && processor.lockViewTab))
            readViewGroup (processor, xml, isVersion1);

        readAdjustmentGroup (processor, xml);

        if (! (isPreset && processor.lockColoursTab))
            readGroup (xml, processor, Group::colours);

        if (! (isPreset && processor.lockSyncTab))
            readSyncGroup (processor, xml);

        readPause (processor, xml);

        if (! (isPreset && processor.lockMiscTab))
            readGroup (xml, processor, Group::misc);

        readGroup (xml, processor, Group::windowAndLocks);
    }

    processor.stateLoadToggle = ! processor.stateLoadToggle;
}

void StateXml::readViewGroup (DorvikAudioProcessor& p, const juce::XmlElement& xml, bool isVersion1)
{
    for (const auto* entry : groupEntries (Group::view, SettingsTable::hostState))
    {
        // The first generation called the display switch "measureTruePeak"
        // and kept the tolerance in tenths of a dB, 1 meaning "auto".
        if (isVersion1 && entry->refersTo (&Processor::showTruePeak))
            p.showTruePeak = xml.getBoolAttribute ("measureTruePeak", p.showTruePeak);
        else if (isVersion1 && entry->refersTo (&Processor::truePeakTolerance))
            p.truePeakTolerance = versionOneTruePeakTolerance (readInt (xml, "maxTruePeakTolerance", -10));
        else
            read (xml, p, *entry);
    }

    SettingsTable::makeLoudnessRangeSafe (p.loudnessBarMinValue, p.loudnessBarMaxValue);
}

double StateXml::versionOneTruePeakTolerance (int tenths)
{
    return tenths == 1 ? 0.0 : juce::jlimit (-loudnessLimit, loudnessLimit, tenths) / 10.0;
}

void StateXml::readAdjustmentGroup (DorvikAudioProcessor& p, const juce::XmlElement& xml)
{
    const bool enabled = xml.getBoolAttribute ("enableLoudnessAdjustment", parameterIsOn (p.enableAdjustmentParameter));
    setParameterInGesture (p.enableAdjustmentParameter, enabled);

    const double gain = xml.getDoubleAttribute ("adjustmentGain", (double) p.adjustmentGainParameter->get());

    if (std::isfinite (gain))
        setParameterInGesture (p.adjustmentGainParameter, (float) juce::jlimit (-60.0, 60.0, gain));
}

void StateXml::readSyncGroup (DorvikAudioProcessor& p, const juce::XmlElement& xml)
{
    const int group = readInt (xml, "syncGroup", p.syncGroupParameter->getIndex());
    setParameterInGesture (p.syncGroupParameter, juce::jlimit (0, p.syncGroupParameter->choices.size() - 1, group));

    // The first generation had one switch per synchronised action.
    if (! xml.hasAttribute ("syncGroup")
        && (xml.getBoolAttribute ("syncResetAndPause", false) || xml.getBoolAttribute ("syncAdjustTo", false)))
        setParameterInGesture (p.syncGroupParameter, 1);

    readGroup (xml, p, Group::sync);
}

void StateXml::readPause (DorvikAudioProcessor& p, const juce::XmlElement& xml)
{
    bool pause = xml.getBoolAttribute ("pauseLoudnessMeasurement", parameterIsOn (p.pauseParameter));

    // The transport rules decide over a pause stored in the project.
    if ((p.turnPauseOffWhenPlaybackStarts || p.pauseWhenPlaybackStops) && p.wrapperTypeName != "Standalone")
    {
        if (p.isPlaying && p.turnPauseOffWhenPlaybackStarts)
            pause = false;
        else if (! p.isPlaying && p.pauseWhenPlaybackStops)
            pause = true;
    }

    setParameterInGesture (p.pauseParameter, pause);
}
