/*
 * Loads our plug-in twice and another plug-in once at 48 kHz with 512-sample blocks, then switches
 * true-peak measurement off in one copy of ours and on in the other by editing its state XML. Each
 * instance is fed the same synthetic programme, and the code adds up the thread CPU time spent
 * inside processBlock. run drives the rest: load prepares each instance, setTruePeak must come
 * after load, and the three instances are timed in turn, three times over, so each pair line
 * compares runs made close together.
 */
#include "CpuComparison.h"

#include <ctime>
#include <iostream>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int programmeSeconds = 60;  // repeated up to the length asked for

    // Measures CPU time of the calling thread only, so work on other threads and time spent
    // waiting or preempted are not counted.
    double threadCpuSeconds()
    {
        timespec t {};
        ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
}

CpuComparison::CpuComparison (PluginLoader& l, juce::String ours, juce::String other)
    : loader (l), oursPath (std::move (ours)), otherPath (std::move (other))
{
}

std::unique_ptr<juce::AudioPluginInstance> CpuComparison::load (const juce::String& path)
{
    juce::String error;
    auto plugin = loader.load (path, sampleRate, blockSize, error);

    if (plugin == nullptr)
    {
        std::cerr << "cannot load " << path << ": " << error << std::endl;
        return nullptr;
    }

    // Stereo in and out is set before prepareToPlay so the plug-in is prepared with that layout.
    plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);
    return plugin;
}

bool CpuComparison::setTruePeak (juce::AudioPluginInstance& plugin, bool measure)
{
    // The switch is a setting of the plug-in's state, not a host parameter;
    // the VST2's chunk is the plug-in's own XML (the other formats wrap it).
    juce::MemoryBlock state;
    // The flag false asks for the bank chunk. A chunk that is not this XML fails the attribute
    // check below and stops the run.
    juce::VSTPluginFormat::getChunkData (&plugin, state, false);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

    if (xml == nullptr || ! xml->hasAttribute ("measureTruePeak"))
    {
        std::cerr << "the state of " << plugin.getName() << " has no true-peak switch (measure the VST2)" << std::endl;
        return false;
    }

    xml->setAttribute ("measureTruePeak", measure ? 1 : 0);
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*xml, changed);
    juce::VSTPluginFormat::setChunkData (&plugin, changed.getData(), (int) changed.getSize(), false);

    // The plug-in's timer hands the switch to the audio path.
    pumpMessages (500);
    return true;
}

juce::AudioBuffer<float> CpuComparison::makeProgramme()
{
    // Noise shaped like programme (most energy low, a falling top end) whose
    // level wanders by ±10 dB over a few seconds, and some silence.
    juce::AudioBuffer<float> programme (2, programmeSeconds * (int) sampleRate);
    // A fixed seed gives every run the same programme.
    juce::Random random (2027);
    float low[2] = {}, lower[2] = {};

    for (int i = 0; i < programme.getNumSamples(); ++i)
    {
        const double t = i / sampleRate;
        // The last two seconds of every twenty are silent, e.g. t = 18.5 gives fmod 18.5 > 18.
        const bool silent = std::fmod (t, 20.0) > 18.0;
        // The level runs from -28 to -8 dB (period about 9 s). At t = 0 it is -18 dB, a gain of
        // about 0.126.
        const auto level = (float) std::pow (10.0, (-18.0 + 10.0 * std::sin (t * 0.7)) / 20.0);

        for (int ch = 0; ch < 2; ++ch)
        {
            const float white = random.nextFloat() * 2.0f - 1.0f;
            // These are two one-pole low-passes, with lower the darker one. Weighting it by 2
            // against 0.5 of the white noise gives the falling top end.
            low[ch] += 0.2f * (white - low[ch]);
            lower[ch] += 0.05f * (white - lower[ch]);
            programme.setSample (ch, i, silent ? 0.0f : level * (0.5f * white + low[ch] + 2.0f * lower[ch]));
        }
    }

    return programme;
}

double CpuComparison::cpuSeconds (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& programme,
                                  double seconds)
{
    // At least two channels, but only the first two are filled. Any others are cleared each block.
    juce::AudioBuffer<float> block (juce::jmax (2, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                    blockSize);
    juce::MidiBuffer midi;
    const auto total = (juce::int64) (seconds * sampleRate);
    double cpu = 0.0;

    // Only whole blocks count and any remainder is dropped. 60 s is 2,880,000 samples, exactly
    // 5625 blocks, while 90 s gives 8437.
    for (juce::int64 done = 0; done + blockSize <= total; done += blockSize)
    {
        // The start wraps so a block never reads past the end. With a modulus of 2,879,488, done =
        // 2,879,488 starts again at 0.
        const int start = (int) (done % (programme.getNumSamples() - blockSize));
        block.clear();

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, programme, ch, start, blockSize);

        // Only the plug-in's own work is counted, not the copy above.
        const double before = threadCpuSeconds();
        plugin.processBlock (block, midi);
        cpu += threadCpuSeconds() - before;
    }

    return cpu;
}

bool CpuComparison::run (double seconds)
{
    auto oursWithout = load (oursPath);
    auto oursWith = load (oursPath);
    // Read before the other load replaces the last format name.
    const auto oursFormat = loader.getLastFormatName();
    auto other = load (otherPath);

    // Short-circuiting means setTruePeak only runs once all three instances have loaded.
    if (oursWithout == nullptr || oursWith == nullptr || other == nullptr
        || ! setTruePeak (*oursWithout, false) || ! setTruePeak (*oursWith, true))
        return false;

    const auto programme = makeProgramme();

    std::cout << "CPU seconds for " << seconds / 60.0 << " min of 48 kHz stereo programme in blocks of " << blockSize
              << ", ours: " << oursWithout->getName() << " (" << oursFormat << "), other: " << other->getName() << " ("
              << loader.getLastFormatName() << ")\n";

    for (int pair = 1; pair <= 3; ++pair)
    {
        const double without = cpuSeconds (*oursWithout, programme, seconds);
        const double otherCpu = cpuSeconds (*other, programme, seconds);
        const double with = cpuSeconds (*oursWith, programme, seconds);

        // A ratio above 1 means ours used less CPU than the other.
        std::cout << "  pair " << pair << ": other " << juce::String (otherCpu, 3) << " s; ours without true peak "
                  << juce::String (without, 3) << " s, other / ours " << juce::String (otherCpu / without, 2)
                  << "; ours with true peak " << juce::String (with, 3) << " s, other / ours "
                  << juce::String (otherCpu / with, 2) << std::endl;
    }

    return true;
}
