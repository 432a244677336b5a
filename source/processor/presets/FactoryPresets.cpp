/*
 * Builds the read-only factory presets as XML elements from a base preset the caller passes in.
 * Each recipe gives a preset's name, the preset it copies (the base when none), and attribute
 * pairs written over that copy, so a preset inherits everything it does not set itself. Recipes
 * run in list order and copy only presets already built, so a copyOf must name the base or a
 * recipe earlier in the list. Small helpers return lists of pairs, and a + operator joins them.
 */
#include "FactoryPresets.h"

#include <utility>

namespace
{
    using Attributes = std::vector<std::pair<juce::String, juce::String>>;

    // a is taken by value, so a temporary on the left is extended in place and returned. Order is
    // kept and repeats are not merged: build writes the pairs in turn, so for a name given twice,
    // the right-hand value ends up in the preset.
    Attributes operator+ (Attributes a, const Attributes& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    // One decimal place: tenth (-16.0) gives "-16.0", the same form as hand-written values such as
    // "1.0".
    juce::String tenth (double value) { return juce::String (value, 1); }

    // Whole numbers for the loudness bar's scale: range (-28, -1) writes -28 as the minimum and -1
    // as the maximum.
    Attributes range (int minValue, int maxValue)
    {
        return { { "loudnessBarMinValue", juce::String (minValue) }, { "loudnessBarMaxValue", juce::String (maxValue) } };
    }

    // Argument order is upper tolerance, target, lower tolerance, as in integrated (1.0, -16.0,
    // -1.0), which writes "1.0", "-16.0" and "-1.0".
    Attributes integrated (double upper, double target, double lower)
    {
        return { { "integratedUpperTolerance", tenth (upper) },
                 { "integratedTarget", tenth (target) },
                 { "integratedLowerTolerance", tenth (lower) } };
    }

    // The same three values for the short-term measure, in the same order.
    Attributes shortTerm (double upper, double target, double lower)
    {
        return { { "shortTermUpperTolerance", tenth (upper) },
                 { "shortTermTarget", tenth (target) },
                 { "shortTermLowerTolerance", tenth (lower) } };
    }

    // Only the two targets; a copy keeps the tolerances of the preset it came from.
    Attributes targets (double integratedTarget, double shortTermTarget)
    {
        return { { "integratedTarget", tenth (integratedTarget) }, { "shortTermTarget", tenth (shortTermTarget) } };
    }

    // Goes through juce::String's plain double conversion rather than tenth, unlike the loudness
    // values.
    Attributes truePeak (double tolerance) { return { { "truePeakTolerance", juce::String (tolerance) } }; }
    // A whole number; offset (0) over a copy replaces the copied preset's offset with 0.
    Attributes offset (int lu) { return { { "relativeScaleOffset", juce::String (lu) } }; }

    // Switches are stored as "1" and "0", and all four are written, so a preset using this helper
    // overrides every history switch it inherited.
    Attributes histories (bool integrated, bool range, bool shortTerm, bool momentary)
    {
        return { { "showIntegratedLoudnessHistory", integrated ? "1" : "0" },
                 { "showLoudnessRangeHistory", range ? "1" : "0" },
                 { "showShortTermLoudnessHistory", shortTerm ? "1" : "0" },
                 { "showMomentaryLoudnessHistory", momentary ? "1" : "0" } };
    }

    // Likewise writes all four bar switches.
    Attributes bars (bool integrated, bool range, bool shortTerm, bool momentary)
    {
        return { { "showIntegratedLoudnessBar", integrated ? "1" : "0" },
                 { "showLoudnessRangeBar", range ? "1" : "0" },
                 { "showShortTermLoudnessBar", shortTerm ? "1" : "0" },
                 { "showMomentaryLoudnessBar", momentary ? "1" : "0" } };
    }

    // The four bar colours (over, upper tolerance, lower tolerance, low) of
    // "integrated" or "shortTerm"; with text true their four text colours.
    Attributes loudnessColours (const char* measure, bool text, const char* over, const char* upper,
                                const char* lower, const char* low)
    {
        // Example: measure "shortTerm" with text true gives names such as
        // "shortTermLoudnessOverTextColour" and "shortTermLoudnessLowTextColour".
        const juce::String prefix = juce::String (measure) + "Loudness";
        const juce::String suffix = text ? "TextColour" : "Colour";
        return { { prefix + "Over" + suffix, over },
                 { prefix + "UpperTolerance" + suffix, upper },
                 { prefix + "LowerTolerance" + suffix, lower },
                 { prefix + "Low" + suffix, low } };
    }

    // One preset to build, described by name and by the preset it is copied from.
    struct Recipe
    {
        const char* name;
        const char* copyOf; // nullptr: the base
        Attributes attributes;
    };

    // Rebuilt on every call; build calls it once. The list order is the order presets are built
    // in, and build relies on it.
    std::vector<Recipe> recipes()
    {
        // Shared by the streaming presets: the first streaming preset is built from it alone, and
        // the other streaming presets copy that preset and override only what differs.
        const Attributes streaming = Attributes {
            { "editorWidth", "862" }, { "editorHeight", "415" }, { "timeCaptionMode", "1" },
            { "showMomentaryLoudnessHistory", "0" },
            { "integratedLoudnessOverColour", "ffff0000" }, { "integratedLoudnessOverTextColour", "ffff0000" },
            { "integratedLoudnessUpperToleranceColour", "ffff6200" },
            { "integratedLoudnessUpperToleranceTextColour", "ffd3d3d3" },
            { "integratedLoudnessLowerToleranceColour", "ff00ed00" },
            { "integratedLoudnessLowerToleranceTextColour", "ffd3d3d3" },
            { "integratedLoudnessLowColour", "ff28851a" }, { "integratedLoudnessLowTextColour", "ffd3d3d3" },
            { "shortTermLoudnessOverColour", "ffff0053" }, { "shortTermLoudnessUpperToleranceColour", "ffff6200" },
            { "shortTermLoudnessLowerToleranceColour", "ffff8800" }, { "shortTermLoudnessLowColour", "ffffc800" },
            { "shortTermLoudnessOverTextColour", "ffff0053" }, { "backgroundColour", "ff080028" },
            { "mousePositionInfoColour", "ffffc800" }, { "linesColour", "ff21284a" },
            { "captionsColour", "ff757fad" }, { "pauseColour", "ffd3d3d3" }, { "helpOnColour", "ffd3d3d3" },
            { "helpOffColour", "ff757fad" } }
            + range (-28, -1) + integrated (1.0, -16.0, -1.0) + shortTerm (1.0, -16.0, -1.0);

        // Common to the Target presets, each of which adds its own offset and targets on top.
        const Attributes targetScale = range (-36, 0) + truePeak (0.0)
            + Attributes { { "showMaximumShortTermLoudness", "1" }, { "showMaximumMomentaryLoudness", "1" } };

        // The faders-up layout writes histories, bars, the sync rules and all four integrated and
        // short-term colour groups itself, so these do not depend on what the base holds.
        const Attributes fadersUp = Attributes {
            { "editorWidth", "208" }, { "editorHeight", "580" }, { "loudnessBarWidth", "-45" },
            { "adjustmentSectionWidth", "-90" }, { "showTruePeak", "0" },
            { "showMaximumShortTermLoudness", "0" }, { "showMaximumMomentaryLoudness", "0" },
            { "measureTruePeak", "0" }, { "freezeLraOnSilence", "0" },
            { "integratedLoudnessRelativeTextColour", "ff000000" }, { "linesColour", "ff373737" },
            { "captionsColour", "ff000000" }, { "helpOnColour", "ffd3d3d3" }, { "helpOffColour", "555555" },
            { "backgroundColour", "ff0c081d" }, { "syncGroup", "1" }, { "showSyncInMainWindow", "1" },
            { "resetWhenPlaybackStarts", "0" }, { "resetOnlyAtStart", "0" },
            { "turnPauseOffWhenPlaybackStarts", "0" }, { "pauseWhenPlaybackStops", "0" },
            { "adjustWhenPlaybackStops", "1" } }
            + range (-45, -18) + histories (false, false, false, false) + bars (true, false, true, false)
            + truePeak (0.0)
            + loudnessColours ("integrated", false, "ffff0000", "ffffc800", "ff00ed00", "ff28851a")
            + loudnessColours ("integrated", true, "ffff0000", "ffd3d3d3", "ffd3d3d3", "ffd3d3d3")
            + loudnessColours ("shortTerm", false, "ffff0000", "ffffc800", "ff00ed00", "ff28851a")
            + loudnessColours ("shortTerm", true, "ffff0000", "ffd3d3d3", "ffd3d3d3", "ffd3d3d3")
            + integrated (1.0, -30.0, -1.0) + shortTerm (6.0, -30.0, -6.0);

        // Worked copies: "EBU R 128 +18 scale, LUFS" copies the LU preset and only sets offset 0,
        // so it keeps range -59 to -5. "Spotify (approx.)" copies "Apple Music (approx.)" and
        // changes nothing but the name. "AES AGOTTVS TD1006 Japan" sets only integratedTarget
        // -24.0 on the integrated side, so its integrated tolerances stay the streaming preset's
        // 1.0 and -1.0.
        return {
            // Broadcast
            { "EBU R 128 +9 scale, LUFS, live", nullptr,
              { { "integratedUpperTolerance", "1.0" }, { "integratedLowerTolerance", "-1.0" } } },
            { "EBU R 128 +9 scale, LU", nullptr, offset (-23) + Attributes { { "integratedLoudnessRelativeTextColour", "0" } } },
            { "EBU R 128 +18 scale, LU", nullptr,
              range (-59, -5) + offset (-23) + Attributes { { "integratedLoudnessRelativeTextColour", "0" } } },
            { "EBU R 128 +18 scale, LUFS", "EBU R 128 +18 scale, LU", offset (0) },
            { "AGCOM 219/09/CSP (Italy)", nullptr,
              range (-39, -12) + integrated (0.5, -24.0, -0.5) + shortTerm (6.0, -24.0, -6.0) + truePeak (-2.0) },
            { "ARIB TR-B32 (Japan)", nullptr,
              range (-39, -12) + integrated (2.0, -24.0, -2.0) + shortTerm (6.0, -24.0, -6.0) },
            { "ATSC A/85, PRSS, CALM Act (US)", nullptr,
              range (-39, -12) + integrated (2.0, -24.0, -2.0) + shortTerm (6.0, -24.0, -6.0) + truePeak (-2.0) },
            { "ATSC A/85 old (2009) (US)", "ATSC A/85, PRSS, CALM Act (US)", { { "integratedMeasurementMethod", "1" } } },
            { "OP-59 (Australia)", nullptr,
              range (-39, -12) + integrated (1.0, -24.0, -1.0) + shortTerm (6.0, -24.0, -6.0) + truePeak (-2.0) },

            // Streaming
            { "AES AGOTTVS TD1006 streaming", nullptr, streaming },
            { "AES AGOTTVS TD1006 EU", "AES AGOTTVS TD1006 streaming",
              range (-59, -5) + integrated (0.5, -23.0, -0.5) + shortTerm (5.0, -23.0, -5.0) },
            { "AES AGOTTVS TD1006 US", "AES AGOTTVS TD1006 streaming",
              range (-60, -6) + integrated (2.0, -24.0, -2.0) + shortTerm (5.0, -24.0, -5.0) + truePeak (-2.0)
                  + Attributes { { "showMaximumShortTermLoudness", "0" } } },
            { "AES AGOTTVS TD1006 Japan", "AES AGOTTVS TD1006 streaming",
              range (-60, -6) + Attributes { { "integratedTarget", "-24.0" } } + shortTerm (5.0, -24.0, -5.0)
                  + Attributes { { "showMaximumShortTermLoudness", "0" } } },
            { "AES AGOTTVS TD1006 Australia", "AES AGOTTVS TD1006 streaming",
              range (-60, -6) + Attributes { { "integratedTarget", "-24.0" } } + shortTerm (5.0, -24.0, -5.0)
                  + truePeak (-2.0) + Attributes { { "showMaximumShortTermLoudness", "0" } } },
            { "Apple Music (approx.)", "AES AGOTTVS TD1006 streaming", range (-34, 2) + targets (-14.0, -14.0) },
            { "Spotify (approx.)", "Apple Music (approx.)", {} },
            { "Netflix", "AES AGOTTVS TD1006 streaming",
              range (-57, -3) + integrated (2.0, -27.0, -2.0) + shortTerm (2.0, -27.0, -2.0) + truePeak (-2.0)
                  + Attributes { { "integratedMeasurementMethod", "1" } } },
            { "YouTube (approx.)", "AES AGOTTVS TD1006 streaming", targets (-13.0, -13.0) },

            // Target
            { "Target I-12, LU", nullptr,
              targetScale + offset (-12) + integrated (3.0, -12.0, -3.0)
                  + loudnessColours ("integrated", false, "ffff0000", "ffede700", "ff00ed00", "ff28851a")
                  + loudnessColours ("integrated", true, "ffff0000", "ffede700", "ff00ed00", "ff28851a")
                  + Attributes { { "integratedLoudnessRelativeTextColour", "ede700" },
                                 { "shortTermLoudnessOverColour", "ff004977" },
                                 { "shortTermLoudnessUpperToleranceColour", "ff004977" },
                                 { "shortTermLoudnessLowerToleranceColour", "ff004977" } } },
            { "Target S-12, LU", nullptr,
              targetScale + offset (-12) + Attributes { { "integratedTarget", "-12.0" } }
                  + shortTerm (3.0, -12.0, -3.0)
                  + Attributes { { "showIntegratedLoudnessHistory", "0" }, { "showIntegratedLoudnessBar", "0" } }
                  + loudnessColours ("shortTerm", false, "ffff0000", "ffede700", "ff00ed00", "ff28851a")
                  + loudnessColours ("shortTerm", true, "ffff0000", "ffede700", "ff00ed00", "ff28851a") },
            { "Target I-14, LU", "Target I-12, LU", offset (-14) + Attributes { { "integratedTarget", "-14.0" } } },
            { "Target I-16, LU", "Target I-12, LU", offset (-16) + Attributes { { "integratedTarget", "-16.0" } } },
            { "Target I-20, LU", "Target I-12, LU", offset (-20) + Attributes { { "integratedTarget", "-20.0" } } },
            { "Target S-14, LU", "Target S-12, LU", offset (-14) + targets (-14.0, -14.0) },
            { "Target S-16, LU", "Target S-12, LU", offset (-16) + targets (-16.0, -16.0) },
            { "Target S-20, LU", "Target S-12, LU", offset (-20) + targets (-20.0, -20.0) },

            // Layout and colour
            { "Faders-up mix, I & S", nullptr, fadersUp },
            { "Faders-up mix, fader only", "Faders-up mix, I & S",
              { { "editorWidth", "87" }, { "editorHeight", "585" }, { "adjustmentSectionWidth", "-87" },
                { "showIntegratedLoudnessBar", "0" } } },
            { "Big numbers", nullptr,
              Attributes { { "editorWidth", "667" }, { "editorHeight", "323" }, { "loudnessBarWidth", "-154" },
                           { "adjustmentSectionWidth", "-19" }, { "showTruePeak", "0" },
                           { "showMaximumShortTermLoudness", "0" }, { "showMaximumMomentaryLoudness", "0" },
                           { "measureTruePeak", "0" }, { "freezeLraOnSilence", "0" } }
                  + range (-36, 0) + histories (false, false, false, false) + bars (true, true, true, true)
                  + truePeak (0.0) + targets (0.0, 0.0) },
            { "Light blue", nullptr,
              range (-27, 0) + histories (true, true, true, true) + truePeak (0.0) + targets (-16.0, -16.0)
                  + loudnessColours ("integrated", false, "ffff0000", "ff008000", "ff008000", "ffffc800")
                  + loudnessColours ("integrated", true, "ffff0000", "ff000000", "ff000000", "ff000000")
                  + loudnessColours ("shortTerm", false, "ff287f96", "ff287f96", "ff287f96", "ff287f96")
                  + loudnessColours ("shortTerm", true, "ff000000", "ff000000", "ff000000", "ff000000")
                  + Attributes { { "integratedLoudnessRelativeTextColour", "ff000000" },
                                 { "loudnessRangeColour", "8511c50d" }, { "loudnessRangeTextColour", "ff000000" },
                                 { "momentaryLoudnessColour", "ff322cf1" },
                                 { "momentaryLoudnessSumColour", "2d0c00ff" },
                                 { "momentaryLoudnessTextColour", "ff000000" }, { "truePeakColour", "ff000000" },
                                 { "truePeakOverColour", "ffff0000" }, { "linesColour", "ff787878" },
                                 { "captionsColour", "ff000000" }, { "pauseColour", "ffb68f00" },
                                 { "helpOnColour", "ff000000" }, { "helpOffColour", "ff72819c" },
                                 { "backgroundColour", "ffc9d5e5" } } },
            { "Monochrome", nullptr,
              range (-27, 0) + truePeak (0.0) + targets (-16.0, -16.0)
                  + loudnessColours ("integrated", false, "ffffffff", "ffffffff", "ffffffff", "ffffffff")
                  + loudnessColours ("integrated", true, "ffffffff", "ffffffff", "ffffffff", "ffffffff")
                  + loudnessColours ("shortTerm", false, "ff929292", "ff929292", "ff929292", "ff929292")
                  + loudnessColours ("shortTerm", true, "ff929292", "ff929292", "ff929292", "ff929292")
                  + Attributes { { "integratedLoudnessRelativeTextColour", "ff000000" },
                                 { "loudnessRangeColour", "4cffffff" }, { "loudnessRangeTextColour", "80ffffff" },
                                 { "momentaryLoudnessColour", "ff929292" },
                                 { "momentaryLoudnessTextColour", "ff929292" },
                                 { "momentaryLoudnessSumColour", "ff606060" }, { "truePeakColour", "ffd3d3d3" },
                                 { "truePeakOverColour", "ffff0000" }, { "linesColour", "ff363636" },
                                 { "captionsColour", "ff696969" }, { "pauseColour", "ffd3d3d3" },
                                 { "backgroundColour", "ff000000" } } },
            { "Notebook", nullptr,
              Attributes { { "editorWidth", "800" }, { "editorHeight", "390" }, { "loudnessBarWidth", "-40" },
                           { "adjustmentSectionWidth", "-81" }, { "loudnessHistoryTimeRange", "60" },
                           { "timeCaptionMode", "1" } }
                  + range (-36, 0) + histories (true, true, true, false) + bars (true, true, true, true)
                  + truePeak (0.0) + integrated (1.0, -16.0, -1.0) + shortTerm (1.0, -16.0, -1.0)
                  + loudnessColours ("integrated", false, "ffff0000", "ff008000", "ff008000", "ff00079d")
                  + loudnessColours ("integrated", true, "ffff0000", "ff1f2449", "ff1f2449", "ff1f2449")
                  + loudnessColours ("shortTerm", false, "ff2c91a9", "ff2c91a9", "ff2c91a9", "ff2c91a9")
                  + loudnessColours ("shortTerm", true, "ff1f2449", "ff1f2449", "ff1f2449", "ff1f2449")
                  + Attributes { { "integratedLoudnessRelativeTextColour", "ffffffff" },
                                 { "loudnessRangeColour", "2d000425" }, { "loudnessRangeTextColour", "ff1f2449" },
                                 { "momentaryLoudnessColour", "ff05647a" },
                                 { "momentaryLoudnessSumColour", "2d000425" },
                                 { "momentaryLoudnessTextColour", "ff1f2449" }, { "truePeakColour", "ff1f2449" },
                                 { "truePeakOverColour", "ffff0000" }, { "linesColour", "ffb6b6b7" },
                                 { "captionsColour", "ff000000" }, { "pauseColour", "ff1f2449" },
                                 { "helpOnColour", "ff1f2449" }, { "helpOffColour", "ffb6b6b7" },
                                 { "backgroundColour", "ffd5ccbd" } } },
        };
    }
}

// Takes ownership of base and puts it first, so every recipe without copyOf copies it. A recipe
// that names baseName also copies it, since findPreset compares names.
std::vector<std::unique_ptr<juce::XmlElement>> FactoryPresets::build (std::unique_ptr<juce::XmlElement> base)
{
    // Set before any copy is made, so every preset inherits readOnly and a true-peak tolerance of
    // "-1.0". For example, "Apple Music (approx.)" keeps "-1.0", because neither it nor the
    // streaming preset it copies sets truePeakTolerance.
    base->setAttribute ("presetName", baseName);
    base->setAttribute ("readOnly", 1);
    base->setAttribute ("truePeakTolerance", "-1.0");

    std::vector<std::unique_ptr<juce::XmlElement>> presets;
    presets.push_back (std::move (base));

    // Searches the presets built so far, by name and in order; with duplicate names the first
    // match wins, and a name not yet built gives nullptr.
    const auto findPreset = [&presets] (const char* name) -> const juce::XmlElement*
    {
        for (const auto& preset : presets)
            if (preset->getStringAttribute ("presetName") == name)
                return preset.get();

        return nullptr;
    };

    for (const auto& recipe : recipes())
    {
        const auto* source = recipe.copyOf != nullptr ? findPreset (recipe.copyOf) : presets.front().get();
        // The assertion checks that the named preset was built earlier in the list.
        jassert (source != nullptr);

        // The copy carries the source's presetName, which is replaced at once; later changes to
        // the copy leave the source as it was.
        auto preset = std::make_unique<juce::XmlElement> (*source);
        preset->setAttribute ("presetName", recipe.name);

        // Applied in list order, so for a name repeated within one recipe, the last pair wins.
        for (const auto& [name, value] : recipe.attributes)
            preset->setAttribute (name, value);

        // Added before the next recipe runs, so later recipes can copy it. The vector may
        // reallocate, but findPreset hands out the element's own address, which the unique_ptr
        // keeps in place.
        presets.push_back (std::move (preset));
    }

    // The base comes first, then the presets in recipe order.
    return presets;
}
