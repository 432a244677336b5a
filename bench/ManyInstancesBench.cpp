// N instances in one process, as a mixing user puts one on every track: the
// resident memory per instance fresh and after each has measured the same
// programme, and what is left once they are deleted; libebur128 states (with
// true peak) in the same run, fresh and after the same audio.
//
//   dorvik_many_instances_bench [--instances N] [--seconds S]   (default: 256, 60)

#include "SessionProgramme.h"

#include "processor/DorvikAudioProcessor.h"

#include <ebur128.h>

#include <malloc.h>

#include <iostream>
#include <memory>
#include <vector>

namespace
{
    // Bytes in heap blocks currently handed out by glibc's malloc. This counts live allocations
    // only, unlike the resident figure, which also counts pages the allocator keeps.
    double heapMegabytes() { return (double) mallinfo2().uordblks / (1024.0 * 1024.0); }
}

int main (int argc, char** argv)
{
    int instances = 256;
    double seconds = 60.0;

    // Each flag takes the next argument as its value, so a flag in last place with no value is
    // ignored, and so is any unknown argument. A value that does not parse reads as 0 and is
    // clamped up to the minimum.
    for (int i = 1; i + 1 < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--instances")
            instances = juce::jmax (1, juce::String (argv[++i]).getIntValue());
        else if (argument == "--seconds")
            seconds = juce::jmax (1.0, juce::String (argv[++i]).getDoubleValue());
    }

    const auto minute = SessionProgramme::minute();
    // Whole blocks only. For the default 60 s, 60 × 48000 / 512 = 5625 blocks; a partial block at
    // the end is dropped.
    const int blocks = (int) (seconds * SessionProgramme::sampleRate / SessionProgramme::blockSize);
    // 2,880,000 samples / 512 = 5625. The block index modulo this loops the same minute for any
    // longer run.
    const int blocksPerMinute = minute.getNumSamples() / SessionProgramme::blockSize;
    // Converts a total in MB to kB per instance, with no decimals. For example, 64 MB over 256
    // instances gives "256 kB".
    const auto perInstance = [instances] (double megabytes) { return juce::String (megabytes * 1024.0 / instances, 0) + " kB"; };

    std::cout << instances << " instances, " << seconds << " s of 48 kHz stereo programme each\n";

    {
        const auto before = SessionProgramme::residentMegabytes();
        const auto heapBefore = heapMegabytes();
        std::vector<std::unique_ptr<DorvikAudioProcessor>> processors;

        // Each instance is prepared and given one timer tick before any audio, as a host would
        // before playback.
        for (int i = 0; i < instances; ++i)
        {
            processors.push_back (std::make_unique<DorvikAudioProcessor>());
            processors.back()->prepareToPlay (SessionProgramme::sampleRate, SessionProgramme::blockSize);
            processors.back()->timerCallback();
        }

        // The fresh reading waits until every true-peak meter is ready, so whatever a meter sets
        // up while getting ready counts as fresh memory rather than memory added by the audio.
        for (auto& p : processors)
            p->getTruePeakMeter().waitUntilReady();

        const auto fresh = SessionProgramme::residentMegabytes();
        const auto heapFresh = heapMegabytes() - heapBefore;
        // One buffer serves every instance. It is refilled before each call because processBlock
        // works on the buffer in place.
        juce::AudioBuffer<float> block (2, SessionProgramme::blockSize);
        juce::MidiBuffer midi;
        double cpu = 0.0;

        for (auto& p : processors)
        {
            // This thread's CPU clock. Instances run one after another on this thread, so each
            // interval covers one instance's processing, and the intervals are summed.
            const auto start = SessionProgramme::threadCpuMilliseconds();

            for (int n = 0; n < blocks; ++n)
            {
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, minute, ch, (n % blocksPerMinute) * SessionProgramme::blockSize, SessionProgramme::blockSize);

                p->processBlock (block, midi);
            }

            cpu += SessionProgramme::threadCpuMilliseconds() - start;
        }

        // Read while all instances still exist, after each has processed the same blocks.
        const auto measured = SessionProgramme::residentMegabytes();
        processors.clear();
        const auto deleted = SessionProgramme::residentMegabytes();
        // What the allocator keeps of freed heap blocks, given back: the
        // rest would be held by the instances' own doing.
        malloc_trim (0);
        const auto trimmed = SessionProgramme::residentMegabytes();

        std::cout << "  Dorvik: fresh " << juce::String (fresh - before, 1) << " MB (" << perInstance (fresh - before)
                  << " each), after the audio " << juce::String (measured - before, 1) << " MB ("
                  << perInstance (measured - before) << " each), after deleting them "
                  << juce::String (deleted - before, 1) << " MB still held (" << juce::String (trimmed - before, 1)
                  << " MB once the allocator gives back its free blocks); CPU per instance per second of audio "
                  << juce::String (cpu / instances / seconds, 3) << " ms\n"
                  << "    of the fresh memory, heap blocks " << perInstance (heapFresh) << " each; the rest is the history's "
                  << "and the distributions' pages and the framework's own\n";
    }

    {
        const auto before = SessionProgramme::residentMegabytes();
        // The states are built with the same channel count, rate and modes as Dorvik's meters,
        // true peak included, so that the two memory figures are comparable.
        std::vector<ebur128_state*> states;

        for (int i = 0; i < instances; ++i)
            states.push_back (ebur128_init (2, (unsigned long) SessionProgramme::sampleRate,
                                            EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA
                                                | EBUR128_MODE_TRUE_PEAK));

        const auto fresh = SessionProgramme::residentMegabytes();
        // Frame i of channel ch goes at index 2·i + ch, the interleaved layout that
        // ebur128_add_frames_float reads.
        std::vector<float> interleaved ((size_t) SessionProgramme::blockSize * 2);
        double cpu = 0.0;

        for (auto* state : states)
        {
            const auto start = SessionProgramme::threadCpuMilliseconds();

            for (int n = 0; n < blocks; ++n)
            {
                const int offset = (n % blocksPerMinute) * SessionProgramme::blockSize;

                for (int i = 0; i < SessionProgramme::blockSize; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        interleaved[(size_t) (2 * i + ch)] = minute.getSample (ch, offset + i);

                // The count passed is in frames, one sample per channel each, not in floats.
                ebur128_add_frames_float (state, interleaved.data(), (size_t) SessionProgramme::blockSize);
            }

            cpu += SessionProgramme::threadCpuMilliseconds() - start;
        }

        const auto measured = SessionProgramme::residentMegabytes();

        // ebur128_destroy nulls the loop's copy of the pointer; the vector's entries stay as they
        // were and are not read again.
        for (auto* state : states)
            ebur128_destroy (&state);

        // No malloc_trim follows, so this figure compares with Dorvik's "after deleting" number,
        // not with its trimmed one.
        const auto deleted = SessionProgramme::residentMegabytes();

        std::cout << "  libebur128 (true peak): fresh " << juce::String (fresh - before, 1) << " MB ("
                  << perInstance (fresh - before) << " each), after the audio " << juce::String (measured - before, 1)
                  << " MB (" << perInstance (measured - before) << " each), after destroying them "
                  << juce::String (deleted - before, 1) << " MB still held; CPU per instance per second of audio "
                  << juce::String (cpu / instances / seconds, 3) << " ms\n";
    }

    return 0;
}
