#include "OfflineMeasurement.h"

#include <cmath>

namespace
{
    juce::String loudnessText (float value, const char* unit)
    {
        // Values at or below -300 mean "nothing measured".
        const auto number = value > -300.0f ? juce::String (value, 1) : juce::String ("--");
        return number.paddedLeft (' ', 7) + " " + unit;
    }
}

OfflineMeasurement::OfflineMeasurement() = default;
OfflineMeasurement::~OfflineMeasurement() = default;

OfflineMeasurement::Readings OfflineMeasurement::measureDemo()
{
    constexpr double sampleRate = 48000.0;
    constexpr int numSamples = 20 * 48000;
    const double amplitude = std::pow (10.0, -23.0 / 20.0);

    juce::AudioBuffer<float> signal (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto sample = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate));
        signal.setSample (0, i, sample);
        signal.setSample (1, i, sample);
    }

    return run (nullptr, &signal, sampleRate, 2, numSamples);
}

bool OfflineMeasurement::measureFile (const juce::File& file, Readings& readings, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    if (! file.existsAsFile())
    {
        error = "no such file: " + file.getFullPathName();
        return false;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        error = "not a readable audio file (" + formats.getWildcardForAllFormats() + "): " + file.getFullPathName();
        return false;
    }

    const auto channels = (int) reader->numChannels;

    if (channels < 1 || channels > 2 || ! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 768000.0)
        || reader->lengthInSamples < 0)
    {
        error = "unsupported audio: " + juce::String (channels) + " channels at " + juce::String (reader->sampleRate)
              + " Hz (mono or stereo, 8 to 768 kHz)";
        return false;
    }

    readings = run (reader.get(), nullptr, reader->sampleRate, channels, reader->lengthInSamples);
    return true;
}

OfflineMeasurement::Readings OfflineMeasurement::run (juce::AudioFormatReader* reader, const juce::AudioBuffer<float>* signal,
                                                      double sampleRate, int numChannels, juce::int64 numSamples)
{
    processor = std::make_unique<DorvikAudioProcessor>();

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < numSamples; position += blockSize)
    {
        const auto n = (int) juce::jmin ((juce::int64) blockSize, numSamples - position);
        block.setSize (numChannels, n, false, false, true);

        if (reader != nullptr)
            reader->read (&block, 0, n, position, true, true);
        else
            for (int ch = 0; ch < numChannels; ++ch)
                block.copyFrom (ch, 0, *signal, ch, (int) position, n);

        processor->processBlock (block, midi);
    }

    processor->releaseResources();

    return { processor->getMomentaryLoudness(),
             processor->getShortTermLoudness(),
             processor->getMaximumMomentaryLoudness (true),
             processor->getMaximumShortTermLoudness (true),
             processor->getIntegratedLoudness (true),
             processor->getMeasurementDuration() };
}

juce::String OfflineMeasurement::format (const Readings& r)
{
    juce::StringArray lines;
    lines.add ("Momentary loudness:          " + loudnessText (r.momentary, "LUFS"));
    lines.add ("Short-term loudness:         " + loudnessText (r.shortTerm, "LUFS"));
    lines.add ("Maximum momentary loudness:  " + loudnessText (r.maximumMomentary, "LUFS"));
    lines.add ("Maximum short-term loudness: " + loudnessText (r.maximumShortTerm, "LUFS"));
    lines.add ("Integrated loudness:         " + loudnessText (r.integrated, "LUFS"));
    lines.add ("Measurement duration:        " + juce::String (r.duration, 1).paddedLeft (' ', 7) + " s");
    return lines.joinIntoString ("\n");
}
