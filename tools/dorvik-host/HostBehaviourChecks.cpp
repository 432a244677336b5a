// The checks of what hosts do to a plug-in beyond the ordinary: every rate and
// block size, damaged samples, a state restored over changed parameters.

#include "PluginChecks.h"

#include <cmath>
#include <cstring>
#include <limits>

//==============================================================================
namespace
{
    // A 997 Hz tone at -20 dBFS in both channels reads -20 LUFS. The phase
    // runs on from block to block, so any block size plays the same signal.
    struct Tone
    {
        static constexpr float loudness = -20.0f;

        void fill (juce::AudioBuffer<float>& buffer, int numSamples)
        {
            const double step = 2.0 * juce::MathConstants<double>::pi * 997.0 / sampleRate;

            for (int i = 0; i < numSamples; ++i)
            {
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    buffer.setSample (ch, i, (float) (0.1 * std::sin (phase + ch * 0.5)));

                phase = std::fmod (phase + step, 2.0 * juce::MathConstants<double>::pi);
            }
        }

        double sampleRate = 48000.0;
        double phase = 0.0;
    };

    bool waitedFor (juce::uint32 start, juce::uint32 milliseconds)
    {
        return juce::Time::getMillisecondCounter() - start >= milliseconds;
    }
}

float PluginChecks::parameterValue (const juce::String& name) const
{
    auto* parameter = findParameter (name);
    return parameter != nullptr ? parameter->getValue() : std::numeric_limits<float>::quiet_NaN();
}

void PluginChecks::pulse (const juce::String& name, const BlockRunner& runBlock)
{
    // Long enough for two rounds of the plug-in's 50 ms timer.
    for (const float value : { 1.0f, 0.0f })
    {
        setParameter (name, value);

        for (const auto start = juce::Time::getMillisecondCounter(); ! waitedFor (start, 120);)
        {
            if (! runBlock())
                return;

            pumpMessages (5);
        }
    }
}

std::optional<float> PluginChecks::gainAfterAdjust (const BlockRunner& runBlock, bool thenRelease)
{
    auto* gain = findParameter ("Adjustment gain");

    if (gain == nullptr)
        return {};

    const float before = gain->getValue();
    std::optional<float> result;
    setParameter ("Adjust", 1.0f);

    for (const auto start = juce::Time::getMillisecondCounter(); ! waitedFor (start, 1500);)
    {
        if (! runBlock())
            break;

        pumpMessages (5);

        if (gain->getValue() != before)
        {
            result = gain->getValue() * 120.0f - 60.0f;
            break;
        }
    }

    if (! thenRelease)
        return result;

    setParameter ("Adjust", 0.0f);

    for (const auto start = juce::Time::getMillisecondCounter(); ! waitedFor (start, 120);)
    {
        if (! runBlock())
            break;

        pumpMessages (5);
    }

    return result;
}

bool PluginChecks::checkRatesAndBlockSizes()
{
    allPassed = true;
    const int channels = plugin.getTotalNumInputChannels();
    constexpr int largestBlock = 8192;
    juce::AudioBuffer<float> input (channels, largestBlock), output (channels, largestBlock);
    juce::MidiBuffer midi;
    Tone tone;
    bool checking = false, exact = true;
    juce::String firstMismatch;

    // With the adjustment gain off the plug-in must not touch a single bit,
    // whatever the gain parameter says, so "Adjust" may move it freely.
    const auto runBlockOf = [&] (int numSamples)
    {
        tone.fill (input, numSamples);

        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::copy (output.getWritePointer (ch), input.getReadPointer (ch), numSamples);

        // A view of the first numSamples: no allocation per block.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), channels, numSamples);
        plugin.processBlock (block, midi);

        for (int ch = 0; ch < channels && checking; ++ch)
            if (std::memcmp (output.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * (size_t) numSamples) != 0)
            {
                if (exact)
                    for (int i = 0; i < numSamples; ++i)
                        if (output.getSample (ch, i) != input.getSample (ch, i))
                        {
                            firstMismatch = "sample " + juce::String (i) + " of " + juce::String (numSamples) + " in channel "
                                          + juce::String (ch) + ": " + juce::String (input.getSample (ch, i), 9) + " became "
                                          + juce::String (output.getSample (ch, i), 9);
                            break;
                        }

                exact = false;
            }

        return exact;
    };

    const float expectedGain = parameterValue ("Adjustment target") * 60.0f - 60.0f - Tone::loudness;

    // One measurement: the tone in blocks of blockSizeFor() and "Adjust".
    // A reset starts the measurement anew for each rate, with half a second
    // (one 400 ms block and a bit) in the largest blocks; within one rate it
    // runs on to the smaller ones, and a reading that went wrong once stays
    // in the integrated loudness. Blocks of one sample cost a call each, so
    // the smallest sizes play a tenth of a second.
    const auto measure = [&] (double rate, int announcedBlockSize, const std::function<int()>& blockSizeFor,
                              bool resetFirst, double seconds, const juce::String& what)
    {
        plugin.releaseResources();
        plugin.prepareToPlay (rate, announcedBlockSize);
        tone.sampleRate = rate;
        exact = true;
        const BlockRunner run = [&] { return runBlockOf (blockSizeFor()); };

        // "Adjust" moves the gain away from +6 dB, which shows that it acted.
        // The gain is set right after the last "Adjust" set its own: through
        // VST3 that one may come back late, and must not win. The plug-in
        // must see "Adjust" fall before it rises again, and VST3 hands
        // parameters over with the blocks.
        setParameter ("Adjustment gain", normalisedGain (6.0f));
        setParameter ("Adjust", 0.0f);

        for (const auto start = juce::Time::getMillisecondCounter(); ! waitedFor (start, 120) && run();)
            pumpMessages (5);

        // A reset at +6 dB: the plug-in measures the input times that gain,
        // and what the host hears must still be the input, bit for bit.
        if (resetFirst)
            pulse ("Reset", run);

        for (int done = 0; done < (int) (rate * seconds) && exact;)
        {
            const int numSamples = blockSizeFor();
            runBlockOf (numSamples);
            done += numSamples;
        }

        const auto gain = gainAfterAdjust (run, false);
        expect (exact, what + ": the audio passes bit-exact" + (exact ? juce::String() : " (" + firstMismatch + ")"));
        expect (gain.has_value() && std::isfinite (*gain) && std::abs (*gain - expectedGain) < 0.25f,
                what + ": \"Adjust\" finds a finite reading (gain "
                    + (gain.has_value() ? juce::String (*gain, 2) : juce::String ("unchanged")) + " dB, "
                    + juce::String (expectedGain, 2) + " expected)");
    };

    plugin.prepareToPlay (sampleRate, blockSize);
    setParameter ("Enable adjustment gain", 0.0f);
    setParameter ("Adjustment gain", normalisedGain (6.0f));

    for (const auto start = juce::Time::getMillisecondCounter(); ! waitedFor (start, 150);)
    {
        runBlockOf (blockSize);
        pumpMessages (5);
    }

    checking = true;

    for (const double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 })
        for (const int size : { 8192, 4096, 512, 64, 17, 1 })
            measure (rate, size, [size] { return size; }, size == 8192, size >= 64 ? 0.5 : 0.1,
                     juce::String (rate / 1000.0, 2) + " kHz, blocks of " + juce::String (size));

    // Hosts that follow the timeline or split blocks at automation points,
    // down to empty blocks.
    measure (44100.0, 512, [this] { return random.nextInt (513); }, true, 0.5, "44.10 kHz, blocks of 0 to 512 samples");

    // Hosts that announce one size and send bigger blocks. VST3 forbids
    // that (maxSamplesPerBlock is a limit there), and JUCE's VST3 wrapper
    // writes past its buffers when a host does it anyway.
    int next = 0;

    if (format != "VST")
        print ("not applicable to " + format + ": blocks larger than announced");
    else
            measure (48000.0, 64, [&next, this]
                 {
                     const int sizes[] = { 4096, 8192, 65 + random.nextInt (largestBlock - 64) };
                     return sizes[next++ % 3];
                 },
                 true, 0.5, "48.00 kHz, 64 announced, blocks of up to 8192");

    setParameter ("Adjust", 0.0f);
    pumpMessages (120);
    plugin.releaseResources();
    setParameter ("Enable adjustment gain", 1.0f);
    setParameter ("Adjustment gain", normalisedGain (0.0f));
    return allPassed;
}

bool PluginChecks::checkBadSamples()
{
    allPassed = true;
    const int channels = plugin.getTotalNumInputChannels();
    juce::AudioBuffer<float> input (channels, blockSize), output (channels, blockSize);
    juce::MidiBuffer midi;
    Tone tone;
    auto* gain = findParameter ("Adjustment gain");

    if (! expect (gain != nullptr, "parameter \"Adjustment gain\" exists"))
        return false;

    enum class Damage { none, nan, inf, denormal, huge };
    Damage damage = Damage::none;
    bool wholeBlock = false, checking = false, asExpected = true, silent = false;
    juce::String firstFault;

    const auto damaged = [&] (int index) -> float
    {
        const float sign = index % 2 == 0 ? 1.0f : -1.0f;

        switch (damage)
        {
            case Damage::nan:      return std::numeric_limits<float>::quiet_NaN();
            case Damage::inf:      return sign * std::numeric_limits<float>::infinity();
            case Damage::denormal: return sign * 1.0e-40f;
            case Damage::huge:     return sign * 1.0e30f;
            case Damage::none:     break;
        }

        return 0.0f;
    };

    const BlockRunner run = [&]
    {
        tone.fill (input, blockSize);

        if (silent)
            input.clear();

        if (damage != Damage::none)
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (wholeBlock || (i + ch) % 3 == 0)
                        input.setSample (ch, i, damaged (i));

        // Read before the block: the gain cannot change within it while
        // the transport is stopped.
        const double factor = std::pow (10.0, ((double) gain->getValue() * 120.0 - 60.0) / 20.0);
        output.makeCopyOf (input, true);
        plugin.processBlock (output, midi);

        for (int ch = 0; ch < channels && checking && asExpected; ++ch)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float in = input.getSample (ch, i), out = output.getSample (ch, i);
                const double expected = (double) in * factor;
                const bool ok = std::isnan (in)   ? std::isnan (out)
                              : std::isinf (in)   ? out == in
                                                  : std::abs ((double) out - expected) <= 1.0e-5 + 1.0e-5 * std::abs (expected);
                if (! ok)
                {
                    asExpected = false;
                    firstFault = "sample " + juce::String (i) + " of channel " + juce::String (ch) + ": in "
                               + juce::String (in) + ", out " + juce::String (out) + ", expected " + juce::String (expected);
                    break;
                }
            }
        }

        return true;
    };

    const auto play = [&] (double seconds)
    {
        for (int i = 0; i < (int) (seconds * sampleRate / blockSize); ++i)
            run();
    };

    const auto playDamaged = [&] (Damage kind)
    {
        damage = kind;

        for (const bool whole : { false, false, true })
        {
            wholeBlock = whole;
            run();
        }

        damage = Damage::none;
    };

    const float target = parameterValue ("Adjustment target") * 60.0f - 60.0f;
    const auto gainText = [] (const std::optional<float>& value)
    {
        return value.has_value() ? juce::String (*value, 2) + " dB" : juce::String ("unchanged");
    };

    plugin.prepareToPlay (sampleRate, blockSize);
    setParameter ("Enable adjustment gain", 1.0f);
    setParameter ("Adjustment gain", normalisedGain (6.0f));
    // Silence around the reset counts for nothing, so everything measured
    // comes after the damaged blocks.
    silent = true;
    pulse ("Reset", run);
    silent = false;
    checking = true;

    playDamaged (Damage::nan);
    playDamaged (Damage::inf);
    playDamaged (Damage::denormal);
    play (3.0);
    expect (asExpected, "NaN, Inf and denormals among the tone come out as the input times +6 dB, NaN as NaN"
                            + (asExpected ? juce::String() : " (" + firstFault + ")"));

    // Samples that are not numbers count as silence: one short-term window
    // of the tone after them reads as the tone.
    checking = false;
    const auto afterNonFinite = gainAfterAdjust (run);
    expect (afterNonFinite.has_value() && std::abs (*afterNonFinite - (target - Tone::loudness)) < 0.5f,
            "after them \"Adjust\" finds the tone's reading (gain " + gainText (afterNonFinite) + ", "
                + juce::String (target - Tone::loudness, 2) + " dB expected)");

    pulse ("Reset", run);
    checking = true;
    asExpected = true;
    play (1.0);
    playDamaged (Damage::huge);
    play (3.0);
    expect (asExpected, "1e30 among the tone comes out as the input times the gain"
                            + (asExpected ? juce::String() : " (" + firstFault + ")"));

    // Samples of 1e30 are not audio either: measured as silence, they leave
    // the integrated reading at the tone's, so "Adjust" finds the tone.
    checking = false;
    const auto afterHuge = gainAfterAdjust (run);
    expect (afterHuge.has_value() && std::abs (*afterHuge - (target - Tone::loudness)) < 0.5f,
            "after them \"Adjust\" finds the tone's reading (gain " + gainText (afterHuge) + ", "
                + juce::String (target - Tone::loudness, 2) + " dB expected)");

    // And after a reset the tone reads as before.
    setParameter ("Adjustment gain", normalisedGain (6.0f));
    pulse ("Reset", run);
    play (3.0);
    const auto afterReset = gainAfterAdjust (run);
    expect (afterReset.has_value() && std::abs (*afterReset - (target - Tone::loudness)) < 0.5f,
            "after a reset \"Adjust\" finds the tone's reading again (gain " + gainText (afterReset) + ")");

    plugin.releaseResources();
    setParameter ("Adjustment gain", normalisedGain (0.0f));
    return allPassed;
}

bool PluginChecks::checkStateRestore()
{
    allPassed = true;

    // "off" and 32 groups; VST2 tells a host nothing about steps.
    const float groupStep = 1.0f / 32.0f;

    struct Setting
    {
        const char* name;
        float first, second;
    };

    // Normalised values; the target moves in tenths of a dB, the group in
    // whole groups. An automation curve may leave an on/off parameter at 0.7:
    // on, but the restore must still bring back the 1 that was saved.
    const Setting settings[] = {
        { "Pause", 1.0f, 0.0f },
        { "Adjustment target", 30.0f / 60.0f, 48.0f / 60.0f },
        { "Enable adjustment gain", 1.0f, 0.7f },
        { "Adjustment gain", normalisedGain (4.5f), normalisedGain (-7.5f) },
        { "Sync group", 3.0f * groupStep, 5.0f * groupStep },
    };

    plugin.prepareToPlay (sampleRate, blockSize);
    const auto input = makeNoise (plugin.getTotalNumInputChannels(), blockSize);

    // VST3 hears parameters with the next block; the plug-in takes some
    // of them over on its timer.
    const auto settle = [&]
    {
        for (const auto start = juce::Time::getMillisecondCounter(); ! waitedFor (start, 300);)
        {
            process (input);
            pumpMessages (10);
        }
    };

    const auto readsAll = [&] (bool first, const juce::String& when)
    {
        juce::StringArray wrong;

        for (const auto& s : settings)
        {
            const float wanted = first ? s.first : s.second;
            const float value = parameterValue (s.name);

            if (! (std::abs (value - wanted) < 1.0e-4f))
                wrong.add (juce::String (s.name) + " " + juce::String (value, 4) + " instead of " + juce::String (wanted, 4));
        }

        return expect (wrong.isEmpty(), "every stored parameter reads its " + juce::String (first ? "first" : "second")
                                            + " value " + when
                                            + (wrong.isEmpty() ? juce::String() : " (" + wrong.joinIntoString (", ") + ")"));
    };

    const auto getState = [this]
    {
        juce::MemoryBlock state;

        if (format == "VST")
            state = chunkOf (plugin);
        else
            plugin.getStateInformation (state);

        return state;
    };

    for (const auto& s : settings)
        setParameter (s.name, s.first);

    settle();
    readsAll (true, "after the host set it");
    const auto saved = getState();

    for (const auto& s : settings)
        setParameter (s.name, s.second);

    settle();
    readsAll (false, "after the host set it");

    if (format == "VST")
        setState (plugin, saved);
    else
        plugin.setStateInformation (saved.getData(), (int) saved.getSize());

    readsAll (true, "right after the restore returns");

    juce::StringArray notBinary;

    for (const char* name : { "Reset", "Pause", "Adjust", "Enable adjustment gain" })
        if (const float value = parameterValue (name); value != 0.0f && value != 1.0f)
            notBinary.add (juce::String (name) + " " + juce::String (value, 6));

    expect (notBinary.isEmpty(), "the on/off parameters read exactly 0 or 1"
                                     + (notBinary.isEmpty() ? juce::String() : " (" + notBinary.joinIntoString (", ") + ")"));

    settle();
    readsAll (true, "300 ms of audio after the restore");

    // Leave the defaults and no group behind.
    setParameter ("Pause", 0.0f);
    setParameter ("Sync group", 0.0f);
    setParameter ("Enable adjustment gain", 1.0f);
    setParameter ("Adjustment gain", normalisedGain (0.0f));
    settle();
    plugin.releaseResources();
    return allPassed;
}

bool PluginChecks::checkHostGainAfterAdjust()
{
    allPassed = true;
    const int channels = plugin.getTotalNumInputChannels();
    juce::AudioBuffer<float> input (channels, blockSize), output (channels, blockSize);
    juce::MidiBuffer midi;
    Tone tone;
    auto* gain = findParameter ("Adjustment gain");

    if (! expect (gain != nullptr, "parameter \"Adjustment gain\" exists"))
        return false;

    const BlockRunner run = [&]
    {
        tone.fill (input, blockSize);
        output.makeCopyOf (input, true);
        plugin.processBlock (output, midi);
        return true;
    };

    const auto runFor = [&] (juce::uint32 milliseconds)
    {
        for (const auto start = juce::Time::getMillisecondCounter(); ! waitedFor (start, milliseconds);)
        {
            run();
            pumpMessages (5);
        }
    };

    plugin.prepareToPlay (sampleRate, blockSize);
    setParameter ("Enable adjustment gain", 1.0f);
    setParameter ("Adjustment gain", normalisedGain (0.0f));
    pulse ("Reset", run);

    for (int i = 0; i < (int) (3.0 * sampleRate / blockSize); ++i)
        run();

    // At once when "Adjust" has moved the gain, as a host that restores its
    // automation or a user who turns the knob at that moment.
    const auto adjusted = gainAfterAdjust (run, false);
    expect (adjusted.has_value() && std::abs (*adjusted) > 1.0f, "\"Adjust\" moves the gain");

    const float hostGain = -3.0f;
    setParameter ("Adjustment gain", normalisedGain (hostGain));
    runFor (300);
    setParameter ("Adjust", 0.0f);
    runFor (120);

    const double factor = std::pow (10.0, (double) hostGain / 20.0);
    double worst = 0.0;

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            worst = juce::jmax (worst, std::abs ((double) output.getSample (ch, i) - (double) input.getSample (ch, i) * factor));

    expect (std::abs (gain->getValue() - normalisedGain (hostGain)) < 1.0e-4f,
            "the gain the host set right after \"Adjust\" holds in the parameter ("
                + juce::String (gain->getValue() * 120.0f - 60.0f, 2) + " dB)");
    expect (worst <= 1.0e-5, "... and in the audio (largest deviation from the input times "
                                 + juce::String (hostGain, 1) + " dB: " + juce::String (worst, 6) + ")");

    plugin.releaseResources();
    setParameter ("Adjustment gain", normalisedGain (0.0f));
    return allPassed;
}
