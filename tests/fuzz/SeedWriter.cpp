// Writes the seed inputs of the fuzz targets: real host states, preset files
// and settings files as this program writes them, elements of the first
// generation, and the window states and settings files that once stalled or
// misled a host.
//
//   dorvik-fuzz-seeds FOLDER   (creates FOLDER/state, FOLDER/presets and
//                               FOLDER/settings)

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

    void write (const juce::File& file, const juce::String& text)
    {
        write (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // Host states that differ from the processor's in a few keys: window
    // states as the window writes them and as a damaged project may hold
    // them, and targets and thresholds at and beyond their ends.
    void writeStateSeeds (DorvikAudioProcessor& processor, const juce::File& states)
    {
        const std::pair<const char*, const char*> variants[] = {
            { "floatingSettingsWindowState", "120 80 600 400" },
            { "floatingSettingsWindowState", "fs 0 0 1920 1080" },
            { "floatingSettingsWindowState", "-1200 40 380 700" },
            { "floatingSettingsWindowState", "<a><?x?>b</a>" },
            { "floatingSettingsWindowState", "<a/>" },
            { "integratedTarget", "-24.0" },
            { "integratedTarget", "-75.0" },
            { "adjustmentThreshold", "-500" },
            { "truePeakTolerance", "-2.0" },
            { "oversamplingExponent", "0" },
        };

        int n = 0;

        for (const auto& [key, value] : variants)
        {
            auto xml = processor.createStateXml ({}, true);
            xml->setAttribute (key, value);
            xml->setAttribute ("automaticOversampling", 0);
            juce::MemoryBlock chunk;
            juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
            write (states.getChildFile ("variant-" + juce::String (n++)), chunk.getData(), chunk.getSize());
        }
    }

    // Settings files: one as this program writes it, one with the first
    // generation's startup setting, and texts the framework's parser never
    // returns from (in the file, or in a value it parses again on saving).
    void writeSettingsSeeds (DorvikAudioProcessor& processor, const juce::File& folder)
    {
        processor.lockViewTab = true;
        processor.lockMiscTab = true;
        processor.showTooltip = false;
        processor.floatingSettingsWindowState = "fs 10 20 300 400";
        processor.interfaceSizeInPercent = 150.0;
        processor.timerCallback();
        write (folder.getChildFile ("written.xml"), ApplicationSettings::getSettingsFile().loadFileAsString());

        const juce::String header { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n" };
        const juce::String footer { "</PROPERTIES>\n" };
        const auto value = [] (const juce::String& name, const juce::String& text)
        {
            juce::XmlElement element ("VALUE");
            element.setAttribute ("name", name);
            element.setAttribute ("val", text);
            return "  " + element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) + "\n";
        };

        write (folder.getChildFile ("first-generation.xml"),
               header + value ("lockColoursTab", "1") + "  <VALUE name=\"startup setting\">" + firstGenerationElement
                   + "</VALUE>\n" + footer);
        write (folder.getChildFile ("window-state-escaped.xml"),
               header + value ("lockViewTab", "1") + value ("floatingSettingsWindowState", "<a><?x?>b</a>") + footer);
        write (folder.getChildFile ("startup-setting-escaped.xml"),
               header + value ("startup setting", "<DorvikState><?x?>b</DorvikState>") + footer);
        write (folder.getChildFile ("instruction-in-element.xml"),
               header + "  <VALUE name=\"x\"><a><?x?>b</a></VALUE>\n" + value ("showTooltip", "0") + footer);
        write (folder.getChildFile ("hostile-numbers.xml"),
               header + value ("interfaceSizeInPercent", "nan") + value ("timeOfLastUpdateCheck", "-9223372036854775808")
                   + value ("floatingSettingsWindowState", juce::String::repeatedString ("1 ", 600)) + footer);
    }

    // Documents at the shape limits of the parser's guard and just beyond:
    // nested deep, and wide with attributes. A few ten kilobytes each, so
    // the fuzzer's inputs stay small.
    void writeShapeSeeds (const juce::File& states, const juce::File& presetFiles, const juce::File& settingsFiles)
    {
        const auto deep = [] (const juce::String& root, int levels)
        {
            return "<" + root + " integratedTarget=\"-31.0\">" + juce::String::repeatedString ("<a>", levels - 1)
                   + juce::String::repeatedString ("</a>", levels - 1) + "</" + root + ">";
        };
        const auto wide = [] (const juce::String& root, int attributes)
        {
            return "<" + root + " integratedTarget=\"-31.0\"" + juce::String::repeatedString (" a=''", attributes - 1) + "/>";
        };

        const std::pair<const char*, juce::String> shapes[] = {
            { "deep-at-limit", deep ("DorvikState", 64) },
            { "deep-beyond-limit", deep ("DorvikState", 65) },
            { "deep-1000", deep ("DorvikState", 1000) },
            { "wide-at-limit", wide ("DorvikState", 10000) },
            { "wide-beyond-limit", wide ("DorvikState", 10001) },
        };

        for (const auto& [name, text] : shapes)
        {
            // The state fuzzer reads an odd first byte as "XML text follows".
            write (states.getChildFile (name), "\x01" + text);
            write (presetFiles.getChildFile (juce::String (name) + ".xml"), text);
            write (settingsFiles.getChildFile (juce::String (name) + ".xml"),
                   "<PROPERTIES><VALUE name=\"lockViewTab\" val=\"1\"/><VALUE name=\"x\">" + text + "</VALUE></PROPERTIES>");
        }
    }

    void writeSeeds (const juce::File& folder)
    {
        const auto states = folder.getChildFile ("state");
        const auto presetFiles = folder.getChildFile ("presets");
        const auto settingsFiles = folder.getChildFile ("settings");
        states.createDirectory();
        presetFiles.createDirectory();
        settingsFiles.createDirectory();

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

        writeShapeSeeds (states, presetFiles, settingsFiles);
        writeStateSeeds (processor, states);
        writeSettingsSeeds (processor, settingsFiles);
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
