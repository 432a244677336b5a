#include "StateXml.h"

#include "HistoryTimeRanges.h"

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

    // One key of the element. Exactly one of the member pointers is set; a
    // double member is written with one decimal place. The audio thread
    // reads the atomic members without the state lock, so each of them gets
    // its value in one store, already made safe.
    struct Key
    {
        const char* name;
        int Processor::* integer = nullptr;
        bool Processor::* boolean = nullptr;
        double Processor::* tenth = nullptr;
        std::atomic<int> Processor::* sharedInteger = nullptr;
        std::atomic<bool> Processor::* sharedBoolean = nullptr;
        int (*makeSafe) (int) = nullptr;
    };

    Key key (const char* name, int Processor::* member)
    {
        Key k { name };
        k.integer = member;
        return k;
    }

    Key key (const char* name, bool Processor::* member)
    {
        Key k { name };
        k.boolean = member;
        return k;
    }

    Key key (const char* name, double Processor::* member)
    {
        Key k { name };
        k.tenth = member;
        return k;
    }

    Key key (const char* name, std::atomic<int> Processor::* member, int (*makeSafe) (int))
    {
        Key k { name };
        k.sharedInteger = member;
        k.makeSafe = makeSafe;
        return k;
    }

    Key key (const char* name, std::atomic<bool> Processor::* member)
    {
        Key k { name };
        k.sharedBoolean = member;
        return k;
    }

    // The range the Misc tab offers: far below it, "adjust to" would take
    // any quiet reading for a loudness.
    int safeAdjustmentThreshold (int threshold)
    {
        return juce::jlimit (StateXml::minimumAdjustmentThreshold, 0, threshold);
    }

    // The view group in the order it is written.
    const std::vector<Key>& viewKeys()
    {
        static const std::vector<Key> keys {
            key ("editorWidth", &Processor::editorWidth),
            key ("editorHeight", &Processor::editorHeight),
            key ("loudnessBarWidth", &Processor::loudnessBarWidth),
            key ("adjustmentSectionWidth", &Processor::adjustmentSectionWidth),
            key ("loudnessBarMinValue", &Processor::loudnessBarMinValue),
            key ("loudnessBarMaxValue", &Processor::loudnessBarMaxValue),
            key ("showIntegratedLoudnessHistory", &Processor::showIntegratedLoudnessHistory),
            key ("showLoudnessRangeHistory", &Processor::showLoudnessRangeHistory),
            key ("showShortTermLoudnessHistory", &Processor::showShortTermLoudnessHistory),
            key ("showMomentaryLoudnessHistory", &Processor::showMomentaryLoudnessHistory),
            key ("showIntegratedLoudnessBar", &Processor::showIntegratedLoudnessBar),
            key ("showLoudnessRangeBar", &Processor::showLoudnessRangeBar),
            key ("showShortTermLoudnessBar", &Processor::showShortTermLoudnessBar),
            key ("showMomentaryLoudnessBar", &Processor::showMomentaryLoudnessBar),
            key ("loudnessHistoryTimeRange", &Processor::loudnessHistoryTimeRange),
            key ("timeCaptionMode", &Processor::timeCaptionMode),
            key ("showTruePeak", &Processor::showTruePeak),
            key ("truePeakTolerance", &Processor::truePeakTolerance),
            key ("showMaximumShortTermLoudness", &Processor::showMaximumShortTermLoudness),
            key ("showMaximumMomentaryLoudness", &Processor::showMaximumMomentaryLoudness),
            key ("integratedUpperTolerance", &Processor::integratedUpperTolerance),
            key ("integratedTarget", &Processor::integratedTarget),
            key ("integratedLowerTolerance", &Processor::integratedLowerTolerance),
            key ("shortTermUpperTolerance", &Processor::shortTermUpperTolerance),
            key ("shortTermTarget", &Processor::shortTermTarget),
            key ("shortTermLowerTolerance", &Processor::shortTermLowerTolerance),
            key ("relativeScaleOffset", &Processor::relativeScaleOffset),
        };
        return keys;
    }

    // "editorWidth" to "showMomentaryLoudnessBar": read in one run.
    constexpr size_t numLayoutKeys = 14;

    const std::vector<Key>& miscKeys()
    {
        static const std::vector<Key> keys {
            key ("measureTruePeak", &Processor::measureTruePeak),
            key ("automaticOversampling", &Processor::automaticOversampling),
            key ("oversamplingExponent", &Processor::oversamplingExponent),
            key ("integratedMeasurementMethod", &Processor::integratedMeasurementMethod),
            key ("freezeLraOnSilence", &Processor::freezeLraOnSilence),
            key ("adjustmentThreshold", &Processor::adjustmentThreshold, safeAdjustmentThreshold),
        };
        return keys;
    }

    const std::vector<Key>& transportKeys()
    {
        static const std::vector<Key> keys {
            key ("showSyncInMainWindow", &Processor::showSyncInMainWindow),
            key ("resetWhenPlaybackStarts", &Processor::resetWhenPlaybackStarts),
            key ("resetOnlyAtStart", &Processor::resetOnlyAtStart),
            key ("turnPauseOffWhenPlaybackStarts", &Processor::turnPauseOffWhenPlaybackStarts),
            key ("pauseWhenPlaybackStops", &Processor::pauseWhenPlaybackStops),
            key ("adjustWhenPlaybackStops", &Processor::adjustWhenPlaybackStops),
        };
        return keys;
    }

    const std::vector<Key>& lockKeys()
    {
        static const std::vector<Key> keys {
            key ("lockViewTab", &Processor::lockViewTab),
            key ("lockColoursTab", &Processor::lockColoursTab),
            key ("lockSyncTab", &Processor::lockSyncTab),
            key ("lockMiscTab", &Processor::lockMiscTab),
            key ("showFloatingSettingsWindow", &Processor::showFloatingSettingsWindow),
        };
        return keys;
    }

    int readInt (const juce::XmlElement& xml, const char* name, int defaultValue)
    {
        return xml.hasAttribute (name) ? TextNumbers::toInt (xml.getStringAttribute (name)) : defaultValue;
    }

    // Loudness values and tolerances: a number that is not finite keeps the
    // current value; the rest is held within ±200.
    double readLoudness (const juce::XmlElement& xml, const char* name, double defaultValue)
    {
        const double value = xml.getDoubleAttribute (name, defaultValue);

        if (! std::isfinite (value))
            return defaultValue;

        return juce::jlimit (-(double) StateXml::loudnessLimit, (double) StateXml::loudnessLimit, value);
    }

    void write (juce::XmlElement& xml, const Processor& processor, const Key& k)
    {
        if (k.integer != nullptr)
            xml.setAttribute (k.name, processor.*k.integer);
        else if (k.boolean != nullptr)
            xml.setAttribute (k.name, processor.*k.boolean ? 1 : 0);
        else if (k.sharedInteger != nullptr)
            xml.setAttribute (k.name, (processor.*k.sharedInteger).load());
        else if (k.sharedBoolean != nullptr)
            xml.setAttribute (k.name, (processor.*k.sharedBoolean).load() ? 1 : 0);
        else
            xml.setAttribute (k.name, juce::String (processor.*k.tenth, 1));
    }

    void read (const juce::XmlElement& xml, Processor& processor, const Key& k)
    {
        if (k.integer != nullptr)
        {
            processor.*k.integer = readInt (xml, k.name, processor.*k.integer);
        }
        else if (k.boolean != nullptr)
        {
            processor.*k.boolean = xml.getBoolAttribute (k.name, processor.*k.boolean);
        }
        else if (k.sharedInteger != nullptr)
        {
            auto& member = processor.*k.sharedInteger;
            const int value = readInt (xml, k.name, member.load());
            member.store (k.makeSafe != nullptr ? k.makeSafe (value) : value);
        }
        else if (k.sharedBoolean != nullptr)
        {
            auto& member = processor.*k.sharedBoolean;
            member.store (xml.getBoolAttribute (k.name, member.load()));
        }
        else
        {
            processor.*k.tenth = readLoudness (xml, k.name, processor.*k.tenth);
        }
    }

    template <typename Keys>
    void writeAll (juce::XmlElement& xml, const Processor& processor, const Keys& keys)
    {
        for (const auto& k : keys)
            write (xml, processor, k);
    }

    template <typename Iterator>
    void readAll (const juce::XmlElement& xml, Processor& processor, Iterator begin, Iterator end)
    {
        for (auto it = begin; it != end; ++it)
            read (xml, processor, *it);
    }

    void readColour (const juce::XmlElement& xml, const char* name, juce::String& member)
    {
        // Kept as the canonical text of the parsed colour, so whatever an
        // element holds, the member is a colour text of at most 8 digits.
        if (xml.hasAttribute (name))
            member = juce::Colour::fromString (xml.getStringAttribute (name)).toString();
    }

    bool parameterIsOn (const juce::RangedAudioParameter* parameter)
    {
        return parameter->getValue() >= 0.5f;
    }
}

//==============================================================================
const std::array<StateXml::ColourKey, 31>& StateXml::getColourKeys()
{
    static const std::array<ColourKey, 31> keys { {
        { "integratedLoudnessOverColour", &Processor::integratedLoudnessOverColour },
        { "integratedLoudnessUpperToleranceColour", &Processor::integratedLoudnessUpperToleranceColour },
        { "integratedLoudnessLowerToleranceColour", &Processor::integratedLoudnessLowerToleranceColour },
        { "integratedLoudnessLowColour", &Processor::integratedLoudnessLowColour },
        { "integratedLoudnessRelativeTextColour", &Processor::integratedLoudnessRelativeTextColour },
        { "integratedLoudnessOverTextColour", &Processor::integratedLoudnessOverTextColour },
        { "integratedLoudnessUpperToleranceTextColour", &Processor::integratedLoudnessUpperToleranceTextColour },
        { "integratedLoudnessLowerToleranceTextColour", &Processor::integratedLoudnessLowerToleranceTextColour },
        { "integratedLoudnessLowTextColour", &Processor::integratedLoudnessLowTextColour },
        { "loudnessRangeColour", &Processor::loudnessRangeColour },
        { "loudnessRangeTextColour", &Processor::loudnessRangeTextColour },
        { "shortTermLoudnessOverColour", &Processor::shortTermLoudnessOverColour },
        { "shortTermLoudnessUpperToleranceColour", &Processor::shortTermLoudnessUpperToleranceColour },
        { "shortTermLoudnessLowerToleranceColour", &Processor::shortTermLoudnessLowerToleranceColour },
        { "shortTermLoudnessLowColour", &Processor::shortTermLoudnessLowColour },
        { "shortTermLoudnessOverTextColour", &Processor::shortTermLoudnessOverTextColour },
        { "shortTermLoudnessUpperToleranceTextColour", &Processor::shortTermLoudnessUpperToleranceTextColour },
        { "shortTermLoudnessLowerToleranceTextColour", &Processor::shortTermLoudnessLowerToleranceTextColour },
        { "shortTermLoudnessLowTextColour", &Processor::shortTermLoudnessLowTextColour },
        { "momentaryLoudnessColour", &Processor::momentaryLoudnessColour },
        { "momentaryLoudnessSumColour", &Processor::momentaryLoudnessSumColour },
        { "momentaryLoudnessTextColour", &Processor::momentaryLoudnessTextColour },
        { "truePeakColour", &Processor::truePeakColour },
        { "truePeakOverColour", &Processor::truePeakOverColour },
        { "mousePositionInfoColour", &Processor::mousePositionInfoColour },
        { "linesColour", &Processor::linesColour },
        { "captionsColour", &Processor::captionsColour },
        { "pauseColour", &Processor::pauseColour },
        { "helpOnColour", &Processor::helpOnColour },
        { "helpOffColour", &Processor::helpOffColour },
        { "backgroundColour", &Processor::backgroundColour },
    } };
    return keys;
}

void StateXml::makeLoudnessRangeSafe (int& minValue, int& maxValue)
{
    minValue = juce::jlimit (-loudnessLimit, loudnessLimit, minValue);
    maxValue = juce::jlimit (-loudnessLimit, loudnessLimit, maxValue);

    if (minValue > maxValue)
        std::swap (minValue, maxValue);

    if (minValue == maxValue)
    {
        if (maxValue < loudnessLimit)
            ++maxValue;
        else
            --minValue;
    }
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
    writeAll (*xml, processor, viewKeys());

    // The timer takes a target the host has set over into "integratedTarget"
    // on its next tick; a host that saves before it (Ardour does when a
    // script sets the target and saves) would get the old one back on
    // reload. A target changed in the state itself is newer and wins, as it
    // does on the tick.
    if (processor.integratedTarget == processor.integratedTargetShadow)
        if (const float target = processor.adjustmentTargetParameter->get(); ! (target == processor.adjustmentTargetShadow))
            xml->setAttribute ("integratedTarget", juce::String ((double) target, 1));

    writeAll (*xml, processor, miscKeys());

    for (const auto& colour : getColourKeys())
        xml->setAttribute (colour.name, processor.*colour.member);

    xml->setAttribute ("syncGroup", processor.syncGroupParameter->getIndex());
    writeAll (*xml, processor, transportKeys());

    // An ordinary preset leaves the adjustment and the pause where they are.
    if (! forHost && presetName != "startup")
        return xml;

    xml->setAttribute ("enableLoudnessAdjustment", parameterIsOn (processor.enableAdjustmentParameter) ? 1 : 0);
    xml->setAttribute ("pauseLoudnessMeasurement", parameterIsOn (processor.pauseParameter) ? 1 : 0);

    if (! forHost)
        return xml;

    xml->setAttribute ("adjustmentGain", (double) processor.adjustmentGainParameter->get());
    writeAll (*xml, processor, lockKeys());
    xml->setAttribute ("floatingSettingsWindowState", isWindowState (processor.floatingSettingsWindowState)
                                                          ? processor.floatingSettingsWindowState
                                                          : juce::String());
    xml->setAttribute ("showMousePositionInfo", processor.showMousePositionInfo ? 1 : 0);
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
            readColoursGroup (processor, xml);

        if (! (isPreset && processor.lockSyncTab))
            readSyncGroup (processor, xml);

        readPause (processor, xml);

        if (! (isPreset && processor.lockMiscTab))
            readMiscGroup (processor, xml);

        readWindowAndLocks (processor, xml);
    }

    processor.stateLoadToggle = ! processor.stateLoadToggle;
}

void StateXml::readViewGroup (DorvikAudioProcessor& p, const juce::XmlElement& xml, bool isVersion1)
{
    const auto& keys = viewKeys();
    readAll (xml, p, keys.begin(), keys.begin() + numLayoutKeys);
    p.loudnessHistoryTimeRange = readInt (xml, "loudnessHistoryTimeRange", p.loudnessHistoryTimeRange);
    p.timeCaptionMode = readInt (xml, "timeCaptionMode", p.timeCaptionMode);

    if (isVersion1)
    {
        // The first generation called the display switch "measureTruePeak"
        // and kept the tolerance in tenths of a dB, 1 meaning "auto".
        p.showTruePeak = xml.getBoolAttribute ("measureTruePeak", p.showTruePeak);
        const int tenths = readInt (xml, "maxTruePeakTolerance", -10);
        p.truePeakTolerance = tenths == 1 ? 0.0 : juce::jlimit (-loudnessLimit, loudnessLimit, tenths) / 10.0;
    }
    else
    {
        p.showTruePeak = xml.getBoolAttribute ("showTruePeak", p.showTruePeak);
        p.truePeakTolerance = readLoudness (xml, "truePeakTolerance", p.truePeakTolerance);
    }

    p.showMaximumShortTermLoudness = xml.getBoolAttribute ("showMaximumShortTermLoudness", p.showMaximumShortTermLoudness);
    p.showMaximumMomentaryLoudness = xml.getBoolAttribute ("showMaximumMomentaryLoudness", p.showMaximumMomentaryLoudness);

    // Keys renamed since the first generation: the old name is the default
    // of the new one, whatever version the element claims.
    const auto renamed = [&] (const char* oldName, const char* newName, double& member)
    {
        member = readLoudness (xml, newName, readLoudness (xml, oldName, member));
    };
    renamed ("upperTolerance", "integratedUpperTolerance", p.integratedUpperTolerance);
    renamed ("adjustToValue", "integratedTarget", p.integratedTarget);
    renamed ("lowerTolerance", "integratedLowerTolerance", p.integratedLowerTolerance);
    p.shortTermUpperTolerance = readLoudness (xml, "shortTermUpperTolerance", p.shortTermUpperTolerance);
    renamed ("shortTermAdjustToValue", "shortTermTarget", p.shortTermTarget);
    p.shortTermLowerTolerance = readLoudness (xml, "shortTermLowerTolerance", p.shortTermLowerTolerance);

    p.relativeScaleOffset = juce::jlimit (-loudnessLimit, 0, readInt (xml, "relativeScaleOffset", p.relativeScaleOffset));

    // Sizes and ranges the views can lay out and draw.
    p.editorWidth = juce::jlimit (minimumEditorSize, maximumEditorSize, p.editorWidth);
    p.editorHeight = juce::jlimit (minimumEditorSize, maximumEditorSize, p.editorHeight);
    p.loudnessBarWidth = juce::jlimit (-maximumEditorSize, maximumEditorSize, p.loudnessBarWidth);
    p.adjustmentSectionWidth = juce::jlimit (-maximumEditorSize, maximumEditorSize, p.adjustmentSectionWidth);
    makeLoudnessRangeSafe (p.loudnessBarMinValue, p.loudnessBarMaxValue);
    p.loudnessHistoryTimeRange = HistoryTimeRanges::nearest (p.loudnessHistoryTimeRange);
    p.timeCaptionMode = juce::jlimit (1, 3, p.timeCaptionMode);
}

void StateXml::readAdjustmentGroup (DorvikAudioProcessor& p, const juce::XmlElement& xml)
{
    const bool enabled = xml.getBoolAttribute ("enableLoudnessAdjustment", parameterIsOn (p.enableAdjustmentParameter));
    setParameterInGesture (p.enableAdjustmentParameter, enabled);

    const double gain = xml.getDoubleAttribute ("adjustmentGain", (double) p.adjustmentGainParameter->get());

    if (std::isfinite (gain))
        setParameterInGesture (p.adjustmentGainParameter, (float) juce::jlimit (-60.0, 60.0, gain));
}

void StateXml::readColoursGroup (DorvikAudioProcessor& p, const juce::XmlElement& xml)
{
    for (const auto& k : getColourKeys())
        if (! juce::String (k.name).startsWith ("integratedLoudness") || ! juce::String (k.name).contains ("Tolerance"))
            readColour (xml, k.name, p.*k.member);

    if (xml.hasAttribute ("integratedLoudnessUpperToleranceColour"))
    {
        readColour (xml, "integratedLoudnessUpperToleranceColour", p.integratedLoudnessUpperToleranceColour);
        readColour (xml, "integratedLoudnessUpperToleranceTextColour", p.integratedLoudnessUpperToleranceTextColour);
        readColour (xml, "integratedLoudnessLowerToleranceColour", p.integratedLoudnessLowerToleranceColour);
        readColour (xml, "integratedLoudnessLowerToleranceTextColour", p.integratedLoudnessLowerToleranceTextColour);
    }
    else
    {
        // The first generation had one "close" colour for both tolerances.
        readColour (xml, "integratedLoudnessCloseColour", p.integratedLoudnessUpperToleranceColour);
        readColour (xml, "integratedLoudnessCloseColour", p.integratedLoudnessLowerToleranceColour);
        readColour (xml, "integratedLoudnessCloseTextColour", p.integratedLoudnessUpperToleranceTextColour);
        readColour (xml, "integratedLoudnessCloseTextColour", p.integratedLoudnessLowerToleranceTextColour);
    }
}

void StateXml::readSyncGroup (DorvikAudioProcessor& p, const juce::XmlElement& xml)
{
    const int group = readInt (xml, "syncGroup", p.syncGroupParameter->getIndex());
    setParameterInGesture (p.syncGroupParameter, juce::jlimit (0, p.syncGroupParameter->choices.size() - 1, group));

    // The first generation had one switch per synchronised action.
    if (! xml.hasAttribute ("syncGroup")
        && (xml.getBoolAttribute ("syncResetAndPause", false) || xml.getBoolAttribute ("syncAdjustTo", false)))
        setParameterInGesture (p.syncGroupParameter, 1);

    readAll (xml, p, transportKeys().begin(), transportKeys().end());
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

void StateXml::readMiscGroup (DorvikAudioProcessor& p, const juce::XmlElement& xml)
{
    readAll (xml, p, miscKeys().begin(), miscKeys().end());
    p.oversamplingExponent = juce::jlimit (0, 4, p.oversamplingExponent);
}

void StateXml::readWindowAndLocks (DorvikAudioProcessor& p, const juce::XmlElement& xml)
{
    readAll (xml, p, lockKeys().begin(), lockKeys().end());

    const auto windowState = xml.getStringAttribute ("floatingSettingsWindowState", p.floatingSettingsWindowState);

    if (isWindowState (windowState))
        p.floatingSettingsWindowState = windowState;

    p.showMousePositionInfo = xml.getBoolAttribute ("showMousePositionInfo", p.showMousePositionInfo);
}
