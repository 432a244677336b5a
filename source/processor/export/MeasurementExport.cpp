/*
 * Exports the measurement in steps: the constructor checks both output names, fixes how many
 * records to write, opens the log and writes its header. A 1 ms timer then writes recordsPerSlice
 * records per tick. After the last record, or on the first failure, finish closes the log, writes
 * the summary JSON and reports to done once. finishNow drives the same callback without a message
 * loop.
 */
#include "MeasurementExport.h"

juce::File MeasurementExport::summaryFileFor (const juce::File& logFile)
{
    const auto beside = logFile.withFileExtension ("json");
    // "log.json" chosen as the log's own name must not be replaced by the summary.
    return beside == logFile ? juce::File (logFile.getFullPathName() + ".json") : beside;
}

MeasurementExport::MeasurementExport (const Source& s, const juce::File& log, Done d)
    : source (s), logFile (log), summaryFile (summaryFileFor (log)), done (std::move (d))
{
    const OutputPath logPath (logFile.getFullPathName().toStdString());
    const OutputPath summaryPath (summaryFile.getFullPathName().toStdString());

    if (const auto error = logPath.checkWritable(); error.isNotEmpty())
        failure = logFile.getFullPathName() + ": " + error;
    else if (const auto summaryError = summaryPath.checkWritable(); summaryError.isNotEmpty())
        failure = summaryFile.getFullPathName() + ": " + summaryError;
    else if (source.history == nullptr)
        failure = "nothing to export";
    else
    {
        // The records stored now; later ones belong to a later export.
        total = source.history->getNumberOfRecords();
        // The stream exists only on this branch, and failure is empty only here; writeSlice and
        // finish touch it only when failure is empty.
        stream = std::make_unique<OutputPath::Stream> (logPath);
        stream->write (MeasurementLog::traceHeader (source.captionMode));
    }

    // The outcome is always told later, never inside the caller's own call.
    startTimer (1);
}

MeasurementExport::~MeasurementExport()
{
    stopTimer();
}

void MeasurementExport::timerCallback()
{
    // With total 10000, ticks write records 0–3999, 4000–7999 and 8000–9999. The third tick
    // returns false, so finish follows. With total 0 the first tick finishes at once and leaves a
    // header-only log.
    if (failure.isEmpty() && writeSlice())
        return;

    stopTimer();
    finish (failure);
}

void MeasurementExport::finishNow()
{
    // finish sets finished and stops the timer, which ends this loop.
    while (! finished)
        timerCallback();
}

bool MeasurementExport::writeSlice()
{
    const int end = juce::jmin (total, next + recordsPerSlice);

    for (; next < end; ++next)
    {
        const auto record = source.history->getRecord (next);

        // A reset empties the store: what is left is another measurement.
        if (next >= source.history->getNumberOfRecords() || record.measurementTime <= lastTime)
        {
            failure = "the measurement was reset during the export";
            return false;
        }

        lastTime = record.measurementTime;
        stream->write (MeasurementLog::formatTraceRow (record, source.truePeakMeasured, source.captionMode, source.gainOffsetDb));
    }

    return next < total;
}

void MeasurementExport::finish (const juce::String& error)
{
    auto outcome = error;

    if (outcome.isEmpty())
    {
        // The summary is written only after the log's stream has finished without error.
        if (const auto streamError = stream->finish(); streamError.isNotEmpty())
            outcome = logFile.getFullPathName() + ": " + streamError;
        else if (const auto summaryError = OutputPath (summaryFile.getFullPathName().toStdString())
                                               .write (MeasurementLog::formatJson (source.summary, source.target) + "\n");
                 summaryError.isNotEmpty())
            outcome = summaryFile.getFullPathName() + ": " + summaryError;
    }

    // Unfinished, the log leaves nothing behind.
    stream.reset();
    // Set before done runs, so isFinished is already true inside the callback.
    finished = true;

    if (done)
        done (outcome);
}
