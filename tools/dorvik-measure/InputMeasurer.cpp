/*
 * Measures one input at a time for the command-line tool. measure opens a file or standard input
 * and sends it to fail when it cannot be read, when it is a folder left over from recursive mode,
 * or when its surround layout cannot be arranged or pictured; otherwise it streams the samples
 * into the OfflineMeasurement and passes the result to report. report judges the result against
 * the check, prints the text or JSON report and the warnings, and finishes the trace. The trace
 * stream is shared state: measure opens it, the onRecord callback set up in the constructor writes
 * rows to it during the measurement, and report or fail resets it, so each input starts without
 * one.
 */
#include "InputMeasurer.h"

#include "ChannelLayout.h"
#include "Interruption.h"
#include "SoundFile.h"
#include "SummaryTable.h"

#include "processor/export/TextEscaping.h"

#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace
{
    // A bar on stderr, only when someone is watching it.
    class ProgressBar
    {
    public:
        // A bar is drawn only when stderr is a terminal and the input is known to last over a
        // minute; an input of unknown length is given 0 seconds and so gets no bar.
        ProgressBar (const juce::String& name, double seconds)
            : enabled (::isatty (2) != 0 && seconds > 60.0), label (name) {}

        ~ProgressBar()
        {
            // Overwrites the bar's line with 79 spaces so the next message on stderr does not
            // start after its remains.
            if (enabled)
                std::cerr << "\r" << juce::String::repeatedString (" ", 79) << "\r" << std::flush;
        }

        void update (double fraction)
        {
            if (! enabled)
                return;

            constexpr int width = 40;
            // A fraction of 0.5 fills 20 of the 40 cells; jlimit keeps a fraction outside 0 to 1
            // from drawing a negative or overlong bar.
            const int filled = juce::jlimit (0, width, (int) (fraction * width));
            // The carriage return redraws on the same line; 43 characters of bar, 5 of percentage
            // and at most 30 of label make 78, inside the 79 the destructor clears.
            std::cerr << "\r[" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString (" ", width - filled)
                      << "] " << juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) << "% "
                      << label.substring (0, 30) << std::flush;
        }

    private:
        bool enabled;
        juce::String label;
    };

    juce::String quoted (const std::string& path) { return TextEscaping::printable (path); }
}

juce::String InputMeasurer::Input::printable() const
{
    // Messages show standard input as "-" and a file's name escaped for display.
    return standardInput ? juce::String ("-") : TextEscaping::printable (path);
}

std::string InputMeasurer::Input::nameBytes() const
{
    // Unlike printable, this keeps the path's raw bytes, for the JSON error line and the summary
    // row.
    return standardInput ? std::string ("-") : path;
}

InputMeasurer::InputMeasurer (Settings s, std::ostream& r)
    : settings (std::move (s)), reports (r), measurement ([this]
      {
          // The log of the input being measured, written while it runs.
          auto options = settings.options;
          const bool truePeakInTrace = options.measureTruePeak;
          // The callback captures this rather than a stream, so rows go to whatever trace measure
          // has opened for the current input and are dropped when none is open; the true-peak flag
          // is copied so every row's columns match the options the measurement runs with.
          options.onRecord = [this, truePeakInTrace] (const HistoryRecord& record)
          {
              if (traceStream != nullptr)
                  traceStream->write (MeasurementLog::formatTraceRow (record, truePeakInTrace));
          };
          return options;
      }())
{
}

InputMeasurer::Outcome InputMeasurer::measure (const Input& input, const std::optional<OutputPath>& trace)
{
    // Its temporary file goes when the run is cut short, and it is the
    // handler's to remove from before it exists until it is in place.
    std::optional<Interruption::TemporaryFile> traceTemporary;
    std::optional<Interruption::TemporaryFile> pictureTemporary;

    // The temporary name is registered before the stream is created, so an interruption at any
    // point afterwards removes it. This is called only once measuring is certain to begin, so an
    // input that fails keeps the old trace file untouched.
    const auto startTrace = [&]
    {
        if (! trace)
            return;

        traceTemporary.emplace (trace->temporaryPath());
        traceStream = std::make_unique<OutputPath::Stream> (*trace);
        traceStream->write (MeasurementLog::traceHeader());
    };

    // The measurement writes the picture, so its temporary name is registered before measuring
    // starts.
    if (settings.options.picture != juce::File())
        pictureTemporary.emplace (OutputPath (settings.options.picture.getFullPathName().toStdString()).temporaryPath());

    // The demo signal needs no file, layout or folder checks.
    if (input.demo)
    {
        startTrace();
        auto demo = measurement.measureDemo();
        return report (demo, trace);
    }

    const auto name = input.printable();
    auto sound = input.standardInput ? std::make_unique<SoundFile> (SoundFile::StandardInput {})
                                     : std::make_unique<SoundFile> (input.path);
    // A standard input the caller closed is held on /dev/null by main, so it is named as closed
    // instead of being read as empty audio.
    juce::String error = input.standardInput && settings.standardInputClosed ? juce::String ("standard input is closed")
                                                                              : sound->getError();
    std::error_code folderError;

    // Under recursive mode a folder that is still an input is one with no audio files found below
    // it, and this message replaces whatever error opening it gave.
    if (settings.recursive && ! input.standardInput && std::filesystem::is_directory (input.path, folderError))
        error = "no audio files below this folder";

    const ChannelLayout channels (sound->getNumChannels(), sound->getChannelMap(),
                                  ChannelLayout::defaultOrderOf (sound->getFormat()), settings.layout);
    // Only a file that opened and has more than two channels needs its layout; the layout's error
    // is checked first, so it wins over the picture refusal.
    const bool surround = error.isEmpty() && sound->getNumChannels() > 2;
    const bool picture = settings.options.picture != juce::File();

    if (surround && channels.getError().isNotEmpty())
        error = channels.getError();
    else if (surround && picture)
        error = "the picture shows the plug-in, which takes mono and stereo; measure " + channels.getDescription()
                + " without --png";

    if (error.isNotEmpty())
        return fail (input, error);

    startTrace();
    ProgressBar bar (name, sound->isLengthKnown() ? (double) sound->getLengthInSamples() / sound->getSampleRate() : 0.0);
    juce::AudioBuffer<float> fileOrder;

    // Surround channels go into the engine's order on the way.
    const OfflineMeasurement::Source read = [&] (juce::AudioBuffer<float>& block, juce::int64)
    {
        if (! surround)
            return sound->read (block);

        fileOrder.setSize (sound->getNumChannels(), block.getNumSamples(), false, false, true);
        const int n = sound->read (fileOrder);
        channels.arrange (fileOrder, block);
        return n;
    };

    // For surround the engine gets the arranged channel count, which can differ from the file's
    // own.
    auto measured = measurement.measure (name, sound->getSampleRate(),
                                         surround ? channels.getNumEngineChannels() : sound->getNumChannels(),
                                         sound->getLengthInSamples(), read, [&bar] (double fraction) { bar.update (fraction); });

    if (! input.standardInput)
        measured.sourceBytes = input.path;

    if (surround)
    {
        // The report names the file's own channel count and layout, not the engine's.
        measured.channels = sound->getNumChannels();
        measured.layout = channels.getDescription();
    }

    // A duration of zero means no samples were read; the file's warnings are the only explanation
    // available.
    if (measured.duration <= 0.0)
        return fail (input, "no audio could be read: " + sound->getWarnings().joinIntoString ("; "));

    const auto fileWarnings = sound->getWarnings();

    // Walking backwards and inserting at the front puts the file's warnings before the
    // measurement's in their own order: A, B inserted as B then A give A, B, then the rest.
    for (int w = fileWarnings.size(); --w >= 0;)
        measured.warnings.insert (0, fileWarnings[w]);

    return report (measured, trace);
}

InputMeasurer::Outcome InputMeasurer::report (OfflineMeasurement::Report& measured, const std::optional<OutputPath>& trace)
{
    Outcome outcome;
    const auto& options = settings.options;

    if (settings.check)
    {
        measured.checkName = settings.check->getName();
        // The true peak goes to the judge only when it was measured; otherwise the judge receives
        // none.
        measured.checkFailures = settings.check->judge ({ measured.integrated,
                                                          measured.truePeakMeasured ? std::optional<float> (measured.maximumTruePeak)
                                                                                    : std::nullopt,
                                                          measured.warnings },
                                                        settings.strict);
        outcome.exitCode = measured.checkFailures.isEmpty() ? 0 : 3;
    }

    outcome.summaryRow = SummaryTable::row (measured);

    reports << (settings.json ? MeasurementLog::formatJson (measured, options.target)
                              : OfflineMeasurement::formatText (measured, options.target))
            << std::endl;

    for (const auto& warning : measured.warnings)
        std::cerr << "dorvik-measure: " << measured.source << ": warning: " << warning << std::endl;

    if (traceStream != nullptr)
    {
        // A trace that cannot be finished sets exit code 1, which overrides a 3 from the check.
        if (const auto error = traceStream->finish(); error.isNotEmpty())
        {
            std::cerr << "dorvik-measure: cannot write the trace " << quoted (trace->getPath()) << ": " << error << std::endl;
            outcome.exitCode = 1;
        }

        traceStream.reset();
    }

    // Without a picture there is nothing more to report.
    if (options.picture == juce::File())
        return outcome;

    if (measured.pictureError.isEmpty())
    {
        std::cerr << "picture of the meter: " << options.picture.getFullPathName() << std::endl;
    }
    else
    {
        std::cerr << "dorvik-measure: " << measured.pictureError << std::endl;
        // A picture error also sets exit code 1, whatever the check decided.
        outcome.exitCode = 1;
    }

    return outcome;
}

InputMeasurer::Outcome InputMeasurer::fail (const Input& input, const juce::String& error)
{
    traceStream.reset(); // nothing measured: no trace, the old one kept
    std::cerr << "dorvik-measure: " << input.printable() << ": " << error << std::endl;

    if (settings.json)
        reports << OfflineMeasurement::formatJsonError (input.nameBytes(), error,
                                                        settings.check ? settings.check->getName() : juce::String())
                << std::endl;

    // Exit code 1 with an error row; the JSON error line printed above keeps one JSON line per
    // input.
    return { 1, SummaryTable::errorRow (input.nameBytes(), error) };
}
