// Writes the seed inputs of the fuzz targets: real host states and preset
// files as this program writes them, and elements of the first generation.
//
//   dorvik-fuzz-seeds FOLDER   (creates FOLDER/state and FOLDER/presets)

#include "processor/DorvikAudioProcessor.h"

#include <iostream>

namespace
{
    const char* const firstGenerationElement
        = "<DorvikState presetName='old' maxTruePeakTolerance='-25' adjustToValue='-18' upperTolerance='1' "
          "integratedLoudnessCloseColour='ff00ff00' syncAdjustTo='1' measureTruePeak='1'/>";

    void write (const juce::File& file, const void* data, size_t size)
    {
        if (! file.replaceWithData (data, size))
            std::cerr << "cannot write " << file.getFullPathName() << std::endl;
    }

    void writeSeeds (const juce::File& folder)
    {
        const auto states = folder.getChildFile ("state");
        const auto presetFiles = folder.getChildFile ("presets");
        states.createDirectory();
        presetFiles.createDirectory();

        DorvikAudioProcessor processor;
        processor.presets.saveAsNewPreset ("Mix");
        const auto written = processor.presets.getPreset (processor.presets.currentPresetIndex);
        const auto presetText = written->toString();
        write (presetFiles.getChildFile ("user.xml"), presetText.toRawUTF8(), presetText.getNumBytesAsUTF8());
        write (presetFiles.getChildFile ("first-generation.xml"), firstGenerationElement, strlen (firstGenerationElement));

        // The state fuzzer reads an odd first byte as "XML text follows".
        const juce::String textSeed = juce::String ("\x01") + firstGenerationElement;
        write (states.getChildFile ("first-generation-text"), textSeed.toRawUTF8(), textSeed.getNumBytesAsUTF8());

        for (int i = 0; i < processor.presets.getNumberOfPresets(); ++i)
        {
            const auto* preset = processor.presets.getPreset (i);
            const auto text = preset->toString();
            write (presetFiles.getChildFile ("preset-" + juce::String (i) + ".xml"), text.toRawUTF8(),
                   text.getNumBytesAsUTF8());

            processor.loadStateFromXml (*preset, false);
            juce::MemoryBlock chunk;
            processor.getStateInformation (chunk);
            write (states.getChildFile ("state-" + juce::String (i)), chunk.getData(), chunk.getSize());
        }
    }
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: dorvik-fuzz-seeds FOLDER" << std::endl;
        return 2;
    }

    // Keeps the user's settings and presets out of it.
    char home[] = "/tmp/dorvik-seeds-home-XXXXXX";
    if (::mkdtemp (home) != nullptr)
        ::setenv ("HOME", home, 1);

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    {
        juce::ScopedJuceInitialiser_GUI juce;
        writeSeeds (folder);
        juce::DeletedAtShutdown::deleteAll();
    }
    juce::File (home).deleteRecursively();
    std::cout << "seeds written to " << folder.getFullPathName() << std::endl;
    return 0;
}
