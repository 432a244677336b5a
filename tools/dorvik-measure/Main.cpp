// dorvik-measure: measures the loudness of audio files with the plug-in's own
// processor, fed in host-sized blocks at each file's sample rate.
//
//   dorvik-measure [--json] [--rev1] [--no-true-peak] [--target LUFS] [--png PICTURE] FILE...
//   dorvik-measure --demo

#include "OfflineMeasurement.h"
#include "SoundFile.h"

#include <unistd.h>

#include <iostream>

namespace
{
    int usage()
    {
        std::cerr << "usage: dorvik-measure [--json] [--rev1] [--no-true-peak] [--target LUFS] [--png PICTURE] FILE...\n"
                     "       dorvik-measure [options] --demo\n"
                     "Measures integrated loudness, loudness range, maximum momentary and short-term loudness,\n"
                     "maximum true peak and the \"adjust to\" gain for the target (default -23 LUFS).\n";
        return 2;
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
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    OfflineMeasurement::Options options;
    bool json = false, demo = false;
    juce::StringArray files;

    for (int i = 1; i < argc; ++i)
    {
        const auto argument = juce::String::fromUTF8 (argv[i]);

        if (argument == "--json")                  json = true;
        else if (argument == "--rev1")             options.ungatedIntegrated = true;
        else if (argument == "--no-true-peak")     options.measureTruePeak = false;
        else if (argument == "--demo")             demo = true;
        else if (argument == "--png" && i + 1 < argc)
            options.picture = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[++i]));
        else if (argument == "--target" && i + 1 < argc)
        {
            const auto value = juce::String::fromUTF8 (argv[++i]);

            if (! value.containsOnly ("-+.0123456789") || value.isEmpty())
                return usage();

            options.target = juce::jlimit (-60.0, 0.0, value.getDoubleValue());
        }
        else if (argument.startsWith ("--"))       return usage();
        else                                       files.add (argument);
    }

    // One picture shows one measurement.
    if ((files.isEmpty() && ! demo) || (options.picture != juce::File() && files.size() + (demo ? 1 : 0) > 1))
        return usage();

    OfflineMeasurement measurement (options);

    int failures = 0;

    const auto print = [&] (const OfflineMeasurement::Report& report)
    {
        std::cout << (json ? OfflineMeasurement::formatJson (report, options.target)
                           : OfflineMeasurement::formatText (report, options.target))
                  << std::endl;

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
        print (measurement.measureDemo());

    for (const auto& name : files)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
        SoundFile sound (file);

        if (sound.getError().isEmpty())
        {
            ProgressBar bar (name, (double) sound.getLengthInSamples() / sound.getSampleRate());
            const auto report = measurement.measure (
                name, sound.getSampleRate(), sound.getNumChannels(), sound.getLengthInSamples(),
                [&sound] (juce::AudioBuffer<float>& block, juce::int64) { return sound.read (block); },
                [&bar] (double fraction) { bar.update (fraction); });

            if (sound.getError().isEmpty())
            {
                print (report);
                continue;
            }
        }

        ++failures;
        std::cerr << "dorvik-measure: " << name << ": " << sound.getError() << std::endl;

        if (json)
        {
            auto* object = new juce::DynamicObject();
            object->setProperty ("file", name);
            object->setProperty ("error", sound.getError());
            std::cout << juce::JSON::toString (juce::var (object), true) << std::endl;
        }
    }

    return failures == 0 ? 0 : 1;
}
