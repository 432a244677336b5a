#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <unistd.h>

// What the long-session and many-instances benches share: a minute of 48 kHz
// stereo programme (noise bursts at changing levels, a tone, silences) that
// they loop, and the process's resident memory and a thread's CPU time.
namespace SessionProgramme
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    inline juce::AudioBuffer<float> minute()
    {
        juce::AudioBuffer<float> programme (2, (int) (60.0 * sampleRate));
        juce::Random random (38);

        for (int i = 0; i < programme.getNumSamples(); ++i)
        {
            const int second = (int) (i / sampleRate);
            // Ten-second scenes: bursts of noise stepping in level, a tone,
            // digital silence.
            const int scene = (second / 10) % 3;
            const float level = std::pow (10.0f, (-12.0f - 3.0f * (float) (second % 10)) / 20.0f);
            const bool burstOn = (i / 9600) % 2 == 0;

            for (int ch = 0; ch < 2; ++ch)
            {
                float value = 0.0f;

                if (scene == 0 && burstOn)
                    value = level * (random.nextFloat() * 2.0f - 1.0f);
                else if (scene == 1)
                    value = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / sampleRate);

                programme.setSample (ch, i, value);
            }
        }

        return programme;
    }

    inline double residentMegabytes()
    {
        long pages = 0, resident = 0;

        if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
                resident = 0;

            std::fclose (statm);
        }

        return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
    }

    inline double threadCpuMilliseconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1.0e3 + (double) now.tv_nsec * 1.0e-6;
    }

    // "2 d 03:00:00" for a simulated time in seconds.
    inline juce::String simulatedTime (double seconds)
    {
        const auto total = (long long) seconds;
        return juce::String (total / 86400) + " d " + juce::String ((total / 3600) % 24).paddedLeft ('0', 2) + ":"
             + juce::String ((total / 60) % 60).paddedLeft ('0', 2) + ":" + juce::String (total % 60).paddedLeft ('0', 2);
    }
}
