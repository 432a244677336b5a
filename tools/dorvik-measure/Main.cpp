// dorvik-measure: measures the loudness of audio files with the plug-in's own
// processor, fed in host-sized blocks at each file's sample rate.
//
//   dorvik-measure [options] FILE...     (- reads standard input)
//   dorvik-measure [options] --demo

#include "ChannelLayout.h"
#include "DeliveryCheck.h"
#include "OfflineMeasurement.h"
#include "OutputGuard.h"
#include "InputMeasurer.h"
#include "Interruption.h"
#include "ParallelRun.h"
#include "SoundFile.h"
#include "SummaryTable.h"

#include "processor/state/ApplicationSettings.h"
#include "processor/export/OutputPath.h"
#include "processor/export/TextEscaping.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>

namespace
{
    // Printed by --help; the option names must match those parsed in main.
    constexpr const char* usageText =
        "usage: dorvik-measure [options] FILE...\n"
        "       dorvik-measure [options] --demo\n"
        "Measures integrated loudness, loudness range, maximum momentary and short-term loudness,\n"
        "maximum true peak and the \"adjust to\" gain for the target. FILE - reads standard input.\n"
        "  --json            one JSON object per file on stdout\n"
        "  --rev1            ungated integrated loudness (ITU-R BS.1770-1)\n"
        "  --no-true-peak    skip the true peak\n"
        "  --target LUFS     the \"adjust to\" target, -60 to 0 (default -23)\n"
        "  --png PICTURE     the plug-in window after the measurement (one input only)\n"
        "  --trace FILE.csv  the loudness every 100 ms; with several inputs FILE.<input name>.csv each;\n"
        "                    - writes it to standard output (one input; the report goes to stderr)\n"
        "  --oversampling N  true-peak oversampling 1, 2, 4, 8 or 16 (default: automatic for the rate)\n"
        "  --freeze-lra-on-silence  the live meter's habit: silence does not count for the loudness range\n"
        "  --summary FILE.csv  one row per input: the readings, the verdict and the warnings\n"
        "  --overwrite, -y   replace an existing file that dorvik-measure did not write (an input never)\n"
        "  --check PRESET    judge each input against a factory preset's target, tolerances and\n"
        "                    true-peak limit; exit code 3 when one fails (--list-checks lists them)\n"
        "  --strict          with --check: warnings (damaged file, samples that are not audio) fail too\n"
        "  --list-checks     the factory presets --check takes, with their targets and limits\n"
        "  -r, --recursive   a FOLDER stands for the audio files below it (sorted by path)\n"
        "  -j N, --jobs N    measure N inputs at a time (default: one per core); the output keeps the\n"
        "                    order of the inputs and is the same as with -j 1\n"
        "  --layout L        the channel order of surround files: 5.0, 5.1, 7.1 (SMPTE) or roles such as\n"
        "                    L,R,C,LFE,Ls,Rs,Lrs,Rrs; also Lc Rc Cs and above Tc Tfl Tfr Tfc Trl Trr Trc\n"
        "                    (default: the file's roles or its container's order)\n"
        "  --help, -h        this text\n"
        "  --version         the version\n"
        "  --                the rest are files, even when they start with -\n";

    // Exit code 2 marks a bad command line, kept apart from 1 (an input not measured or an output
    // not written) and 3 (a check failed).
    int refuse (const juce::String& message)
    {
        std::cerr << "dorvik-measure: " << message << " (dorvik-measure --help lists the options)\n";
        return 2;
    }

    // A loudness as the user typed it: a plain number, no locale comma, finite
    // and inside the range of the plug-in's target.
    std::optional<double> parseTarget (const juce::String& text)
    {
        // Trimmed text must be consumed entirely by strtod: "-23" passes, "-23,5" stops at the
        // comma and is rejected, "inf" is not finite, and "-61" is out of range.
        const auto utf8 = text.trim().toStdString();
        char* end = nullptr;
        const double value = std::strtod (utf8.c_str(), &end);

        if (utf8.empty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (value) || value < -60.0 || value > 0.0)
            return std::nullopt;

        return value;
    }

    using Input = InputMeasurer::Input;

    // One trace per input: with several, the input's name goes before the
    // extension (loudness.csv → loudness.speech.csv).
    OutputPath traceFileFor (const OutputPath& trace, const Input& input, int numInputs)
    {
        // A single input uses the trace name exactly as given.
        if (numInputs <= 1)
            return trace;

        if (input.standardInput)
            return trace.withSuffix ("stdin");

        // The directory part and only the last extension are dropped: "music/a.b.wav" gives "a.b".
        // Because of dot > 0, a name such as ".wav" is kept whole.
        const auto slash = input.path.find_last_of ('/');
        auto name = slash == std::string::npos ? input.path : input.path.substr (slash + 1);

        if (const auto dot = name.find_last_of ('.'); dot != std::string::npos && dot > 0)
            name = name.substr (0, dot);

        return trace.withSuffix (name);
    }

    juce::String quoted (const std::string& path) { return TextEscaping::printable (path); }

    bool isAudioFileName (const std::filesystem::path& path)
    {
        // Extensions are compared ignoring case, so ".WAV" counts; names starting with a dot are
        // skipped as hidden.
        static const juce::StringArray extensions { ".wav", ".wave", ".bwf", ".w64", ".rf64", ".aif", ".aiff", ".aifc",
                                                    ".flac", ".ogg", ".oga", ".opus", ".caf", ".au", ".snd", ".mp3" };
        const auto name = path.filename().string();
        return ! name.empty() && name[0] != '.'
               && extensions.contains (juce::String::fromUTF8 (path.extension().string().c_str()), true);
    }

    // The audio files below a folder (not hidden, symbolic links to folders
    // not followed), sorted by their path; folders that cannot be read are
    // named on stderr and skipped.
    std::vector<std::string> audioFilesBelow (const std::string& folder)
    {
        std::vector<std::string> files;
        std::error_code error;
        // Folders denied by permission are skipped silently; any other error ends the walk, and
        // the files found up to that point are kept.
        std::filesystem::recursive_directory_iterator it (folder, std::filesystem::directory_options::skip_permission_denied, error);

        for (; ! error && it != std::filesystem::recursive_directory_iterator(); it.increment (error))
        {
            // Hidden folders are not entered; hidden files fall through and are rejected by
            // isAudioFileName.
            if (it->path().filename().string().rfind ('.', 0) == 0 && it->is_directory (error))
            {
                it.disable_recursion_pending();
                continue;
            }

            if (it->is_regular_file (error) && isAudioFileName (it->path()))
                files.push_back (it->path().string());
        }

        if (error)
            std::cerr << "dorvik-measure: " << quoted (folder) << ": " << error.message() << "; measuring what was found"
                      << std::endl;

        // Sorting makes the order independent of the directory's listing order, so reports, traces
        // and summary rows come out the same on every run.
        std::sort (files.begin(), files.end());
        return files;
    }

    // The message of the tasks of -j: the input (a file, "-" for standard
    // input, "demo") and its trace file (empty for none).
    ParallelRun::Message taskFor (const Input& input, const std::optional<OutputPath>& trace)
    {
        // A task has three fields: the kind, the path and the trace path; the path is carried for
        // every kind, and the demo's is "demo".
        return { input.demo ? "demo" : input.standardInput ? "-" : "file", input.path, trace ? trace->getPath() : std::string() };
    }

    std::optional<std::pair<Input, std::optional<OutputPath>>> inputOfTask (const ParallelRun::Message& task)
    {
        // Any other shape makes the worker refuse the task and exit with code 2.
        if (task.size() != 3)
            return std::nullopt;

        // The fields follow Input's member order: path, standardInput, demo.
        Input input { task[1], task[0] == "-", task[0] == "demo" };
        std::optional<OutputPath> trace;

        if (! task[2].empty())
            trace = OutputPath (task[2]);

        return std::make_pair (input, trace);
    }

    // What is left when the run is cut short before input `next` of
    // `inputs`: its report and those after it, and the summary.
    juce::String unfinishedFrom (const std::vector<Input>& inputs, size_t next, const std::optional<OutputPath>& summary)
    {
        juce::StringArray parts;

        // When next equals the count, every input is finished and only the summary can be left.
        if (next < inputs.size())
        {
            // With five inputs and next at 2, after is 2: "\"c.wav\" and the 2 inputs after it not
            // finished".
            const auto after = inputs.size() - next - 1;
            parts.add ((inputs[next].demo ? juce::String ("the demo") : "\"" + inputs[next].printable() + "\"")
                       + (after == 0 ? juce::String() : " and the " + juce::String ((juce::int64) after)
                                                           + (after == 1 ? " input" : " inputs") + " after it")
                       + " not finished");
        }

        // A summary on standard output leaves no file behind, so it is not mentioned.
        if (summary && ! summary->isStandardOutput())
            parts.add ("the summary \"" + quoted (summary->getPath()) + "\" not written (a file of that name is left as it was)");

        return parts.joinIntoString ("; ");
    }
}

int main (int argc, char* argv[])
{
    // A descriptor 0, 1 or 2 the caller closed would go to the next file or
    // socket opened (the message loop's own), which the tool would then take
    // for standard input or output: they are held on /dev/null instead.
    const bool standardInputClosed = ::fcntl (0, F_GETFD) == -1;

    // open takes the lowest free descriptor, and the lower ones are already filled by this
    // ascending loop, so each closed one among 0 to 2 is the slot /dev/null lands in.
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
        if (::fcntl (descriptor, F_GETFD) == -1)
            ::open ("/dev/null", O_RDWR);

    // The numbers must not depend on who runs the tool: it measures with the
    // factory settings, reads nothing under $HOME and writes nothing there.
    ApplicationSettings::detachFromUserFiles();

    // Before any thread exists: an interrupted run cleans up after itself.
    Interruption::install();

    OfflineMeasurement::Options options;
    bool json = false, demo = false, optionsEnded = false, strict = false, listChecks = false, recursive = false;
    bool overwrite = false, targetGiven = false;
    // A worker receives its inputs on descriptor 3 instead of the command line.
    bool worker = false; // a worker of -j, started by the tool itself
    std::vector<Input> inputs;
    std::optional<OutputPath> trace, picture, summary;
    juce::String checkName;
    std::vector<int> layout;
    // With no -j, one measurement at a time runs per core.
    int parallel = ParallelRun::availableCores();

    // What each input's own run is given when inputs are measured in parallel.
    std::vector<std::string> forwarded;
    // The options that shape each input's measurement and report are repeated for every worker.
    // --png, --trace, --summary and -j are not forwarded: the summary stays with this process,
    // each task carries its own trace path, and --png allows only one input.
    const std::set<std::string> forwardedOptions { "--json", "--rev1", "--no-true-peak", "--strict", "-r", "--recursive",
                                                   "--freeze-lra-on-silence", "--overwrite", "-y" };
    const std::set<std::string> forwardedOptionsWithValue { "--oversampling", "--check", "--layout", "--target" };

    for (int i = 1; i < argc; ++i)
    {
        const std::string raw (argv[i]);
        const auto argument = juce::String::fromUTF8 (argv[i]);
        const bool hasValue = i + 1 < argc;

        // This check runs before parsing, so a forwarded option's value is copied as typed; the
        // parsing below then consumes it with ++i. A bad value is refused before any worker
        // starts.
        if (! optionsEnded && forwardedOptions.count (raw) > 0)
            forwarded.push_back (raw);

        if (! optionsEnded && forwardedOptionsWithValue.count (raw) > 0 && hasValue)
            forwarded.insert (forwarded.end(), { raw, argv[i + 1] });

        // "-", an empty argument and anything not starting with "-" are inputs. After "--" every
        // argument is a file, including one named "-", which then is not standard input.
        if (optionsEnded || raw == "-" || raw.empty() || raw[0] != '-')
            inputs.push_back ({ raw, ! optionsEnded && raw == "-" });
        else if (argument == "--")                 optionsEnded = true;
        else if (argument == "--help" || argument == "-h")
        {
            std::cout << usageText;
            return 0;
        }
        else if (argument == "--version")
        {
            std::cout << "dorvik-measure " << DORVIK_MEASURE_VERSION << "\n";
            return 0;
        }
        else if (argument == "--json")             json = true;
        else if (argument == "--rev1")             options.ungatedIntegrated = true;
        else if (argument == "--no-true-peak")     options.measureTruePeak = false;
        else if (argument == "--demo")             demo = true;
        else if (argument == "--strict")           strict = true;
        else if (argument == "-r" || argument == "--recursive") recursive = true;
        else if (argument == "--list-checks")      listChecks = true;
        else if (argument == "--freeze-lra-on-silence") options.freezeLraOnSilence = true;
        else if (argument == "--overwrite" || argument == "-y") overwrite = true;
        else if (argument == "--worker")           worker = true;
        else if ((argument == "--png" || argument == "--trace" || argument == "--target" || argument == "--summary"
                  || argument == "--oversampling" || argument == "--check" || argument == "--layout"
                  || argument == "-j" || argument == "--jobs") && ! hasValue)
            return refuse (argument + " needs a value");
        else if (argument == "-j" || argument == "--jobs")
        {
            // hasValue was checked above, so ++i stays inside argv. The length limit keeps
            // getIntValue away from long digit strings, and 1024 matches the number of children
            // the interruption handler can track.
            const auto value = juce::String::fromUTF8 (argv[++i]).trim();

            if (! value.containsOnly ("0123456789") || value.isEmpty() || value.length() > 4
                || value.getIntValue() < 1 || value.getIntValue() > 1024)
                return refuse (argument + " " + value + ": not a number of measurements at a time from 1 to 1024");

            parallel = value.getIntValue();
        }
        else if (argument == "--png" || argument == "--trace" || argument == "--summary")
        {
            const std::string path (argv[++i]);

            // The name is kept as bytes, but it must be UTF-8 so that it can be shown and
            // converted to a juce::File.
            if (! TextEscaping::isValidUtf8 (path))
                return refuse (argument + " " + quoted (path) + ": the name is not UTF-8");

            (argument == "--png" ? picture : argument == "--trace" ? trace : summary) = OutputPath (path);
        }
        else if (argument == "--oversampling")
        {
            const auto value = juce::String::fromUTF8 (argv[++i]).trim();
            const juce::StringArray factors { "1", "2", "4", "8", "16" };

            if (! factors.contains (value))
                return refuse ("--oversampling " + value + ": not 1, 2, 4, 8 or 16");

            // A factor's index in the list is its power of two: "16" is index 4.
            options.oversamplingExponent = factors.indexOf (value);
        }
        else if (argument == "--check")
            checkName = juce::String::fromUTF8 (argv[++i]);
        else if (argument == "--layout")
        {
            const auto value = juce::String::fromUTF8 (argv[++i]);
            layout = ChannelLayout::parseLayout (value);

            // parseLayout returns an empty list for anything it does not recognise.
            if (layout.empty())
                return refuse ("--layout " + value + ": not 5.0, 5.1, 7.1 or roles such as L,R,C,LFE,Ls,Rs");
        }
        else if (argument == "--target")
        {
            const auto value = juce::String::fromUTF8 (argv[++i]);
            const auto target = parseTarget (value);

            if (! target)
                return refuse ("--target " + value + ": not a loudness from -60 to 0 LUFS");

            options.target = *target;
            // Recorded so that a --check does not replace a target the user chose.
            targetGiven = true;
        }
        else
            return refuse ("unknown option " + TextEscaping::printable (raw));
    }

    // -r: a folder stands for the audio files below it, in the order of
    // their paths; one without any is an input that cannot be measured.
    if (recursive)
    {
        std::vector<Input> expanded;

        for (const auto& input : inputs)
        {
            std::error_code error;

            // Standard input, and any path that is not a folder or cannot be checked, is passed
            // through unchanged; opening it reports any error later.
            if (input.standardInput || ! std::filesystem::is_directory (input.path, error))
            {
                expanded.push_back (input);
                continue;
            }

            const auto found = audioFilesBelow (input.path);

            // The folder itself stays as an input so that InputMeasurer reports "no audio files
            // below this folder".
            if (found.empty())
                expanded.push_back (input); // reported as a folder without audio

            for (const auto& file : found)
                expanded.push_back ({ file, false });
        }

        inputs = expanded;
    }

    // The demo counts as an input for every limit below.
    const int numInputs = (int) inputs.size() + (demo ? 1 : 0);

    // --list-checks alone needs no input, and a worker receives its inputs later.
    if (numInputs == 0 && ! listChecks && ! worker)
        return refuse ("no file to measure");

    if (strict && checkName.isEmpty())
        return refuse ("--strict judges warnings in a --check");

    // The check's verdict includes the true-peak limit, so the true peak must be measured.
    if (checkName.isNotEmpty() && ! options.measureTruePeak)
        return refuse ("--check judges the true peak; measure it (leave out --no-true-peak)");

    // Every output name is checked before anything is measured, so a bad one wastes no work.
    if (summary)
        if (const auto error = summary->checkWritable(); error.isNotEmpty())
            return refuse ("--summary " + quoted (summary->getPath()) + ": " + error);

    if (summary && picture && summary->isSameFileAs (*picture))
        return refuse ("--png and --summary both name " + quoted (summary->getPath()));

    // One picture can show only one measurement.
    if (picture && numInputs > 1)
        return refuse ("--png shows one measurement; " + juce::String (numInputs) + " inputs given");

    if (picture && picture->isStandardOutput())
        return refuse ("--png -: the picture needs a file name");

    if (picture)
        if (const auto error = picture->checkWritable(); error.isNotEmpty())
            return refuse ("--png " + quoted (picture->getPath()) + ": " + error);

    // Standard input is read only once, so naming it twice is refused.
    if (std::count_if (inputs.begin(), inputs.end(), [] (const Input& input) { return input.standardInput; }) > 1)
        return refuse ("standard input (-) can be read once");

    if (trace && trace->isStandardOutput() && numInputs > 1)
        return refuse ("--trace - writes one trace; " + juce::String (numInputs) + " inputs given");

    // Named holds the demo first, then the inputs in order; reports, traces, summary rows and task
    // numbers all follow this order.
    std::vector<Input> named (inputs);

    if (demo)
        named.insert (named.begin(), Input { "demo", false, true });

    std::vector<OutputPath> traces;

    for (const auto& input : named)
    {
        // Without --trace, traces stays empty and traceOf gives no trace for any input.
        if (! trace)
            break;

        const auto file = traceFileFor (*trace, input, numInputs);

        if (const auto error = file.checkWritable(); error.isNotEmpty())
            return refuse ("--trace " + quoted (file.getPath()) + ": " + error);

        if (picture && file.isSameFileAs (*picture))
            return refuse ("--png and --trace both name " + quoted (file.getPath()));

        if (summary && file.isSameFileAs (*summary))
            return refuse ("--summary and --trace both name " + quoted (file.getPath()));

        // "a/x.wav" and "b/x.flac" would both become "loudness.x.csv"; the clash is refused before
        // anything is written.
        for (const auto& other : traces)
            if (file.isSameFileAs (other))
                return refuse ("two inputs named " + input.printable() + " would share the trace file " + quoted (file.getPath()));

        traces.push_back (file);
    }

    // Last, once every name is known to be one the tool could write: what
    // is there already.
    {
        // The guard is given the inputs' names, whether standard input is read, and every header a
        // summary or trace of this tool can start with (the summary's and the trace's in each of
        // its three caption modes).
        std::vector<std::string> inputNames;

        for (const auto& input : inputs)
            if (! input.standardInput)
                inputNames.push_back (input.path);

        const bool readsStandardInput = std::any_of (inputs.begin(), inputs.end(), [] (const Input& input) { return input.standardInput; });
        auto headers = SummaryTable::headersWritten();

        for (const int captionMode : { 1, 2, 3 })
            headers.push_back (MeasurementLog::traceHeader (captionMode).toStdString());

        // Each output is judged against these, and --overwrite is passed to every check.
        const OutputGuard guard (inputNames, readsStandardInput, headers);
        std::vector<std::pair<juce::String, OutputPath>> outputs;

        if (summary)
            outputs.emplace_back ("--summary", *summary);

        for (const auto& file : traces)
            outputs.emplace_back ("--trace", file);

        for (const auto& [option, file] : outputs)
            if (const auto error = guard.check (file, OutputGuard::Kind::table, overwrite); error.isNotEmpty())
                return refuse (option + " " + quoted (file.getPath()) + ": " + error);

        if (picture)
            if (const auto error = guard.check (*picture, OutputGuard::Kind::picture, overwrite); error.isNotEmpty())
                return refuse ("--png " + quoted (picture->getPath()) + ": " + error);
    }

    // A relative picture name is resolved against the current folder now, before measuring starts.
    if (picture)
        options.picture = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (picture->getPath().c_str()));

    // With the trace on standard output the reports give way to it.
    std::ostream& reports = trace && trace->isStandardOutput() ? std::cerr : std::cout;

    // After the arguments: --help and --version need no message loop.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // The delivery standards are the factory presets (the tool reads no user's).
    std::vector<DeliveryCheck> checks;
    {
        // A processor built only to read its factory presets; it is destroyed at the end of this
        // block.
        DorvikAudioProcessor factory;

        for (int i = 0; i < factory.presets.getNumberOfPresets(); ++i)
            checks.emplace_back (*factory.presets.getPreset (i));
    }

    if (listChecks)
    {
        for (const auto& check : checks)
            std::cout << check.getName() << ": " << check.describe() << "\n";

        // With inputs given, --list-checks prints the list and then measures them as well.
        if (numInputs == 0)
            return 0;
    }

    // The preset name must match exactly, including case.
    const auto check = std::find_if (checks.begin(), checks.end(), [&] (const DeliveryCheck& c) { return c.getName() == checkName; });

    if (checkName.isNotEmpty() && check == checks.end())
        return refuse ("--check " + checkName + ": no such factory preset (--list-checks lists them)");

    // "adjust to" aims at the standard the files are judged against, unless
    // the user names another target.
    if (check != checks.end() && ! targetGiven)
        options.target = check->getTarget();

    // The settings are identical for a run on its own and for each worker, since the workers parse
    // the same forwarded options.
    InputMeasurer::Settings settings;
    settings.options = options;
    settings.json = json;
    settings.strict = strict;
    settings.recursive = recursive;
    settings.standardInputClosed = standardInputClosed;
    settings.layout = layout;

    if (check != checks.end())
        settings.check = *check;

    // A worker of -j: the inputs come one by one on descriptor 3, and
    // what is printed for each is flushed before the answer goes back.
    if (worker)
    {
        // A worker prints to its own standard output, which the parent collects as that input's
        // result.
        InputMeasurer measurer (settings, std::cout);

        // The loop ends when no task is left, or when the reply cannot be sent.
        while (const auto task = ParallelRun::receiveTask())
        {
            const auto given = inputOfTask (*task);

            if (! given)
                return refuse ("a task that is not one");

            const auto outcome = measurer.measure (given->first, given->second);
            // Both streams are flushed before the reply so the parent holds this input's complete
            // output once the answer arrives.
            std::cout << std::flush;
            std::cerr << std::flush;

            // The reply has two fields, the exit code and the summary row, as the parent's
            // callback expects.
            if (! ParallelRun::sendReply ({ std::to_string (outcome.exitCode), outcome.summaryRow.toStdString() }))
                break;
        }

        return 0;
    }

    const auto traceOf = [&] (size_t k) { return traces.empty() ? std::optional<OutputPath>() : std::optional<OutputPath> (traces[k]); };
    std::unique_ptr<OutputPath::Stream> summaryStream;
    // The summary's temporary name is registered before its stream is created, so an interruption
    // removes it.
    std::optional<Interruption::TemporaryFile> summaryTemporary;

    if (summary)
    {
        summaryTemporary.emplace (summary->temporaryPath());
        summaryStream = std::make_unique<OutputPath::Stream> (*summary);
        summaryStream->write (SummaryTable::header());
    }

    int failures = 0, failedChecks = 0;

    const auto count = [&] (int exitCode)
    {
        // Counts of failed measurements and failed checks are kept apart, since they decide
        // different exit codes.
        failures += exitCode == 1 ? 1 : 0;
        failedChecks += exitCode == 3 ? 1 : 0;
    };

    // Before the first input finishes, an interruption would leave every input and the summary
    // unfinished.
    Interruption::setUnfinished (unfinishedFrom (named, 0, summary));

    // Several inputs go to several cores, unless standard input is closed:
    // the tool keeps it on /dev/null, which its workers would take for audio.
    const bool readsClosedInput = standardInputClosed && std::any_of (inputs.begin(), inputs.end(),
                                                                      [] (const Input& input) { return input.standardInput; });

    // Parallel work needs more than one measurement at a time. A closed standard input is held on
    // /dev/null, which workers would read as audio, so that case runs in this process instead.
    if (std::min (parallel, numInputs) > 1 && ! readsClosedInput)
    {
        std::vector<ParallelRun::Message> tasks;

        for (size_t k = 0; k < named.size(); ++k)
            tasks.push_back (taskFor (named[k], traceOf (k)));

        // --worker is appended after the forwarded options so every child starts as a worker.
        forwarded.push_back ("--worker");

        // The tool reruns its own executable. The callback advances the unfinished message to k +
        // 1, so it relies on results arriving in input order.
        ParallelRun::run ("/proc/self/exe", forwarded, tasks, std::min (parallel, numInputs), [&] (size_t k, ParallelRun::Result& result)
        {
            std::cout << result.standardOutput << std::flush;
            std::cerr << result.standardError << std::flush;

            // A reply of exactly two fields is a measurement that answered; an exit code that is
            // not a number reads as 0 through atoi.
            if (result.failure.empty() && result.reply.size() == 2)
            {
                count (std::atoi (result.reply[0].c_str()));

                if (summaryStream != nullptr)
                    summaryStream->write (result.reply[1].data(), result.reply[1].size());
            }
            else
            {
                // A worker that crashed said nothing for its input.
                const juce::String error ("the measurement " + (result.failure.empty() ? std::string ("gave no answer") : result.failure));
                std::cerr << "dorvik-measure: " << named[k].printable() << ": " << error << std::endl;
                count (1);

                if (summaryStream != nullptr)
                    summaryStream->write (SummaryTable::errorRow (named[k].nameBytes(), error));

                // Under --json, a JSON error line takes the place of the report the worker would
                // have printed.
                if (json)
                    std::cout << OfflineMeasurement::formatJsonError (named[k].nameBytes(), error, checkName) << std::endl;
            }

            Interruption::setUnfinished (unfinishedFrom (named, k + 1, summary));
        });
    }
    else
    {
        // The same measurer serves every input in turn, reusing one OfflineMeasurement.
        InputMeasurer measurer (settings, reports);

        for (size_t k = 0; k < named.size(); ++k)
        {
            const auto outcome = measurer.measure (named[k], traceOf (k));
            count (outcome.exitCode);

            if (summaryStream != nullptr)
                summaryStream->write (outcome.summaryRow);

            Interruption::setUnfinished (unfinishedFrom (named, k + 1, summary));
        }
    }

    if (summaryStream != nullptr)
    {
        // A summary that cannot be finished counts as a failure, so the exit code becomes 1.
        if (const auto error = summaryStream->finish(); error.isNotEmpty())
        {
            std::cerr << "dorvik-measure: cannot write the summary " << quoted (summary->getPath()) << ": " << error << std::endl;
            ++failures;
        }
    }

    // Precedence: 1 for any failure, then 3 for any failed check, otherwise 0.
    return failures > 0 ? 1 : failedChecks > 0 ? 3 : 0;
}
