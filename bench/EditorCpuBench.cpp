// CPU of an open editor on a display: first at rest (no audio), then while
// the processor measures a programme in real time on an audio-like thread.
// Prints the message thread's CPU (the GUI's cost) and the whole process's,
// in percent of one core. Needs a display (run under xvfb-run).

#include "gui/main/DorvikAudioProcessorEditor.h"
#include "processor/DorvikAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <random>
#include <thread>

namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    double cpuSeconds (int who)
    {
        rusage usage {};
        getrusage (who, &usage);
        return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
               + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) / 1.0e6;
    }

    void runMessageLoopFor (double seconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

        while (juce::Time::getMillisecondCounterHiRes() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    // Percent of one core used by the message thread and by the process.
    std::pair<double, double> measure (double seconds)
    {
        const double threadStart = cpuSeconds (RUSAGE_THREAD);
        const double processStart = cpuSeconds (RUSAGE_SELF);
        runMessageLoopFor (seconds);
        return { 100.0 * (cpuSeconds (RUSAGE_THREAD) - threadStart) / seconds,
                 100.0 * (cpuSeconds (RUSAGE_SELF) - processStart) / seconds };
    }
}

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? juce::String (argv[1]).getDoubleValue() : 30.0;
    juce::ScopedJuceInitialiser_GUI gui;

    DorvikAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    auto window = std::make_unique<juce::DocumentWindow> ("Dorvik 2", juce::Colours::black, juce::DocumentWindow::closeButton, false);
    window->setUsingNativeTitleBar (true);
    window->setContentOwned (processor.createEditor(), true);
    window->setVisible (true);
    runMessageLoopFor (2.0);

    const auto rest = measure (seconds);

    // Music-like noise with slow swells, fed in real time.
    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        std::mt19937 random (3);
        std::normal_distribution<float> noise (0.0f, 0.1f);
        auto next = std::chrono::steady_clock::now();
        juce::int64 position = 0;

        while (running.load())
        {
            for (int i = 0; i < 512; ++i, ++position)
            {
                const auto swell = (float) (0.6 + 0.4 * std::sin ((double) position / 48000.0 * 0.3));

                for (int channel = 0; channel < 2; ++channel)
                    block.setSample (channel, i, swell * noise (random));
            }

            processor.processBlock (block, midi);
            next += std::chrono::microseconds (10667);
            std::this_thread::sleep_until (next);
        }
    });

    const auto measuring = measure (seconds);
    running.store (false);
    audio.join();

    std::cout << "Open editor, " << seconds << " s each (percent of one core):\n"
              << "  at rest:   message thread " << juce::String (rest.first, 2) << " %, process "
              << juce::String (rest.second, 2) << " %\n"
              << "  measuring: message thread " << juce::String (measuring.first, 2) << " %, process "
              << juce::String (measuring.second, 2) << " % (the process includes the audio thread)\n";

    window = nullptr;
    return 0;
}
