/*
 * Keeps one processor and one JUCE initialiser for a whole fuzzing run and checks the invariants a
 * loaded state must keep. initialise must run before processor() is used: it points HOME at a
 * fresh temporary folder, starts JUCE, then creates the processor. shutdown deletes the processor
 * before the initialiser it depends on. checkInvariants aborts on the first broken rule, so the
 * fuzzer records the input as a crash and prints which rule failed.
 */
#pragma once

// Shared by the fuzz targets: one processor for the whole run, with HOME in
// a temporary folder, and the invariants every state must keep whatever it
// was read from.

#include "processor/DorvikAudioProcessor.h"
#include "processor/state/HistoryTimeRanges.h"
#include "processor/state/StateXml.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace FuzzSupport
{
    // A static local inside an inline function is one object across every file that includes this
    // header; returning a reference to the pointer lets initialise and shutdown assign it.
    inline juce::ScopedJuceInitialiser_GUI*& juceInitialiser()
    {
        static juce::ScopedJuceInitialiser_GUI* initialiser = nullptr;
        return initialiser;
    }

    inline DorvikAudioProcessor*& processorPointer()
    {
        static DorvikAudioProcessor* instance = nullptr;
        return instance;
    }

    // Dereferences without a check, so it is only valid between initialise and shutdown.
    inline DorvikAudioProcessor& processor()
    {
        return *processorPointer();
    }

    inline void shutdown()
    {
        // The processor goes first because it was created after the initialiser and needs JUCE
        // while being destroyed; resetting to nullptr makes a second call delete nothing.
        delete processorPointer();
        processorPointer() = nullptr;
        delete juceInitialiser();
        juceInitialiser() = nullptr;
    }

    // libFuzzer ends the run with exit(): the processor and JUCE are torn
    // down by a handler registered after JUCE's own statics exist, so that
    // it runs before their destructors.
    inline void initialise()
    {
        // mkdtemp replaces the X's in place, so the template must be writable; if it fails HOME
        // stays as it was.
        static char home[] = "/tmp/dorvik-fuzz-home-XXXXXX";

        if (::mkdtemp (home) != nullptr)
            ::setenv ("HOME", home, 1);

        juceInitialiser() = new juce::ScopedJuceInitialiser_GUI();
        processorPointer() = new DorvikAudioProcessor();
        std::atexit (shutdown);
    }

    // Aborts instead of returning so the fuzzer counts the input as a failure.
    inline void require (bool condition, const char* what)
    {
        if (condition)
            return;

        std::fprintf (stderr, "invariant broken: %s\n", what);
        std::abort();
    }

    inline void checkInvariants (const DorvikAudioProcessor& p)
    {
        const int size[] = { p.editorWidth, p.editorHeight };

        for (const int s : size)
            require (s >= SettingsTable::minimumEditorSize && s <= SettingsTable::maximumEditorSize, "editor size in range");

        require (p.loudnessBarMinValue < p.loudnessBarMaxValue, "loudness range not empty");
        require (p.loudnessBarMinValue >= -SettingsTable::loudnessLimit && p.loudnessBarMaxValue <= SettingsTable::loudnessLimit,
                 "loudness range within the limits");
        // nearest snaps a span to the closest known one; equality means the stored value already
        // is one.
        require (HistoryTimeRanges::nearest (p.loudnessHistoryTimeRange) == p.loudnessHistoryTimeRange,
                 "history time range is a known span");
        require (p.timeCaptionMode >= 1 && p.timeCaptionMode <= 3, "time caption mode known");
        require (p.oversamplingExponent >= 0 && p.oversamplingExponent <= 4, "oversampling exponent in range");
        require (p.relativeScaleOffset <= 0, "relative scale offset not above 0");

        const double loudness[] = { p.truePeakTolerance, p.integratedUpperTolerance, p.integratedTarget,
                                    p.integratedLowerTolerance, p.shortTermUpperTolerance, p.shortTermTarget,
                                    p.shortTermLowerTolerance };

        for (const double value : loudness)
            require (std::isfinite (value) && std::abs (value) <= SettingsTable::loudnessLimit, "loudness values finite");

        require (std::isfinite (p.adjustmentGainParameter->get()), "adjustment gain finite");
        // Compared exactly after conversion to float, so the parameter must hold the state's
        // target itself, not an approximation.
        require (p.adjustmentTargetParameter->get() == (float) p.integratedTarget,
                 "target parameter agrees with the state");
        require (p.adjustmentThreshold >= SettingsTable::minimumAdjustmentThreshold && p.adjustmentThreshold <= 0,
                 "adjust-to threshold in the Misc tab's range");
        require (SettingsTable::isWindowState (p.floatingSettingsWindowState), "window state in the form the window writes");

        // Each key carries a pointer to a string member, read on the processor through .*.
        for (const auto& key : StateXml::getColourKeys())
            require ((p.*key.member).length() <= 8, "colour text of at most 8 digits");
    }
}
