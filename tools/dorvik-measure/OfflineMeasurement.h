#pragma once

#include "processor/DorvikAudioProcessor.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Runs audio through the plug-in's own processor as a host would (the file's
// sample rate, mono or stereo, blocks of a host's size) and collects what the
// meter shows at the end. Surround audio, which the plug-in's layouts do not
// take, goes through its engine with the processor's settings; the channels
// must then be in the engine's order (L R C Ls Rs LFE, rear pair).
class OfflineMeasurement
{
public:
    struct Options
    {
        bool ungatedIntegrated = false; // ITU-R BS.1770 Rev 1
        bool measureTruePeak = true;
        double target = -23.0;          // LUFS, for the "adjust to" gain
        int blockSize = 512;
        juce::File picture; // when set: the plug-in window after the measurement, as PNG
        bool keepTrace = false; // the history records, for a loudness log
    };

    struct Report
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
        std::optional<float> adjustmentGain; // none when "adjust to" would not act
        float adjustmentNeeded = 0.0f;       // before the limit of the gain range
        bool truePeakMeasured = true;
        bool ungated = false;
        // Samples that are not audio (NaN, infinite, above +100 dBFS),
        // measured as silence.
        juce::int64 invalidSamples = 0, firstInvalidFrame = -1;
        juce::StringArray warnings;
        std::vector<HistoryRecord> trace; // one record per 100 ms block
        juce::String pictureError; // empty when the picture was written (or none was asked for)
    };

    // Fills a block of numChannels × numSamples starting at position; returns
    // how many frames it filled. Fewer than asked ends the audio there.
    using Source = std::function<int (juce::AudioBuffer<float>& block, juce::int64 position)>;
    using Progress = std::function<void (double fraction)>;

    explicit OfflineMeasurement (Options options);

    Report measure (const juce::String& name, double sampleRate, int numChannels, juce::int64 numSamples,
                    const Source& source, const Progress& progress = {});

    // 20 s of a 1 kHz sine at -23 dBFS in both channels of a 48 kHz signal.
    Report measureDemo();

    static juce::String formatText (const Report& report, double target);
    static juce::String formatJson (const Report& report, double target);
    static juce::String formatTrace (const Report& report);

    // Seconds of the momentary and short-term windows.
    static constexpr double momentaryWindow = 0.4, shortTermWindow = 3.0;

    // The longest "adjust to" step of the plug-in, in dB either way.
    static constexpr float adjustmentLimit = 60.0f;

    // Renders the plug-in window of processor into a PNG file; returns an
    // error text or an empty one.
    static juce::String writePicture (DorvikAudioProcessor& processor, const juce::File& file);
    // Moves the loudness scale of processor to the measured file.
    static void showLoudnessCourse (DorvikAudioProcessor& processor);

private:
    static void countInvalidSamples (const juce::AudioBuffer<float>& block, juce::int64 position, Report& report);
    void measureWithEngine (const DorvikAudioProcessor& settings, double sampleRate, int numChannels, juce::int64 numSamples,
                            const Source& source, const Progress& progress, Report& report);
    // Reads the source block by block into process; returns the frames read.
    juce::int64 feed (int numChannels, juce::int64 numSamples, const Source& source, const Progress& progress, Report& report,
                      const std::function<void (juce::AudioBuffer<float>&)>& process) const;
    // What follows from the values: duration, warnings, "adjust to", trace.
    void complete (Report& report, juce::int64 frames, float inputIntegrated, const DorvikAudioProcessor& settings,
                   const LoudnessHistoryData& history) const;

    Options options;
};
