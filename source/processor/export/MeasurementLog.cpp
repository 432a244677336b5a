#include "MeasurementLog.h"

#include "../../engine/LoudnessEngine.h"
#include "TextEscaping.h"
#include "TextNumbers.h"

#include <cmath>

namespace
{
    bool hasValue (float loudness) { return loudness > -300.0f; }

    // JSON is written here rather than by juce::JSON, which gives every
    // double seventeen digits (9.845000000000001) and escapes control
    // characters in forms JSON does not have (\a).
    juce::String jsonString (const juce::String& text)
    {
        return TextEscaping::json (text);
    }

    // Two decimals: scripts compare against tolerances of 0.1 LU. No value
    // is null; an infinite one is a string, not to be taken for silence.
    juce::String jsonNumber (float value)
    {
        if (std::isinf (value) && value > 0.0f)
            return jsonString ("inf");

        return hasValue (value) ? TextNumbers::fixed ((double) value, 2) : juce::String ("null");
    }
}

void MeasurementLog::complete (Summary& summary, float inputIntegrated, double target, int adjustmentThreshold)
{
    // A window longer than the measurement is not a measurement of 400 ms or 3 s.
    if (summary.duration < momentaryWindow)
        summary.maximumMomentary = summary.momentary = LoudnessEngine::noValue;

    if (summary.duration < shortTermWindow)
        summary.maximumShortTerm = summary.shortTerm = LoudnessEngine::noValue;

    // What "adjust to" would set: the processor's own rule and range.
    if (inputIntegrated > (float) adjustmentThreshold)
    {
        summary.adjustmentNeeded = (float) target - inputIntegrated;
        summary.adjustmentGain = juce::jlimit (-adjustmentLimit, adjustmentLimit, summary.adjustmentNeeded);
    }
}

juce::String MeasurementLog::formatJson (const Summary& r, double target)
{
    juce::StringArray members;
    const auto add = [&members] (const char* key, const juce::String& json) { members.add (jsonString (key) + ": " + json); };

    // Every key is there for every input, null where it has no value, so a
    // script reads one shape whatever the file was.
    // A name that is not UTF-8 shows its invalid bytes as U+FFFD; its bytes
    // as they are follow in hexadecimal.
    const auto fileBytes = r.sourceBytes.empty() ? r.source.toStdString() : r.sourceBytes;
    add ("file", TextEscaping::json (fileBytes));
    add ("fileBytes", fileBytesJson (fileBytes));
    add ("sampleRate", juce::String (r.sampleRate, 0));
    add ("channels", juce::String (r.channels));
    add ("layout", r.layout.isNotEmpty() ? jsonString (r.layout) : juce::String ("null"));
    add ("duration", juce::String (r.duration, 3));
    add ("gating", jsonString (r.ungated ? "ungated (BS.1770-1)" : "gated (BS.1770-4)"));
    add ("integratedLoudness", jsonNumber (r.integrated));
    add ("loudnessRange", jsonNumber (hasValue (r.loudnessRangeStart) ? r.loudnessRange : -400.0f));
    add ("loudnessRangeStart", jsonNumber (r.loudnessRangeStart));
    add ("loudnessRangeEnd", jsonNumber (r.loudnessRangeEnd));
    add ("maximumMomentaryLoudness", jsonNumber (r.maximumMomentary));
    add ("maximumShortTermLoudness", jsonNumber (r.maximumShortTerm));
    add ("maximumTruePeak", jsonNumber (r.truePeakMeasured ? r.maximumTruePeak : -400.0f));
    add ("maximumSamplePeak", jsonNumber (r.maximumSamplePeak));
    add ("peakToLoudnessRatio", jsonNumber (r.peakToLoudnessRatio().value_or (-400.0f)));
    add ("momentaryLoudness", jsonNumber (r.momentary));
    add ("shortTermLoudness", jsonNumber (r.shortTerm));
    add ("target", TextNumbers::fixed (target, 2));
    add ("adjustmentGain", jsonNumber (r.adjustmentGain ? *r.adjustmentGain : -400.0f));
    add ("adjustmentNeeded", jsonNumber (r.adjustmentGain ? r.adjustmentNeeded : -400.0f));
    add ("invalidSamples", juce::String (r.invalidSamples));
    add ("firstInvalidSample", r.invalidSamples > 0 ? juce::String ((double) r.firstInvalidFrame / r.sampleRate, 3)
                                                    : juce::String ("null"));

    juce::StringArray warnings;

    for (const auto& warning : r.warnings)
        warnings.add (jsonString (warning));

    add ("warnings", "[" + warnings.joinIntoString (", ") + "]");

    // What the numbers were measured with: the same for everyone.
    add ("settings", "{\"truePeakOversampling\": " + juce::String (1 << r.oversamplingExponent)
                         + ", \"automaticOversampling\": " + (r.automaticOversampling ? "true" : "false")
                         + ", \"freezeLraOnSilence\": " + (r.freezeLraOnSilence ? "true" : "false") + "}");

    juce::StringArray reasons;

    for (const auto& reason : r.checkFailures)
        reasons.add (jsonString (reason));

    const bool checked = r.checkName.isNotEmpty();
    add ("check", checked ? jsonString (r.checkName) : juce::String ("null"));
    add ("verdict", ! checked ? juce::String ("null") : jsonString (r.checkFailures.isEmpty() ? "PASS" : "FAIL"));
    add ("reasons", checked ? "[" + reasons.joinIntoString (", ") + "]" : juce::String ("null"));
    return "{" + members.joinIntoString (", ") + "}";
}

juce::String MeasurementLog::fileBytesJson (const std::string& nameBytes)
{
    return TextEscaping::isValidUtf8 (nameBytes) ? juce::String ("null") : jsonString (TextEscaping::hex (nameBytes));
}

std::optional<float> MeasurementLog::Summary::peakToLoudnessRatio() const
{
    if (! truePeakMeasured || ! hasValue (maximumTruePeak) || ! hasValue (integrated) || ! std::isfinite (maximumTruePeak))
        return std::nullopt;

    return maximumTruePeak - integrated;
}

juce::String MeasurementLog::Summary::oversamplingDescription() const
{
    return juce::String (1 << oversamplingExponent) + "x" + (automaticOversampling ? " oversampling, automatic" : " oversampling");
}

juce::String MeasurementLog::traceHeader (int captionMode)
{
    const juce::String host = captionMode == 2 ? ",host_position" : captionMode == 3 ? ",host_time_s" : "";
    return "time_s,momentary_lufs,shortterm_lufs,integrated_lufs,lra_low_lufs,lra_high_lufs,true_peak_dbtp" + host + "\n";
}

juce::String MeasurementLog::formatTraceRow (const HistoryRecord& record, bool truePeakMeasured, int captionMode,
                                             float gainOffsetDb)
{
    const auto field = [gainOffsetDb] (float value)
    {
        const auto shown = LoudnessHistoryData::offsetReading (value, gainOffsetDb);
        return hasValue (shown) ? TextNumbers::fixed ((double) shown, 2) : juce::String();
    };

    auto row = juce::String (record.measurementTime, 1) + ',' + field (record.momentary) + ',' + field (record.shortTerm) + ','
               + field (record.integrated) + ',' + field (record.loudnessRangeStart) + ',' + field (record.loudnessRangeEnd) + ','
               + (truePeakMeasured ? field (record.truePeak) : juce::String());

    // Where the host gave no position the field stays empty, as the time
    // axis stays blank there.
    const bool hostGaveTime = record.hostTime > -0.5;

    if (captionMode == 2)
        row << ',' << (hostGaveTime ? juce::String (record.bar) + ":" + juce::String (record.beat) + ":" + juce::String (record.tick)
                                    : juce::String());
    else if (captionMode == 3)
        row << ',' << (hostGaveTime ? TextNumbers::fixed (record.hostTime, 3) : juce::String());

    return row + '\n';
}
