#include "SoundFile.h"

SoundFile::SoundFile (const juce::File& file)
{
    if (! file.existsAsFile())
    {
        error = "no such file";
        return;
    }

    handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (handle == nullptr)
        error = "not a readable audio file (" + juce::String (sf_strerror (nullptr)) + ")";
    else if (info.channels < 1 || info.channels > 2)
        error = juce::String (info.channels) + " channels; Dorvik measures mono and stereo";
    else if (! (info.samplerate >= 8000 && info.samplerate <= 768000))
        error = "sample rate " + juce::String (info.samplerate) + " Hz is outside 8 to 768 kHz";
    else if (info.frames < 0)
        error = "unknown length";
}

SoundFile::~SoundFile()
{
    if (handle != nullptr)
        sf_close (handle);
}

bool SoundFile::read (juce::AudioBuffer<float>& block)
{
    const int channels = info.channels;
    const int frames = block.getNumSamples();
    interleaved.resize ((size_t) (frames * channels));

    const auto got = sf_readf_float (handle, interleaved.data(), frames);

    if (got < frames)
    {
        error = got < 0 ? juce::String ("read error") : "read error after " + juce::String (got) + " of " + juce::String (frames)
                                                         + " frames (" + juce::String (sf_strerror (handle)) + ")";
        return false;
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        float* out = block.getWritePointer (ch);

        for (int i = 0; i < frames; ++i)
            out[i] = interleaved[(size_t) (i * channels + ch)];
    }

    return true;
}
