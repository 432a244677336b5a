// The plug-in's export of a measurement: the loudness log and the summary
// exactly as dorvik-measure writes them (--trace, --json) for the same
// audio, hostile names refused, the measurement going on meanwhile.

#include "../../../tools/dorvik-measure/OfflineMeasurement.h"
#include "processor/export/MeasurementExport.h"
#include "support/FreshUserFolder.h"
#include "support/Snapshot.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    // Both the plug-in and dorvik-measure work at this rate, which the log and summary comparisons
    // depend on; blockSize is the length each processBlock call gets.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // The plug-in as a host runs it, with the settings dorvik-measure
    // measures with by default.
    std::unique_ptr<DorvikAudioProcessor> preparedProcessor()
    {
        auto processor = std::make_unique<DorvikAudioProcessor>();
        // A default Options holds what dorvik-measure measures with; copying its target and
        // silence rule into the processor lets the plug-in's summary equal the tool's, which is
        // formatted with the same default target.
        const OfflineMeasurement::Options tool;
        processor->integratedTarget = tool.target;
        processor->freezeLraOnSilence = tool.freezeLraOnSilence;
        // Two channels in and out, matching the two channels the tool reads from the test signal.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor->setBusesLayout (layout);
        // Sets the rate and block size the processor reports, then prepares it with the same
        // values, as a host does.
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        // One timer pass by hand, since no message-loop timer drives the processor here, before
        // any audio arrives.
        processor->timerCallback();
        // Waits, with 10000 as the limit, until the true-peak meter reports ready, so it is ready
        // before the first block is fed.
        processor->getTruePeakMeter().waitUntilReady (10000);
        return processor;
    }

    void feed (DorvikAudioProcessor& processor, const juce::AudioBuffer<float>& signal)
    {
        juce::MidiBuffer midi;
        // Hands the signal over from sample 0 in blockSize pieces, as a host calls processBlock;
        // one empty MIDI buffer serves every call.
        TestSignals::feed (signal, 0, signal.getNumSamples(), blockSize, [&] (const auto& block)
        {
            // processBlock may change its buffer in place, so each block is copied and the
            // caller's signal stays as it was for the tool or a later feed.
            juce::AudioBuffer<float> copy (block);
            processor.processBlock (copy, midi);
        });
    }

    OfflineMeasurement::Report measureWithTool (const juce::AudioBuffer<float>& signal, juce::String& log)
    {
        OfflineMeasurement::Options options;
        // As dorvik-measure --trace writes its file.
        log = MeasurementLog::traceHeader();
        // Each record the tool produces is appended as one trace row after the header; options is
        // captured by reference, so the row uses the measureTruePeak of this local Options.
        options.onRecord = [&log, &options] (const HistoryRecord& record)
        { log += MeasurementLog::formatTraceRow (record, options.measureTruePeak); };
        OfflineMeasurement measurement (options);
        // The name given here becomes report.source, which the first test copies into the
        // plug-in's summary; the reader copies both channels from the requested position and
        // reports a full block each time.
        return measurement.measure ("programme.wav", sampleRate, 2, signal.getNumSamples(),
                                    [&signal] (juce::AudioBuffer<float>& block, juce::int64 position)
                                    {
                                        for (int channel = 0; channel < 2; ++channel)
                                            block.copyFrom (channel, 0, signal, channel, (int) position, block.getNumSamples());
                                        return block.getNumSamples();
                                    });
    }

    juce::File scratchFolder()
    {
        // The folder lies beside the snapshot folder and is emptied on each call, so one export's
        // files never reach the next and the listing in the refusal test sees only what that test
        // made.
        auto folder = juce::File (DORVIK_SNAPSHOT_DIR).getSiblingFile ("export-scratch");
        folder.deleteRecursively();
        folder.createDirectory();
        return folder;
    }

    struct Outcome
    {
        // Set by the export's callback; error stays empty on success, which the tests check by
        // comparing with an empty string.
        bool done = false;
        juce::String error;
    };

    // Runs an export on the message loop, as the window does.
    Outcome runExport (const MeasurementExport::Source& source, const juce::File& log,
                       const std::function<void()>& meanwhile = {})
    {
        Outcome outcome;
        // The job is a local, so it stays alive while the wait below runs until its callback has
        // fired.
        MeasurementExport job (source, log, [&outcome] (const juce::String& error)
        {
            outcome.done = true;
            outcome.error = error;
        });

        // Runs after the job has started and before the wait, so its work happens while the export
        // is under way.
        if (meanwhile)
            meanwhile();

        // Up to 60000 ms; on a timeout the expectation fails and the outcome is returned with done
        // still false.
        EXPECT_TRUE (Snapshot::waitUntil ([&outcome] { return outcome.done; }, 60000));
        return outcome;
    }
}

TEST (MeasurementExport, WritesTheAnalysersLogAndSummaryForTheSameAudio)
{
    FreshUserFolder::clear();
    // Long enough for several slices of the log, with a loudness range and a
    // final short-term value.
    const auto signal = TestSignals::segments (2, sampleRate, { { -20.0, 200.0 }, { -32.0, 150.0 }, { -14.0, 100.0 } });

    juce::String toolLog;
    const auto report = measureWithTool (signal, toolLog);
    // The tool's summary as --json writes it, with a trailing newline, formatted with the same
    // default target the processor was given.
    const auto toolSummary = MeasurementLog::formatJson (report, OfflineMeasurement::Options().target) + "\n";

    auto processor = preparedProcessor();
    feed (*processor, signal);
    // dorvik-measure lets the oversampler hand out its last samples.
    processor->getTruePeakMeter().flush (processor->getEngine().getBlockPosition());

    auto source = processor->exportSource();
    // More records than one slice holds, so the export writes the log in several slices and the
    // joins between them are compared too.
    ASSERT_GT (source.history->getNumberOfRecords(), MeasurementExport::recordsPerSlice);
    // What only a file has: its name, and the peak of its samples.
    EXPECT_EQ (source.summary.maximumSamplePeak, -400.0f);
    // Only these two fields come from the tool's report; every other field is the plug-in's own
    // measurement.
    source.summary.source = report.source;
    source.summary.maximumSamplePeak = report.maximumSamplePeak;

    const auto log = scratchFolder().getChildFile ("Dorvik measurement.csv");
    const auto outcome = runExport (source, log);
    EXPECT_EQ (outcome.error, "");

    // The log must equal the tool's --trace output byte for byte.
    EXPECT_EQ (log.loadFileAsString(), toolLog);
    EXPECT_EQ (MeasurementExport::summaryFileFor (log), log.getSiblingFile ("Dorvik measurement.json"));
    EXPECT_EQ (MeasurementExport::summaryFileFor (log).loadFileAsString(), toolSummary);
    FreshUserFolder::clear();
}

TEST (MeasurementExport, AddsTheHostTimeTheCaptionShows)
{
    FreshUserFolder::clear();
    auto processor = preparedProcessor();
    feed (*processor, TestSignals::sine (2, { 0, 1 }, 1000.0, -23.0, sampleRate, 2 * (int) sampleRate));

    // Modes 2 and 3 each add a host column, named host_position and host_time_s, as the header
    // check shows.
    for (const int mode : { 2, 3 })
    {
        processor->timeCaptionMode = mode;
        const auto log = scratchFolder().getChildFile ("host.csv");
        EXPECT_EQ (runExport (processor->exportSource(), log).error, "");
        juce::StringArray lines;
        lines.addLines (log.loadFileAsString());
        lines.removeEmptyStrings();
        // Two seconds of audio give 20 records, ten per second as the running test confirms, plus
        // the header: 21 lines.
        ASSERT_EQ (lines.size(), 21);
        EXPECT_TRUE (lines[0].endsWith (mode == 2 ? ",host_position" : ",host_time_s")) << lines[0];
        // No host played: the column is there, its fields empty.
        EXPECT_TRUE (lines[1].endsWith (",")) << lines[1];
    }
}

TEST (MeasurementExport, RefusesFifosDevicesFoldersAndLinks)
{
    FreshUserFolder::clear();
    auto processor = preparedProcessor();
    feed (*processor, TestSignals::sine (2, { 0, 1 }, 1000.0, -23.0, sampleRate, (int) sampleRate));
    const auto folder = scratchFolder();

    const auto fifo = folder.getChildFile ("fifo.csv");
    // A FIFO with owner-only read and write; both links made below point at target.csv.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto target = folder.getChildFile ("target.csv");
    target.replaceWithText ("kept");
    const auto link = folder.getChildFile ("link.csv");
    ASSERT_TRUE (target.createSymbolicLink (link, true));
    // The summary's name is refused as well as the log's.
    const auto summaryLink = folder.getChildFile ("other.json");
    ASSERT_TRUE (target.createSymbolicLink (summaryLink, true));

    // Five refused destinations: a FIFO, a link, a folder, a device, and other.csv, whose own name
    // is free but whose summary other.json is a link.
    for (const auto& file : { fifo, link, folder, juce::File ("/dev/null"), folder.getChildFile ("other.csv") })
    {
        // A FIFO would block a writer that opened it: the outcome must come.
        const auto outcome = runExport (processor->exportSource(), file);
        EXPECT_TRUE (outcome.done) << file.getFullPathName();
        EXPECT_NE (outcome.error, "") << file.getFullPathName();
    }

    EXPECT_EQ (target.loadFileAsString(), "kept");
    EXPECT_FALSE (folder.getChildFile ("other.csv").exists());
    EXPECT_FALSE (folder.getChildFile ("fifo.json").exists());
    EXPECT_FALSE (folder.getChildFile ("link.json").exists());
    juce::StringArray left;

    // A non-recursive listing, sorted, must show only the four entries the test made: no log or
    // summary from any refused export.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        left.add (entry.getFile().getFileName());

    left.sort (false);
    EXPECT_EQ (left.joinIntoString (" "), "fifo.csv link.csv other.json target.csv");
}

TEST (MeasurementExport, MeasurementGoesOnAndTheLogEndsWhereTheExportBegan)
{
    FreshUserFolder::clear();
    auto processor = preparedProcessor();
    feed (*processor, TestSignals::sine (2, { 0, 1 }, 1000.0, -23.0, sampleRate, 60 * (int) sampleRate));
    const int stored = processor->getHistory().getNumberOfRecords();
    const auto log = scratchFolder().getChildFile ("running.csv");

    // Ten more seconds measured while the export runs.
    const auto outcome = runExport (processor->exportSource(), log, [&]
    {
        feed (*processor, TestSignals::sine (2, { 0, 1 }, 1000.0, -23.0, sampleRate, 10 * (int) sampleRate));
    });

    EXPECT_EQ (outcome.error, "");
    // The ten seconds fed meanwhile added 100 records, so measuring went on during the export.
    EXPECT_EQ (processor->getHistory().getNumberOfRecords(), stored + 100);
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    lines.removeEmptyStrings();
    // Header plus the records stored when the export began: none of the 100 new ones.
    EXPECT_EQ (lines.size(), stored + 1);
    // The number after the duration key is the 60 seconds there were at the start, not 70.
    EXPECT_NEAR (MeasurementExport::summaryFileFor (log).loadFileAsString().fromFirstOccurrenceOf ("\"duration\": ", false, false)
                     .getDoubleValue(), 60.0, 0.01);
}

TEST (MeasurementExport, AResetDuringTheExportLeavesNoLog)
{
    FreshUserFolder::clear();
    auto processor = preparedProcessor();
    feed (*processor, TestSignals::sine (2, { 0, 1 }, 1000.0, -23.0, sampleRate, 10 * (int) sampleRate));
    const auto log = scratchFolder().getChildFile ("reset.csv");
    const auto outcome = runExport (processor->exportSource(), log,
                                    [&] { processor->getHistory().clearNow(); });
    EXPECT_TRUE (outcome.error.contains ("reset")) << outcome.error;
    EXPECT_FALSE (log.exists());
    EXPECT_FALSE (MeasurementExport::summaryFileFor (log).exists());
    // No half-written file of either kind is left in the folder.
    EXPECT_EQ (log.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 0);
}
