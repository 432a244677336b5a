// dorvik-measure: measures the loudness of audio files with the plug-in's own
// processor, fed in host-sized blocks at each file's sample rate.
//
//   dorvik-measure [options] FILE...     (- reads standard input)
//   dorvik-measure [options] --demo

#include "ChannelLayout.h"
#include "OfflineMeasurement.h"
#include "SoundFile.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{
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
        "  --trace FILE.csv  the loudness every 100 ms; with several inputs FILE.<input name>.csv each\n"
        "  --help, -h        this text\n"
        "  --version         the version\n"
        "  --                the rest are files, even when they start with -\n";

    int refuse (const juce::String& message)
    {
        std::cerr << "dorvik-measure: " << message << " (dorvik-measure --help lists the options)\n";
        return 2;
    }

    // A loudness as the user typed it: a plain number, no locale comma, finite
    // and inside the range of the plug-in's target.
    std::optional<double> parseTarget (const juce::String& text)
    {
        const auto utf8 = text.trim().toStdString();
        char* end = nullptr;
        const double value = std::strtod (utf8.c_str(), &end);

        if (utf8.empty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (value) || value < -60.0 || value > 0.0)
            return std::nullopt;

        return value;
    }

    // One trace per input: with several, the input's name goes before the
    // extension (loudness.csv → loudness.speech.csv).
    juce::File traceFileFor (const juce::File& trace, const juce::String& input, int numInputs)
    {
        if (numInputs <= 1)
            return trace;

        const auto inputName = input == "-" ? juce::String ("stdin") : juce::File::createFileWithoutCheckingPath (input).getFileNameWithoutExtension();
        return trace.getSiblingFile (trace.getFileNameWithoutExtension() + "." + inputName + trace.getFileExtension());
    }

    juce::MemoryBlock readStandardInput()
    {
        juce::MemoryBlock block;
        char buffer[65536];

        for (ssize_t n; (n = ::read (0, buffer, sizeof (buffer))) > 0;)
            block.append (buffer, (size_t) n);

        return block;
    }

    // A bar on stderr, only when someone is watching it.
    class ProgressBar
    {
    public:
        ProgressBar (const juce::String& name, double seconds)
            : enabled (::isatty (2) != 0 && seconds > 30.0), label (name) {}

        ~ProgressBar()
        {
            if (enabled)
                std::cerr << "\r" << juce::String::repeatedString (" ", 79) << "\r" << std::flush;
        }

        void update (double fraction)
        {
            if (! enabled)
                return;

            constexpr int width = 40;
            const int filled = juce::jlimit (0, width, (int) (fraction * width));
            std::cerr << "\r[" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString (" ", width - filled)
                      << "] " << juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) << "% "
                      << label.substring (0, 30) << std::flush;
        }

    private:
        bool enabled;
        juce::String label;
    };
}

int main (int argc, char* argv[])
{
    OfflineMeasurement::Options options;
    bool json = false, demo = false, optionsEnded = false;
    juce::StringArray files;
    juce::File trace;

    for (int i = 1; i < argc; ++i)
    {
        const auto argument = juce::String::fromUTF8 (argv[i]);
        const bool hasValue = i + 1 < argc;

        if (optionsEnded || argument == "-" || ! argument.startsWith ("-"))
            files.add (argument);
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
        else if ((argument == "--png" || argument == "--trace" || argument == "--target") && ! hasValue)
            return refuse (argument + " needs a value");
        else if (argument == "--png")
            options.picture = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[++i]));
        else if (argument == "--trace")
            trace = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[++i]));
        else if (argument == "--target")
        {
            const auto value = juce::String::fromUTF8 (argv[++i]);
            const auto target = parseTarget (value);

            if (! target)
                return refuse ("--target " + value + ": not a loudness from -60 to 0 LUFS");

            options.target = *target;
        }
        else
            return refuse ("unknown option " + argument);
    }

    const int inputs = files.size() + (demo ? 1 : 0);

    if (inputs == 0)
        return refuse ("no file to measure");

    if (options.picture != juce::File() && inputs > 1)
        return refuse ("--png shows one measurement; " + juce::String (inputs) + " inputs given");

    if (options.picture.exists() && ! options.picture.existsAsFile())
        return refuse ("--png " + options.picture.getFullPathName() + ": not a regular file; the picture needs a file name");

    if (files.indexOf ("-") >= 0 && files.indexOf ("-", false, files.indexOf ("-") + 1) >= 0)
        return refuse ("standard input (-) can be read once");

    juce::StringArray traces, inputNames (files);

    if (demo)
        inputNames.insert (0, "demo");

    for (const auto& name : inputNames)
    {
        const auto file = traceFileFor (trace, name, inputs);

        if (trace == juce::File())
            break;

        if (file.isDirectory())
            return refuse ("--trace " + file.getFullPathName() + ": a directory");

        if (traces.contains (file.getFullPathName()))
            return refuse ("two inputs named " + file.getFileNameWithoutExtension().fromLastOccurrenceOf (".", false, false)
                           + " would share the trace file " + file.getFullPathName());

        traces.add (file.getFullPathName());
    }

    options.keepTrace = trace != juce::File();

    // After the arguments: --help and --version need no message loop.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    OfflineMeasurement measurement (options);

    int failures = 0;

    const auto print = [&] (const OfflineMeasurement::Report& report, const juce::String& input)
    {
        std::cout << (json ? OfflineMeasurement::formatJson (report, options.target)
                           : OfflineMeasurement::formatText (report, options.target))
                  << std::endl;

        for (const auto& warning : report.warnings)
            std::cerr << "dorvik-measure: " << report.source << ": warning: " << warning << std::endl;

        if (options.keepTrace)
        {
            const auto file = traceFileFor (trace, input, inputs);

            if (! file.replaceWithText (OfflineMeasurement::formatTrace (report), false, false, "\n"))
            {
                std::cerr << "dorvik-measure: cannot write the trace " << file.getFullPathName() << std::endl;
                ++failures;
            }
        }

        if (options.picture == juce::File())
            return;

        if (report.pictureError.isEmpty())
        {
            std::cerr << "picture of the meter: " << options.picture.getFullPathName() << std::endl;
        }
        else
        {
            std::cerr << "dorvik-measure: " << report.pictureError << std::endl;
            ++failures;
        }
    };

    if (demo)
        print (measurement.measureDemo(), "demo");

    for (const auto& name : files)
    {
        auto sound = name == "-" ? std::make_unique<SoundFile> (readStandardInput())
                                 : std::make_unique<SoundFile> (juce::File::getCurrentWorkingDirectory().getChildFile (name));
        juce::String error = sound->getError();
        const ChannelLayout channels (sound->getNumChannels(), sound->getChannelMap());
        const bool surround = error.isEmpty() && sound->getNumChannels() > 2;

        if (surround && channels.getError().isNotEmpty())
            error = channels.getError();
        else if (surround && options.picture != juce::File())
            error = "the picture shows the plug-in, which takes mono and stereo; measure " + channels.getDescription()
                    + " without --png";

        if (error.isEmpty())
        {
            ProgressBar bar (name, (double) sound->getLengthInSamples() / sound->getSampleRate());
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

            auto report = measurement.measure (name, sound->getSampleRate(),
                                               surround ? channels.getNumEngineChannels() : sound->getNumChannels(),
                                               sound->getLengthInSamples(), read, [&bar] (double fraction) { bar.update (fraction); });

            if (surround)
            {
                report.channels = sound->getNumChannels();
                report.layout = channels.getDescription();
            }

            if (report.duration > 0.0)
            {
                if (sound->getWarning().isNotEmpty())
                    report.warnings.insert (0, sound->getWarning());

                print (report, name);
                continue;
            }

            error = "no audio could be read: " + sound->getWarning();
        }

        ++failures;
        std::cerr << "dorvik-measure: " << name << ": " << error << std::endl;

        if (json)
        {
            auto* object = new juce::DynamicObject();
            object->setProperty ("file", name);
            object->setProperty ("error", error);
            std::cout << juce::JSON::toString (juce::var (object), true) << std::endl;
        }
    }

    return failures == 0 ? 0 : 1;
}
