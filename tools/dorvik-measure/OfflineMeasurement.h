#pragma once

#include "processor/DorvikAudioProcessor.h"
#include "processor/export/MeasurementLog.h"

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
        // The true-peak oversampling as a power of two (0 to 4); none: the
        // plug-in's automatic choice for the sample rate.
        std::optional<int> oversamplingExponent;
        // A live meter's habit; a file's loudness range counts its silences
        // as the EBU's other meters do.
        bool freezeLraOnSilence = false;
        // Each 100 ms record of the measurement as soon as it is complete,
        // for a loudness log written while the measurement runs.
        std::function<void (const HistoryRecord&)> onRecord;
    };

    // What the text, the JSON and the picture report.
    struct Report : MeasurementLog::Summary
    {
        juce::String pictureError; // empty when the picture was written (or none was asked for)
        struct PictureLayout;
        std::shared_ptr<const PictureLayout> pictureLayout; // what the picture shows, when one was written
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

    // The JSON line of an input that could not be measured: its name (as
    // "file" and "fileBytes" are in a report), the error, and under a check
    // the verdict ERROR with the error as its reason; checkName is empty
    // without one, and those keys are null.
    static juce::String formatJsonError (const std::string& nameBytes, const juce::String& error, const juce::String& checkName);
    static constexpr double momentaryWindow = MeasurementLog::momentaryWindow, shortTermWindow = MeasurementLog::shortTermWindow;

    // A maximum mark and the part of its bar's height, from the top, that
    // the number drawn over the bar covers.
    struct MarkRoom
    {
        float value = -400.0f;
        float coveredFraction = 0.0f;
    };

    // A scale of ten labels in nine steps.
    struct Scale
    {
        int minValue = 0, maxValue = 0;
        int step = 0; // LU between labels
    };

    // The scale for a file whose loudness lies between low and high: the
    // smallest round step (1, 2, 3, 5, 6, 10 LU, then tens) not finer than
    // the span given, the labels on its multiples (after the relative
    // offset), and each mark below its number. None without a loudness.
    static std::optional<Scale> fitScale (float low, float high, const std::vector<MarkRoom>& marks, int span, int offset);
    static constexpr int roundSteps[] = { 1, 2, 3, 5, 6, 10 };

    // Renders the plug-in window of processor into a PNG file; returns an
    // error text or an empty one. layout, when given, receives what it shows.
    static juce::String writePicture (DorvikAudioProcessor& processor, const juce::File& file,
                                      std::shared_ptr<const Report::PictureLayout>* layout = nullptr);

private:
    static void countInvalidSamples (const juce::AudioBuffer<float>& block, juce::int64 position, Report& report);
    static void findSamplePeak (const juce::AudioBuffer<float>& block, Report& report);
    // Hands the records on that no later block changes any more.
    void passRecordsOn (const LoudnessHistoryData& history, bool all) const;
    void measureWithEngine (const DorvikAudioProcessor& settings, double sampleRate, int numChannels, juce::int64 numSamples,
                            const Source& source, const Progress& progress, Report& report);
    // Reads the source block by block into process; returns the frames read.
    juce::int64 feed (int numChannels, juce::int64 numSamples, const Source& source, const Progress& progress, Report& report,
                      const LoudnessHistoryData& history, const std::function<void (juce::AudioBuffer<float>&)>& process) const;
    // What follows from the values: duration, warnings, "adjust to", trace.
    void complete (Report& report, juce::int64 frames, float inputIntegrated, const DorvikAudioProcessor& settings,
                   const LoudnessHistoryData& history) const;

    Options options;
    mutable int64_t recordsPassedOn = 0; // the next block whose record goes on, of the measurement running
};

// The picture's scale and marks, in the window's pixels.
struct OfflineMeasurement::Report::PictureLayout
{
    Scale scale;
    juce::StringArray labels; // of the loudness scale, top to bottom

    struct Mark
    {
        float value = -400.0f;
        float y = 0.0f;                  // the centre of the line, 2 pixels thick
        juce::Rectangle<int> bar;        // the line runs across it
        juce::Rectangle<int> numberText; // the maximum's number, without its caption
    };

    std::vector<Mark> marks;
};
