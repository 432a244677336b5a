#include "OfflineMeasurement.h"

#include "gui/main/DorvikAudioProcessorEditor.h"

namespace juce
{
    // JUCE's Linux event loop step, for delivering the views' pending
    // notifications before the picture is taken.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

#include <cmath>

namespace
{
    bool hasValue (float loudness) { return loudness > -300.0f; }

    juce::String number (float value, const char* unit)
    {
        return (hasValue (value) ? juce::String (value, 1) : juce::String ("--")).paddedLeft (' ', 7) + " " + unit;
    }

    juce::var jsonNumber (float value)
    {
        // One decimal, like the meter's display; no value is null.
        return hasValue (value) ? juce::var (std::round ((double) value * 10.0) / 10.0) : juce::var();
    }
}

OfflineMeasurement::OfflineMeasurement (Options o) : options (o) {}

OfflineMeasurement::Report OfflineMeasurement::measure (const juce::String& name, double sampleRate, int numChannels,
                                                        juce::int64 numSamples, const Source& source,
                                                        const Progress& progress)
{
    auto processor = std::make_unique<DorvikAudioProcessor>();

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);
    processor->integratedMeasurementMethod = options.ungatedIntegrated ? 1 : 2;
    processor->measureTruePeak = options.measureTruePeak;
    processor->prepareToPlay (sampleRate, options.blockSize);
    processor->timerCallback();

    // The meter skips the blocks that arrive while its oversampler is being
    // built; a file must not lose the true peak of its first blocks.
    if (options.measureTruePeak)
        processor->getTruePeakMeter().waitUntilReady (10000);

    juce::AudioBuffer<float> block (numChannels, options.blockSize);
    juce::MidiBuffer midi;
    juce::int64 position = 0;

    while (position < numSamples)
    {
        const auto n = (int) juce::jmin ((juce::int64) options.blockSize, numSamples - position);
        block.setSize (numChannels, n, false, false, true);

        if (! source (block, position))
            break;

        processor->processBlock (block, midi);
        position += n;

        if (progress && (position / options.blockSize) % 256 == 0)
            progress ((double) position / (double) numSamples);
    }

    Report report;
    report.source = name;
    report.sampleRate = sampleRate;
    report.channels = numChannels;
    report.duration = (double) position / sampleRate;
    report.integrated = processor->getIntegratedLoudness (true);
    report.loudnessRange = processor->getLoudnessRange();
    report.loudnessRangeStart = processor->getLoudnessRangeStart();
    report.loudnessRangeEnd = processor->getLoudnessRangeEnd();
    report.maximumMomentary = processor->getMaximumMomentaryLoudness (true);
    report.maximumShortTerm = processor->getMaximumShortTermLoudness (true);
    report.maximumTruePeak = processor->getMaximumTruePeak (true);
    report.momentary = processor->getMomentaryLoudness();
    report.shortTerm = processor->getShortTermLoudness();
    report.truePeakMeasured = options.measureTruePeak;

    // What "adjust to" would set: the processor's own rule and range.
    const float input = processor->getIntegratedLoudness (false);

    if (input > (float) processor->adjustmentThreshold)
        report.adjustmentGain = juce::jlimit (-60.0f, 60.0f, (float) options.target - input);

    if (options.picture != juce::File())
        report.pictureError = writePicture (*processor, options.picture);

    return report;
}

juce::String OfflineMeasurement::writePicture (DorvikAudioProcessor& processor, const juce::File& file)
{
    // The window as a host would show it; no display is needed to render it.
    DorvikAudioProcessorEditor editor (processor);
    editor.getContainer().setLoudnessRangeBlinking (false);
    editor.getContainer().refresh();

    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        return "cannot write " + file.getFullPathName();

    return {};
}

OfflineMeasurement::Report OfflineMeasurement::measureDemo()
{
    constexpr double sampleRate = 48000.0;
    const double amplitude = std::pow (10.0, -23.0 / 20.0);

    return measure ("demo signal: 1 kHz sine at -23 dBFS in both channels, 48 kHz, 20 s", sampleRate, 2,
                    (juce::int64) (20.0 * sampleRate),
                    [amplitude] (juce::AudioBuffer<float>& block, juce::int64 position)
                    {
                        for (int i = 0; i < block.getNumSamples(); ++i)
                        {
                            const auto value = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0
                                                                              * (double) (position + i) / sampleRate));
                            block.setSample (0, i, value);
                            block.setSample (1, i, value);
                        }

                        return true;
                    });
}

juce::String OfflineMeasurement::formatText (const Report& r, double target)
{
    juce::StringArray lines;
    lines.add (r.source);
    lines.add ("  " + juce::String (r.sampleRate, 0) + " Hz, " + (r.channels == 1 ? "mono" : "stereo") + ", "
               + juce::String (r.duration, 1) + " s");
    lines.add ("  Integrated loudness:         " + number (r.integrated, "LUFS"));
    lines.add ("  Loudness range:              " + number (hasValue (r.loudnessRangeStart) ? r.loudnessRange : -400.0f, "LU")
               + (hasValue (r.loudnessRangeStart) ? "  (" + juce::String (r.loudnessRangeStart, 1) + " to "
                                                        + juce::String (r.loudnessRangeEnd, 1) + " LUFS)"
                                                  : juce::String()));
    lines.add ("  Maximum momentary loudness:  " + number (r.maximumMomentary, "LUFS"));
    lines.add ("  Maximum short-term loudness: " + number (r.maximumShortTerm, "LUFS"));
    lines.add ("  Maximum true peak:           " + (r.truePeakMeasured ? number (r.maximumTruePeak, "dB TP")
                                                                       : juce::String ("not measured")));
    lines.add ("  Momentary loudness (end):    " + number (r.momentary, "LUFS"));
    lines.add ("  Short-term loudness (end):   " + number (r.shortTerm, "LUFS"));
    lines.add ("  Adjust to " + juce::String (target, 1) + " LUFS:          "
               + (r.adjustmentGain ? (*r.adjustmentGain >= 0.0f ? "+" : "") + juce::String (*r.adjustmentGain, 1) + " dB"
                                   : juce::String ("no change (nothing above the threshold)")));
    return lines.joinIntoString ("\n");
}

juce::String OfflineMeasurement::formatJson (const Report& r, double target)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("file", r.source);
    object->setProperty ("sampleRate", r.sampleRate);
    object->setProperty ("channels", r.channels);
    object->setProperty ("duration", std::round (r.duration * 1000.0) / 1000.0);
    object->setProperty ("integratedLoudness", jsonNumber (r.integrated));
    object->setProperty ("loudnessRange", hasValue (r.loudnessRangeStart) ? jsonNumber (r.loudnessRange) : juce::var());
    object->setProperty ("loudnessRangeStart", jsonNumber (r.loudnessRangeStart));
    object->setProperty ("loudnessRangeEnd", jsonNumber (r.loudnessRangeEnd));
    object->setProperty ("maximumMomentaryLoudness", jsonNumber (r.maximumMomentary));
    object->setProperty ("maximumShortTermLoudness", jsonNumber (r.maximumShortTerm));
    object->setProperty ("maximumTruePeak", r.truePeakMeasured ? jsonNumber (r.maximumTruePeak) : juce::var());
    object->setProperty ("momentaryLoudness", jsonNumber (r.momentary));
    object->setProperty ("shortTermLoudness", jsonNumber (r.shortTerm));
    object->setProperty ("target", target);
    object->setProperty ("adjustmentGain", r.adjustmentGain ? jsonNumber (*r.adjustmentGain) : juce::var());
    return juce::JSON::toString (juce::var (object), true);
}
