// dorvik-measure: measures the loudness of an audio file, or of the demo
// signal, with the plug-in's own processor.
//
//   dorvik-measure --demo
//   dorvik-measure FILE.wav

#include "OfflineMeasurement.h"

#include <iostream>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (argc != 2)
    {
        std::cerr << "usage: dorvik-measure --demo | FILE (WAV or AIFF, mono or stereo)\n";
        return 2;
    }

    const juce::String argument = juce::String::fromUTF8 (argv[1]);
    OfflineMeasurement measurement;
    OfflineMeasurement::Readings readings {};

    if (argument == "--demo")
    {
        std::cout << "Demo signal: 1 kHz sine at -23 dBFS in both channels, 48 kHz stereo, 20 s\n";
        readings = measurement.measureDemo();
    }
    else
    {
        juce::String error;
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument);

        if (! measurement.measureFile (file, readings, error))
        {
            std::cerr << "dorvik-measure: " << error << std::endl;
            return 1;
        }

        std::cout << file.getFullPathName() << "\n";
    }

    std::cout << OfflineMeasurement::format (readings) << std::endl;
    return 0;
}
