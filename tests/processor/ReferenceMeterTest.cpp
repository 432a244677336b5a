// Agreement with independent meters on varied material: libebur128 for the
// integrated loudness, the maximum momentary and short-term loudness and the
// true peak on programme-like noise; the band-limited peak for full-band
// noise; ffmpeg's ebur128 filter for the loudness range.

#include "support/BandLimitedPeak.h"
#include "support/ProcessorRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ebur128.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{
    struct Material
    {
        const char* name;
        double sampleRate;
        int channels;
        double seconds;
        std::function<float (int channel, int64_t sample, double sampleRate, juce::Random&)> generator;
    };

    float sine (double frequency, double levelDb, int64_t i, double rate)
    {
        return (float) (std::pow (10.0, levelDb / 20.0) * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / rate));
    }

    const Material materials[] = {
        { "white noise -20 dBFS, 48 kHz stereo", 48000.0, 2, 20.0,
          [] (int, int64_t, double, juce::Random& r) { return 0.17f * (r.nextFloat() * 2.0f - 1.0f); } },
        { "white noise -30 dBFS, 44.1 kHz mono", 44100.0, 1, 20.0,
          [] (int, int64_t, double, juce::Random& r) { return 0.055f * (r.nextFloat() * 2.0f - 1.0f); } },
        { "tone bursts 1 s on / 1 s off, 48 kHz stereo", 48000.0, 2, 30.0,
          [] (int, int64_t i, double rate, juce::Random&) { return ((i / (int64_t) rate) % 2 == 0) ? sine (1000.0, -18.0, i, rate) : 0.0f; } },
        { "logarithmic sweep 20 Hz to 20 kHz, 96 kHz stereo", 96000.0, 2, 20.0,
          [] (int, int64_t i, double rate, juce::Random&)
          {
              const double t = (double) i / rate, duration = 20.0, k = std::log (1000.0);
              const double phase = 2.0 * juce::MathConstants<double>::pi * 20.0 * duration / k * (std::exp (t / duration * k) - 1.0);
              return (float) (0.3 * std::sin (phase));
          } },
        { "silence 5 s then tone, 48 kHz stereo", 48000.0, 2, 20.0,
          [] (int, int64_t i, double rate, juce::Random&) { return i < (int64_t) (5.0 * rate) ? 0.0f : sine (440.0, -26.0, i, rate); } },
        { "tone just above the absolute gate, 48 kHz stereo", 48000.0, 2, 20.0,
          [] (int, int64_t i, double rate, juce::Random&) { return sine (1000.0, -69.5, i, rate); } },
        { "left and right differ, 44.1 kHz stereo", 44100.0, 2, 25.0,
          [] (int ch, int64_t i, double rate, juce::Random& r)
          {
              const double envelope = 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.2 * (double) i / rate);
              return ch == 0 ? (float) envelope * sine (220.0, -14.0, i, rate) : 0.03f * (r.nextFloat() - 0.5f);
          } },
        { "noise in steps of 6 dB, 192 kHz mono", 192000.0, 1, 12.0,
          [] (int, int64_t i, double rate, juce::Random& r)
          {
              const auto step = (int) ((double) i / rate / 3.0);
              return (float) std::pow (10.0, (-12.0 - 6.0 * step) / 20.0) * (r.nextFloat() * 2.0f - 1.0f);
          } },
    };

    juce::AudioBuffer<float> generate (const Material& m)
    {
        const auto n = (int) (m.seconds * m.sampleRate);
        juce::AudioBuffer<float> buffer (m.channels, n);
        juce::Random random (7);

        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < m.channels; ++ch)
                buffer.setSample (ch, i, m.generator (ch, i, m.sampleRate, random));

        return buffer;
    }

    struct Reference
    {
        double integrated = -HUGE_VAL, maximumMomentary = -HUGE_VAL, maximumShortTerm = -HUGE_VAL, truePeakDb = -HUGE_VAL;
    };

    // The signal into libebur128 step by step; afterStep gets the number of
    // samples fed so far.
    void feedInSteps (ebur128_state* state, const juce::AudioBuffer<float>& signal, int step,
                      const std::function<void (int)>& afterStep)
    {
        const int channels = signal.getNumChannels();
        std::vector<float> interleaved ((size_t) (step * channels));

        for (int position = 0; position + step <= signal.getNumSamples(); position += step)
        {
            for (int i = 0; i < step; ++i)
                for (int ch = 0; ch < channels; ++ch)
                    interleaved[(size_t) (i * channels + ch)] = signal.getSample (ch, position + i);

            ebur128_add_frames_float (state, interleaved.data(), (size_t) step);
            afterStep (position + step);
        }
    }

    // libebur128, polled on the same 10 ms grid the meter uses for its maxima.
    Reference measureWithLibebur128 (const juce::AudioBuffer<float>& signal, double sampleRate)
    {
        const int channels = signal.getNumChannels();
        auto* state = ebur128_init ((unsigned) channels, (unsigned long) sampleRate,
                                    EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
        Reference reference;

        feedInSteps (state, signal, (int) (sampleRate / 100.0), [&] (int)
        {
            double value;

            if (ebur128_loudness_momentary (state, &value) == EBUR128_SUCCESS)
                reference.maximumMomentary = std::max (reference.maximumMomentary, value);

            if (ebur128_loudness_shortterm (state, &value) == EBUR128_SUCCESS)
                reference.maximumShortTerm = std::max (reference.maximumShortTerm, value);
        });

        ebur128_loudness_global (state, &reference.integrated);

        double peak = 0.0;
        for (int ch = 0; ch < channels; ++ch)
        {
            double channelPeak;
            ebur128_true_peak (state, (unsigned) ch, &channelPeak);
            peak = std::max (peak, channelPeak);
        }

        reference.truePeakDb = 20.0 * std::log10 (peak);
        ebur128_destroy (&state);
        return reference;
    }

    // Both "no value": the meter says so with -400, libebur128 with -inf.
    void expectSameLoudness (float ours, double reference, const char* what)
    {
        if (! std::isfinite (reference) || reference < -300.0)
        {
            EXPECT_LT (ours, -300.0f) << what;
            return;
        }

        EXPECT_NEAR (ours, reference, 0.1) << what;
    }
}

TEST (ReferenceMeters, AgreesWithLibebur128OnVariedMaterial)
{
    for (const auto& m : materials)
    {
        SCOPED_TRACE (m.name);
        const auto signal = generate (m);
        const auto ours = ProcessorRun::measure (signal, m.sampleRate, 512);
        const auto reference = measureWithLibebur128 (signal, m.sampleRate);

        expectSameLoudness (ours.integrated, reference.integrated, "integrated");
        expectSameLoudness (ours.maximumMomentary, reference.maximumMomentary, "maximum momentary");
        expectSameLoudness (ours.maximumShortTerm, reference.maximumShortTerm, "maximum short-term");
    }
}

// The K-weighting at every rate a host may run at, including the low ones
// where the filters are furthest from their 48 kHz coefficients: a 1 kHz tone
// (near the pre-filter's shelf) and white noise (the whole band).
TEST (ReferenceMeters, AgreesWithLibebur128AtEveryAcceptedRate)
{
    const double rates[] = { 8000.0, 11025.0, 12000.0, 16000.0, 22050.0, 32000.0, 44100.0, 47952.0,
                             48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };

    for (const double rate : rates)
    {
        const Material signals[] = {
            { "1 kHz sine at -20 dBFS peak, stereo", rate, 2, 4.0,
              [] (int, int64_t i, double r, juce::Random&) { return sine (1000.0, -20.0, i, r); } },
            { "white noise -20 dBFS, stereo", rate, 2, 4.0,
              [] (int, int64_t, double, juce::Random& r) { return 0.17f * (r.nextFloat() * 2.0f - 1.0f); } },
        };

        for (const auto& m : signals)
        {
            SCOPED_TRACE (juce::String (m.name) + " at " + juce::String (rate) + " Hz");
            const auto signal = generate (m);
            const auto ours = ProcessorRun::measure (signal, rate, 512);
            EXPECT_NEAR (ours.integrated, measureWithLibebur128 (signal, rate).integrated, 0.05);
        }
    }
}

// Steady tones between the histogram's 0.1 LU bins: the gated mean is the
// mean of the blocks' energies, not of their bins' loudness, so the meter
// reads what libebur128 reads to a hundredth of an LU, not the nearest bin.
TEST (ReferenceMeters, IntegratedLoudnessIsExactBetweenTheBins)
{
    for (const double level : { -23.04, -23.06, -23.14, -23.15, -17.97, -40.02 })
    {
        for (const double rate : { 48000.0, 44100.0 })
        {
            const Material tone { "1 kHz sine, stereo", rate, 2, 8.0,
                                  [level] (int, int64_t i, double r, juce::Random&) { return sine (1000.0, level, i, r); } };
            SCOPED_TRACE (juce::String (level) + " dBFS at " + juce::String (rate) + " Hz");
            const auto signal = generate (tone);
            const auto ours = ProcessorRun::measure (signal, rate, 512);
            EXPECT_NEAR (ours.integrated, measureWithLibebur128 (signal, rate).integrated, 0.01);
        }
    }
}

namespace
{
    // Stereo 1 kHz tone segments (level in dBFS, seconds): a sine at L dBFS
    // in both channels reads about L LUFS.
    juce::AudioBuffer<float> toneSegments (const std::vector<std::pair<double, double>>& segments, double rate)
    {
        int64_t total = 0;
        for (const auto& segment : segments)
            total += (int64_t) (segment.second * rate);

        juce::AudioBuffer<float> buffer (2, (int) total);
        int64_t i = 0;

        for (const auto& segment : segments)
            for (const auto end = i + (int64_t) (segment.second * rate); i < end; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, (int) i, sine (1000.0, segment.first, i, rate));

        return buffer;
    }

    juce::String describe (const std::vector<std::pair<double, double>>& segments)
    {
        juce::String text;
        for (const auto& segment : segments)
            text << juce::String (segment.first, 2) << " dBFS for " << juce::String (segment.second, 1) << " s; ";
        return text;
    }
}

// Blocks just above the relative gate count with their own loudness, though
// they share a 0.1 LU bin with blocks below it: the quiet half of the first
// case lies 0.03 LU above the gate, and a meter that decides the gate per bin
// reads -20.10 LUFS where libebur128, ffmpeg and a plain implementation of
// BS.1770-4 read -22.78.
TEST (ReferenceMeters, IntegratedLoudnessIsExactAtTheRelativeGate)
{
    const std::vector<std::pair<double, double>> programmes[] = {
        { { -20.0, 10.0 }, { -32.76, 10.0 } },
        { { -20.0, 10.0 }, { -32.81, 10.0 } },
        { { -18.0, 6.0 }, { -31.0, 4.0 }, { -30.72, 5.0 }, { -30.77, 5.0 } },
        { { -40.0, 3.0 }, { -27.0, 12.0 }, { -39.73, 9.0 } },
    };

    for (const auto& segments : programmes)
    {
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            SCOPED_TRACE (describe (segments) + juce::String (rate) + " Hz");
            const auto signal = toneSegments (segments, rate);
            EXPECT_NEAR (ProcessorRun::measure (signal, rate, 512).integrated, measureWithLibebur128 (signal, rate).integrated, 0.01);
        }
    }
}

// Random programmes of tones whose quiet parts lie within a tenth of an LU of
// the relative gate, on either side of it and anywhere within a 0.1 LU bin.
TEST (ReferenceMeters, IntegratedLoudnessOfTonesNearTheGateMatchesLibebur128)
{
    juce::Random random (4561);

    for (int programme = 0; programme < 12; ++programme)
    {
        const double loud = -30.0 + 15.0 * random.nextDouble();
        std::vector<std::pair<double, double>> segments { { loud, 4.0 + 6.0 * random.nextDouble() } };
        std::vector<double> offsets;

        for (int quiet = 1 + random.nextInt (3); quiet > 0; --quiet)
        {
            segments.push_back ({ loud, 2.0 + 6.0 * random.nextDouble() });
            offsets.push_back (0.2 * random.nextDouble() - 0.1);
        }

        // A sine at L dBFS in both channels reads about L LUFS, so the gate
        // follows from the levels and lengths; a few rounds settle the quiet
        // levels that depend on it.
        for (int round = 0; round < 8; ++round)
        {
            double energy = 0.0, seconds = 0.0;

            for (const auto& segment : segments)
            {
                energy += segment.second * std::pow (10.0, segment.first / 10.0);
                seconds += segment.second;
            }

            const double gate = 10.0 * std::log10 (energy / seconds) - 10.0;

            for (size_t i = 0; i < offsets.size(); ++i)
                segments[i + 1].first = gate + offsets[i];
        }

        SCOPED_TRACE (describe (segments));
        const auto signal = toneSegments (segments, 48000.0);
        EXPECT_NEAR (ProcessorRun::measure (signal, 48000.0, 480).integrated, measureWithLibebur128 (signal, 48000.0).integrated, 0.01);
    }
}

namespace
{
    // The loudness range as libebur128's exact mode derives it from the
    // short-term values (gates at -70 LUFS and 20 LU below their mean power,
    // then the values at indices (n - 1) * 0.10 and (n - 1) * 0.95 of the
    // sorted rest), applied to libebur128's own short-term loudness every
    // 100 ms from the first full 3 s window. libebur128 itself takes a value
    // once a second for its range; the meter, as EBU Tech 3342 asks, ten
    // times a second.
    double libebur128LoudnessRange (const juce::AudioBuffer<float>& signal, double sampleRate)
    {
        auto* state = ebur128_init ((unsigned) signal.getNumChannels(), (unsigned long) sampleRate, EBUR128_MODE_S);
        std::vector<double> energies;

        feedInSteps (state, signal, (int) (sampleRate / 10.0), [&] (int fed)
        {
            double value;

            if (fed >= (int) (3.0 * sampleRate) && ebur128_loudness_shortterm (state, &value) == EBUR128_SUCCESS
                && value > -70.0)
                energies.push_back (std::pow (10.0, (value + 0.691) / 10.0));
        });

        ebur128_destroy (&state);

        if (energies.empty())
            return 0.0;

        double mean = 0.0;
        for (const auto e : energies)
            mean += e / (double) energies.size();

        std::sort (energies.begin(), energies.end());
        const auto gated = std::lower_bound (energies.begin(), energies.end(), mean * 0.01);
        const auto n = (size_t) (energies.end() - gated);
        const auto loudness = [] (double e) { return 10.0 * std::log10 (e) - 0.691; };
        return loudness (gated[(size_t) ((double) (n - 1) * 0.95 + 0.5)]) - loudness (gated[(size_t) ((double) (n - 1) * 0.1 + 0.5)]);
    }

    // 400 ms bursts once a second, their level stepping through 20 values.
    juce::AudioBuffer<float> steppedBursts (double rate)
    {
        juce::AudioBuffer<float> buffer (2, (int) (60.0 * rate));

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const int second = (int) (i / rate);
            const bool on = i - (int) (second * rate) < (int) (0.4 * rate);
            const float value = on ? sine (1000.0, -10.0 - 2.0 * (second % 20), i, rate) : 0.0f;
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, value);
        }

        return buffer;
    }
}

// The range comes from the short-term values themselves, not from 0.1 LU
// bins, which moved it in steps of a tenth (13.6 LU where the exact rule gives
// 13.71 on bursts like these).
TEST (ReferenceMeters, LoudnessRangeIsExact)
{
    struct Case
    {
        const char* name;
        std::function<juce::AudioBuffer<float> (double rate)> signal;
    };

    const Case cases[] = {
        { "3342 case 1", [] (double rate) { return toneSegments ({ { -20.0, 20.0 }, { -30.0, 20.0 } }, rate); } },
        { "3342 case 4", [] (double rate) { return toneSegments ({ { -50.0, 20.0 }, { -35.0, 20.0 }, { -20.0, 20.0 }, { -35.0, 20.0 }, { -50.0, 20.0 } }, rate); } },
        { "steps between the bins", [] (double rate) { return toneSegments ({ { -21.37, 7.0 }, { -26.04, 9.0 }, { -18.96, 5.0 }, { -33.33, 6.0 } }, rate); } },
        { "stepped bursts", steppedBursts },
    };

    for (const auto& c : cases)
    {
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + juce::String (rate) + " Hz");
            const auto signal = c.signal (rate);
            EXPECT_NEAR (ProcessorRun::measure (signal, rate, 512).loudnessRange, libebur128LoudnessRange (signal, rate), 0.01);
        }
    }
}

TEST (ReferenceMeters, TruePeakOnNoise)
{
    // Noise low-passed like programme material: libebur128 and the meter
    // agree within 0.5 dB.
    juce::AudioBuffer<float> filtered (2, 48000 * 10);
    {
        juce::Random random (11);
        juce::IIRFilter lowPass[2];
        for (auto& f : lowPass)
            f.setCoefficients (juce::IIRCoefficients::makeLowPass (48000.0, 15000.0));

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < filtered.getNumSamples(); ++i)
                filtered.setSample (ch, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));

            lowPass[ch].processSamples (filtered.getWritePointer (ch), filtered.getNumSamples());
        }
    }

    const auto ours = ProcessorRun::measure (filtered, 48000.0, 512);
    EXPECT_NEAR (ours.maximumTruePeak, measureWithLibebur128 (filtered, 48000.0).truePeakDb, 0.5);

    // In the audio band the under-read is bounded (0.47 dB at 48 kHz, 4x).
    const auto bandLimited = BandLimitedPeak::decibels (filtered);
    EXPECT_LE (ours.maximumTruePeak, bandLimited + 0.2);
    EXPECT_GE (ours.maximumTruePeak, bandLimited - 0.5);

    // Full-band white noise has energy up to Nyquist, above the 20 kHz the
    // oversampling is chosen for, where every interpolator attenuates
    // (libebur128 reads about 2 dB low here). The meter must stay within
    // 1 dB below and never read above the band-limited peak.
    for (const auto* name : { "white noise -20 dBFS, 48 kHz stereo", "white noise -30 dBFS, 44.1 kHz mono" })
    {
        SCOPED_TRACE (name);
        const auto& m = *std::find_if (std::begin (materials), std::end (materials),
                                       [name] (const auto& candidate) { return juce::String (candidate.name) == name; });
        auto signal = generate (m);
        signal.setSize (m.channels, (int) (4 * m.sampleRate), true);
        const auto peak = ProcessorRun::measure (signal, m.sampleRate, 512).maximumTruePeak;
        const auto reference = BandLimitedPeak::decibels (signal);
        EXPECT_LE (peak, reference + 0.2);
        EXPECT_GE (peak, reference - 1.0);
    }
}

#ifdef DORVIK_FFMPEG
namespace
{
    // The summary ffmpeg's ebur128 filter prints: "LRA:   7.3 LU".
    double ffmpegLoudnessRange (const juce::AudioBuffer<float>& signal, double sampleRate)
    {
        const auto file = juce::File::createTempFile (".wav");
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, (unsigned) signal.getNumChannels(), 32, {}, 0));
            writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
        }

        juce::ChildProcess ffmpeg;
        ffmpeg.start (juce::StringArray { DORVIK_FFMPEG, "-hide_banner", "-nostats", "-i", file.getFullPathName(),
                                          "-af", "ebur128", "-f", "null", "-" });
        const auto output = ffmpeg.readAllProcessOutput();
        file.deleteFile();

        const auto summary = output.fromLastOccurrenceOf ("Loudness range:", false, false);
        return summary.fromFirstOccurrenceOf ("LRA:", false, false).trim().getDoubleValue();
    }
}

TEST (ReferenceMeters, LoudnessRangeAgreesWithFfmpeg)
{
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> signal;
        double analytic; // below 0: none
    };

    // 1 s on / 1 s off in a 3 s window: the on-time fraction f runs evenly
    // between 1/3 and 2/3, so the 10 % and 95 % points are at f = 0.3667 and
    // f = 0.65: 10·log10 (0.65 / 0.3667) = 2.49 LU.
    const double burstRange = 10.0 * std::log10 (0.65 / (1.0 / 3.0 + 0.1 / 3.0));

    // ffmpeg's filter runs at 48 kHz.
    const Case cases[] = {
        { "steady tone", TestSignals::segments (2, 48000.0, { { -20.0, 20.0 } }), 0.0 },
        { "3342 case 1", TestSignals::segments (2, 48000.0, { { -20.0, 20.0 }, { -30.0, 20.0 } }), 10.0 },
        { "3342 case 4", TestSignals::segments (2, 48000.0, { { -50.0, 20.0 }, { -35.0, 20.0 }, { -20.0, 20.0 }, { -35.0, 20.0 }, { -50.0, 20.0 } }), 15.0 },
        { "tone bursts", generate (materials[2]), burstRange },
        { "noise ramps", [] {
              juce::AudioBuffer<float> b (2, 48000 * 40);
              juce::Random r (3);
              for (int i = 0; i < b.getNumSamples(); ++i)
              {
                  const float level = std::pow (10.0f, (-40.0f + 25.0f * (float) (i % (48000 * 10)) / (48000.0f * 10.0f)) / 20.0f);
                  b.setSample (0, i, level * (r.nextFloat() - 0.5f));
                  b.setSample (1, i, level * (r.nextFloat() - 0.5f));
              }
              return b;
          }(), -1.0 },
    };

    // ffmpeg quantises the distribution, so within 0.2 LU of ffmpeg or of the
    // exact value.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto ours = (double) ProcessorRun::measure (c.signal, 48000.0, 512).loudnessRange;
        const auto ffmpeg = ffmpegLoudnessRange (c.signal, 48000.0);
        const bool nearFfmpeg = std::abs (ours - ffmpeg) <= 0.2;
        const bool nearAnalytic = c.analytic >= 0.0 && std::abs (ours - c.analytic) <= 0.2;
        EXPECT_TRUE (nearFfmpeg || nearAnalytic) << "ours " << ours << ", ffmpeg " << ffmpeg << ", exact " << c.analytic;
    }
}
#endif
