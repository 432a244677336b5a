// Speed of the measurement, printed as real-time factors (seconds of audio
// measured per second of CPU), all on the same in-memory audio: 10 minutes of
// 48 kHz stereo programme-like material, fed in 512-sample blocks.
//
//   engine                the loudness engine alone (M, S, I, LRA)
//   processor/...         the whole plug-in processor, with and without the
//                         true peak (automatic oversampling: 4x at 44.1 and
//                         48 kHz, 2x at 96 kHz, none at 192 kHz)
//   libebur128/...        libebur128 with M|S|I|LRA, with and without TRUE_PEAK
//
// The true-peak pair runs at 44.1, 48, 96 and 192 kHz on the same samples
// (declared at that rate), since the oversampling and so the cost per sample
// follow the rate.
//   processorOnSilence    the processor with true peak on silence after a
//                         second of programme (denormals would show here)
//
// At the end the ratios ours / libebur128 are printed, and the memory of one
// measuring instance beside libebur128's (heap bytes, taken from the
// allocator before and after building each part).

#include "processor/DorvikAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <malloc.h>

#include <cmath>
#include <iostream>
#include <map>
#include <string>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int seconds = 600;
    constexpr int totalSamples = (int) sampleRate * seconds;

    // Music-like: a few partials with slow level changes, plus some noise,
    // different in both channels.
    const juce::AudioBuffer<float>& programme()
    {
        static const juce::AudioBuffer<float> buffer = []
        {
            juce::AudioBuffer<float> b (2, totalSamples);
            juce::Random random (42);

            for (int ch = 0; ch < 2; ++ch)
            {
                float* x = b.getWritePointer (ch);
                double phase[4] = {};
                const double frequencies[4] = { 110.0 + ch, 220.0, 659.0, 2637.0 - 3.0 * ch };

                for (int i = 0; i < totalSamples; ++i)
                {
                    const double t = i / sampleRate;
                    const double level = 0.25 * (1.2 + std::sin (2.0 * juce::MathConstants<double>::pi * t / 17.0))
                                       * (1.0 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * t * 2.1));
                    double value = 0.0;

                    for (int k = 0; k < 4; ++k)
                    {
                        phase[k] += 2.0 * juce::MathConstants<double>::pi * frequencies[k] / sampleRate;
                        value += std::sin (phase[k]) / (k + 1);
                    }

                    x[i] = (float) (level * value * 0.5) + 0.02f * (random.nextFloat() - 0.5f);
                }
            }

            return b;
        }();

        return buffer;
    }

    const std::vector<float>& interleavedProgramme()
    {
        static const std::vector<float> data = []
        {
            const auto& b = programme();
            std::vector<float> v ((size_t) totalSamples * 2);
            for (int i = 0; i < totalSamples; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    v[(size_t) i * 2 + (size_t) ch] = b.getSample (ch, i);
            return v;
        }();

        return data;
    }

    void report (benchmark::State& state, double rate = sampleRate)
    {
        const double audioSeconds = (double) state.iterations() * totalSamples / rate;
        state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    }

    template <typename Process>
    void feedProgramme (Process&& process)
    {
        const auto& signal = programme();
        juce::AudioBuffer<float> block (2, blockSize);

        for (int position = 0; position + blockSize <= totalSamples; position += blockSize)
        {
            block.copyFrom (0, 0, signal, 0, position, blockSize);
            block.copyFrom (1, 0, signal, 1, position, blockSize);
            process (block);
        }
    }

    // Ten minutes of digital silence after a second of programme: the
    // filters' state decays towards denormals, which must cost nothing extra.
    template <typename Process>
    void feedSilenceAfterProgramme (Process&& process)
    {
        const auto& signal = programme();
        juce::AudioBuffer<float> block (2, blockSize);
        const int programmeSamples = (int) sampleRate;

        for (int position = 0; position + blockSize <= totalSamples; position += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                if (position < programmeSamples)
                    block.copyFrom (ch, 0, signal, ch, position, blockSize);
                else
                    juce::FloatVectorOperations::clear (block.getWritePointer (ch), blockSize);
            }

            process (block);
        }
    }

    void processor (benchmark::State& state, bool truePeak, bool silence = false, double rate = sampleRate)
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;

        for (auto _ : state)
        {
            state.PauseTiming();
            auto p = std::make_unique<DorvikAudioProcessor>();
            p->measureTruePeak = truePeak;
            p->prepareToPlay (rate, blockSize);
            // The audio path takes the switch from the timer, as it would
            // after a change in the editor or a loaded state.
            p->timerCallback();
            if (truePeak)
                p->getTruePeakMeter().waitUntilReady();
            juce::MidiBuffer midi;
            state.ResumeTiming();

            const auto process = [&] (juce::AudioBuffer<float>& block) { p->processBlock (block, midi); };

            if (silence)
                feedSilenceAfterProgramme (process);
            else
                feedProgramme (process);

            benchmark::DoNotOptimize (p->getIntegratedLoudness (true));
        }
    }

    void libebur128 (benchmark::State& state, bool truePeak, double rate = sampleRate)
    {
        const auto& data = interleavedProgramme();
        const int mode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA
                       | (truePeak ? EBUR128_MODE_TRUE_PEAK : 0);

        for (auto _ : state)
        {
            auto* st = ebur128_init (2, (unsigned long) rate, mode);

            for (int position = 0; position + blockSize <= totalSamples; position += blockSize)
                ebur128_add_frames_float (st, data.data() + (size_t) position * 2, blockSize);

            double integrated;
            ebur128_loudness_global (st, &integrated);
            benchmark::DoNotOptimize (integrated);
            ebur128_destroy (&st);
        }
    }
}

static void engine (benchmark::State& state)
{
    for (auto _ : state)
    {
        LoudnessEngine e;
        e.prepareToPlay (sampleRate, 2, blockSize);
        feedProgramme ([&] (juce::AudioBuffer<float>& block) { e.processBlock (block); });
        benchmark::DoNotOptimize (e.getIntegratedLoudness());
    }

    report (state);
}

static void processorWithTruePeak (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    processor (state, true, false, rate);
    report (state, rate);
}

static void libebur128WithTruePeak (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    libebur128 (state, true, rate);
    report (state, rate);
}

static void processorWithoutTruePeak (benchmark::State& state) { processor (state, false); report (state); }
static void processorOnSilence (benchmark::State& state) { processor (state, true, true); report (state); }
static void libebur128WithoutTruePeak (benchmark::State& state) { libebur128 (state, false); report (state); }

BENCHMARK (engine)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (processorWithoutTruePeak)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (libebur128WithoutTruePeak)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (processorWithTruePeak)->Unit (benchmark::kMillisecond)->MinTime (2.0)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000);
BENCHMARK (libebur128WithTruePeak)->Unit (benchmark::kMillisecond)->MinTime (2.0)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000);
BENCHMARK (processorOnSilence)->Unit (benchmark::kMillisecond)->MinTime (2.0);

namespace
{
    // Collects each benchmark's real-time factor (audio seconds per CPU second).
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
            {
                const double cpuSeconds = run.GetAdjustedCPUTime() * (double) run.iterations
                                        * (run.time_unit == benchmark::kMillisecond ? 1.0e-3 : 1.0e-9);
                const double rate = run.run_name.args.empty() ? sampleRate : std::stod (run.run_name.args);
                auto name = run.run_name.function_name;

                if (! run.run_name.args.empty())
                    name += "/" + run.run_name.args;

                factors[name] = (double) run.iterations * totalSamples / rate / cpuSeconds;
            }
        }

        std::map<std::string, double> factors;
    };
}

namespace
{
    size_t heapBytes()
    {
        const auto info = mallinfo2();
        return info.uordblks + info.hblkhd;
    }

    template <typename Build>
    size_t heapGrowth (Build&& build)
    {
        const auto before = heapBytes();
        build();
        const auto after = heapBytes();
        return after > before ? after - before : 0;
    }

    juce::String kilobytes (size_t bytes) { return juce::String ((double) bytes / 1024.0, 1) + " KiB"; }

    juce::String ratioOf (size_t ours, size_t theirs)
    {
        return theirs > 0 ? juce::String ((double) ours / (double) theirs, 2) : juce::String ("n/a");
    }

    // One stereo instance at rate, prepared for 512-sample blocks, with the
    // oversampling the processor chooses there; libebur128 at the start and
    // after the ten minutes of programme (its block list grows with the
    // measurement).
    void printMemory (double rate)
    {
        std::unique_ptr<LoudnessEngine> engine;
        const auto engineBytes = heapGrowth ([&]
        {
            engine = std::make_unique<LoudnessEngine>();
            engine->prepareToPlay (rate, 2, blockSize);
        });

        std::unique_ptr<TruePeakMeter> meter;
        const int exponent = TruePeakMeter::automaticOversamplingExponent (rate, 0.564);
        const auto truePeakBytes = heapGrowth ([&]
        {
            meter = std::make_unique<TruePeakMeter>();
            meter->prepare (rate, exponent, 2, blockSize);
            meter->waitUntilReady();
        });

        const auto historyBytes = LoudnessHistoryData().getReservedBytes();

        size_t theirsAtStart = 0, theirsAfter = 0;
        const auto before = heapBytes();
        auto* st = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I
                                                          | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
        theirsAtStart = heapBytes() - before;
        const auto& data = interleavedProgramme();

        for (int position = 0; position + blockSize <= totalSamples; position += blockSize)
            ebur128_add_frames_float (st, data.data() + (size_t) position * 2, blockSize);

        theirsAfter = heapBytes() - before;
        ebur128_destroy (&st);

        const auto measuring = engineBytes + truePeakBytes;
        std::cout << "  " << juce::String (rate / 1000.0, 1) << " kHz (" << (1 << exponent) << "x): engine "
                  << kilobytes (engineBytes) << " (distributions " << kilobytes (engine->getDistributionBytes())
                  << "), true peak " << kilobytes (truePeakBytes) << ", history reserved " << kilobytes (historyBytes)
                  << "; libebur128 with TRUE_PEAK " << kilobytes (theirsAtStart) << " at start, "
                  << kilobytes (theirsAfter) << " after 10 min\n"
                  << "      ours / libebur128 after 10 min: engine and true peak " << ratioOf (measuring, theirsAfter)
                  << ", with the history " << ratioOf (measuring + historyBytes, theirsAfter) << "\n";
    }
}

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    programme();
    interleavedProgramme();

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    const auto factor = [&] (const char* name) { return reporter.factors.count (name) ? reporter.factors[name] : 0.0; };

    std::cout << "\nReal-time factors (seconds of stereo audio per CPU second, 48 kHz unless named):\n";
    for (const auto& [name, value] : reporter.factors)
        std::cout << "  " << name << ": " << juce::String (value, 0) << "x\n";

    const auto ratio = [&] (const char* ours, const char* theirs)
    {
        const double t = factor (theirs);
        return t > 0.0 ? juce::String (factor (ours) / t, 2) : juce::String ("n/a");
    };

    std::cout << "Ours / libebur128 without true peak: " << ratio ("processorWithoutTruePeak", "libebur128WithoutTruePeak") << "\n"
              << "Ours / libebur128 with true peak:    44.1 kHz " << ratio ("processorWithTruePeak/44100", "libebur128WithTruePeak/44100")
              << ", 48 kHz " << ratio ("processorWithTruePeak/48000", "libebur128WithTruePeak/48000")
              << ", 96 kHz " << ratio ("processorWithTruePeak/96000", "libebur128WithTruePeak/96000")
              << ", 192 kHz " << ratio ("processorWithTruePeak/192000", "libebur128WithTruePeak/192000") << "\n"
              // Above 1 when silence is cheaper than programme; far below 1
              // would mean denormals in the filters.
              << "Cost of programme / cost of silence: " << ratio ("processorOnSilence", "processorWithTruePeak/48000") << std::endl;

    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        std::cout << "\nMemory of one stereo instance (heap bytes):\n";

        for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            printMemory (rate);
    }

    benchmark::Shutdown();
    return 0;
}
