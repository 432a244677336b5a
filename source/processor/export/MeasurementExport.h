#pragma once

#include "MeasurementLog.h"
#include "OutputPath.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

// Writes the stored history of the measurement as the loudness log (CSV)
// and the summary (JSON, "<name>.json") beside it. The log is read from the
// store a slice at a time on the message thread, each read under the
// store's lock for one record, so that a week of records neither freezes
// the window nor keeps the audio thread from handing its records over: the
// measurement goes on meanwhile, and the log ends where the export began.
// The summary holds the readings of that moment.
//
// Message thread only.
class MeasurementExport : private juce::Timer
{
public:
    // Empty when both files are in place; otherwise why nothing was written.
    using Done = std::function<void (const juce::String& error)>;

    struct Source
    {
        const LoudnessHistoryData* history = nullptr;
        MeasurementLog::Summary summary;
        double target = -23.0;
        int captionMode = 1;
        bool truePeakMeasured = true;
        float gainOffsetDb = 0.0f;
    };

    // Both names are checked first: a FIFO, a device, a folder or a
    // symbolic link is refused (through done, later) and nothing written.
    MeasurementExport (const Source& source, const juce::File& logFile, Done done);
    ~MeasurementExport() override;

    // The summary's file beside the log.
    static juce::File summaryFileFor (const juce::File& logFile);

    bool isFinished() const { return finished; }
    // The rest at once, for callers without a running message loop.
    void finishNow();

    static constexpr int recordsPerSlice = 4000;

private:
    void timerCallback() override;
    // False when the log is complete or has failed.
    bool writeSlice();
    void finish (const juce::String& error);

    Source source;
    juce::File logFile, summaryFile;
    Done done;
    std::unique_ptr<OutputPath::Stream> stream;
    int next = 0, total = 0;
    double lastTime = -1.0;
    juce::String failure;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeasurementExport)
};
