#pragma once

#include "DeliveryCheck.h"
#include "OfflineMeasurement.h"

#include "processor/export/OutputPath.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Measures inputs one after another and prints each one's report as the tool
// does: the text or JSON line on the report stream, warnings and errors on
// stderr, its trace written while it runs, its verdict under a check. The
// same for a run on its own and for each worker of -j, so that both print
// the same.
class InputMeasurer
{
public:
    // One input on the command line: a file's name as its bytes, standard
    // input, or the demo signal.
    struct Input
    {
        std::string path;
        bool standardInput = false;
        bool demo = false;

        juce::String printable() const;
        std::string nameBytes() const;
    };

    struct Settings
    {
        OfflineMeasurement::Options options;
        bool json = false;
        bool strict = false;
        bool recursive = false;            // a folder stands for the files below it
        bool standardInputClosed = false;  // by the caller, before the tool opened anything
        std::optional<DeliveryCheck> check;
        std::vector<int> layout;           // of --layout, empty for the file's own
    };

    struct Outcome
    {
        int exitCode = 0;        // 0, 1 when it could not be measured or written, 3 when it failed its check
        juce::String summaryRow; // its row of the summary table
    };

    // reports: standard output, or stderr when the trace goes there.
    InputMeasurer (Settings settings, std::ostream& reports);

    // trace: the input's own trace file, when one is asked for.
    Outcome measure (const Input& input, const std::optional<OutputPath>& trace);

    const Settings& getSettings() const { return settings; }

private:
    Outcome report (OfflineMeasurement::Report& report, const std::optional<OutputPath>& trace);
    Outcome fail (const Input& input, const juce::String& error);

    Settings settings;
    std::ostream& reports;
    std::unique_ptr<OutputPath::Stream> traceStream;
    OfflineMeasurement measurement;

    JUCE_DECLARE_NON_COPYABLE (InputMeasurer)
};
