#pragma once

#include "../../engine/LoudnessHistoryData.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// The loudness log (a row per 100 ms record) and the summary of a
// measurement, in the forms dorvik-measure writes with --trace and --json.
// The plug-in's export writes them too, so that a log handed in with a
// programme reads the same whichever of the two measured it.
class MeasurementLog
{
public:
    struct Summary
    {
        juce::String source;     // as printed
        std::string sourceBytes; // the name's bytes as given, when it is a file
        double sampleRate = 0.0;
        int channels = 0;
        juce::String layout; // "5.1" and so on; empty for mono and stereo
        double duration = 0.0;
        float integrated = -400.0f, loudnessRange = 0.0f, loudnessRangeStart = -400.0f, loudnessRangeEnd = -400.0f;
        float maximumMomentary = -400.0f, maximumShortTerm = -400.0f, maximumTruePeak = -400.0f;
        float momentary = -400.0f, shortTerm = -400.0f; // at the end
        float maximumSamplePeak = -400.0f;                // dBFS, of the samples that are audio
        int oversamplingExponent = 0;                     // the one the true peak was measured with
        bool automaticOversampling = true;
        bool freezeLraOnSilence = false;
        std::optional<float> adjustmentGain; // none when "adjust to" would not act
        float adjustmentNeeded = 0.0f;       // before the limit of the gain range
        bool truePeakMeasured = true;
        bool ungated = false;
        // Samples that are not audio (NaN, infinite, above +100 dBFS),
        // measured as silence.
        juce::int64 invalidSamples = 0, firstInvalidFrame = -1;
        juce::StringArray warnings;
        // A delivery check, when one was asked for: its name and why the
        // file fails it (empty: it passes).
        juce::String checkName;
        juce::StringArray checkFailures;

        // True peak minus integrated loudness, when both have a value.
        std::optional<float> peakToLoudnessRatio() const;
        // "4x (automatic)"
        juce::String oversamplingDescription() const;
    };

    // Seconds of the momentary and short-term windows.
    static constexpr double momentaryWindow = 0.4, shortTermWindow = 3.0;

    // The longest "adjust to" step of the plug-in, in dB either way.
    static constexpr float adjustmentLimit = 60.0f;

    // What follows from the readings once the duration is known: no window
    // value for a measurement shorter than the window, and what "adjust to"
    // would set for inputIntegrated (the loudness before adjustment).
    static void complete (Summary& summary, float inputIntegrated, double target, int adjustmentThreshold);

    static juce::String formatJson (const Summary& summary, double target);

    // The JSON value of "fileBytes" for a name: its bytes in hexadecimal
    // when they are not UTF-8 (the "file" then shows U+FFFD for them), else null.
    static juce::String fileBytesJson (const std::string& nameBytes);

    // The log: its header line, and one row per record. captionMode is the
    // history's time caption: with host time (3) or the musical position (2)
    // the row ends with it, as the window's time axis shows it. gainOffsetDb
    // moves the readings as the window moves them after "adjust to".
    static juce::String traceHeader (int captionMode = 1);
    static juce::String formatTraceRow (const HistoryRecord& record, bool truePeakMeasured, int captionMode = 1,
                                        float gainOffsetDb = 0.0f);
};
