/*
 * Builds the one table of setting entries and the code that reads, writes and makes safe each
 * member through it. Small helper functions clamp numbers or filter texts. Group constructors fill
 * in an entry's group and storage flags, so each row names only its key, its member and an
 * optional rule. The table is created once, on first use, and handed out by reference. `of` finds
 * an entry by its member pointer. `get` and `set` dispatch on the type held in the member variant:
 * they load or store atomics in one operation, and pass values from outside through the entry's
 * safe function.
 */
#include "SettingsTable.h"

#include "HistoryTimeRanges.h"

#include <algorithm>
#include <cmath>

namespace
{
    using P = InstanceSettings;
    using Entry = SettingsTable::Entry;
    using Group = SettingsTable::Group;

    // Storage for the view, misc, colours and sync groups: host states and presets, never the
    // settings file.
    constexpr unsigned inStateAndPresets = SettingsTable::hostState | SettingsTable::preset;
    // Default storage of the window and lock group: host state and settings file, never a preset.
    constexpr unsigned inStateAndFile = SettingsTable::hostState | SettingsTable::settingsFile;

    // Both editor dimensions are kept within 10 to 8192; for example, 0 becomes 10 and 10000
    // becomes 8192.
    int editorSize (int size)
    {
        return juce::jlimit (SettingsTable::minimumEditorSize, SettingsTable::maximumEditorSize, size);
    }

    // The bar and the adjustment section keep their width as a negative
    // number; a positive one is kept, within the largest editor.
    int sectionWidth (int width)
    {
        // Either sign is allowed within ±8192, so -42 stays -42 and -9000 becomes -8192.
        return juce::jlimit (-SettingsTable::maximumEditorSize, SettingsTable::maximumEditorSize, width);
    }

    int loudnessLevel (int level)
    {
        // Whole loudness levels within ±200, used by the bar ends and again by
        // makeLoudnessRangeSafe.
        return juce::jlimit (-SettingsTable::loudnessLimit, SettingsTable::loudnessLimit, level);
    }

    double loudness (double value)
    {
        // The double counterpart, for targets and tolerances; set has already dropped non-finite
        // values, so only finite ones arrive here.
        return juce::jlimit (-(double) SettingsTable::loudnessLimit, (double) SettingsTable::loudnessLimit, value);
    }

    int historyTimeRange (int seconds)
    {
        // Snaps a stored length to a span. 25 s is 5 away from both 20 s and 30 s, and the tie
        // keeps 20 s; 100000 s becomes 14400 s.
        return HistoryTimeRanges::nearest (seconds);
    }

    int timeCaptionMode (int mode)
    {
        // Only the three modes 1, 2 and 3 exist; anything outside snaps to the nearer end.
        return juce::jlimit (1, 3, mode);
    }

    int relativeScaleOffset (int offset)
    {
        // The offset only goes downward: 0 to -200.
        return juce::jlimit (-SettingsTable::loudnessLimit, 0, offset);
    }

    int oversamplingExponent (int exponent)
    {
        // Exponents 0 to 4; for example, 7 becomes 4.
        return juce::jlimit (0, 4, exponent);
    }

    // The range the Misc tab offers: far below it, "adjust to" would take
    // any quiet reading for a loudness.
    int adjustmentThreshold (int threshold)
    {
        // -70 to 0, so -90 becomes -70 and 5 becomes 0.
        return juce::jlimit (SettingsTable::minimumAdjustmentThreshold, 0, threshold);
    }

    double interfaceSize (double percent)
    {
        // The same bounds as SettingsFileSync::safeInterfaceSize; its NaN case is handled earlier
        // by set, which never passes a non-finite value on.
        return juce::jlimit (P::minimumInterfaceSize, P::maximumInterfaceSize, percent);
    }

    // Kept as the canonical text of the parsed colour, so whatever an
    // element holds, the member is a colour text of at most 8 digits.
    std::optional<juce::String> colour (const juce::String& text)
    {
        // Never returns nullopt, so a text that does not parse still becomes whatever colour
        // fromString yields, rather than keeping the previous value.
        return juce::Colour::fromString (text).toString();
    }

    // Only the form the window writes is taken.
    std::optional<juce::String> windowState (const juce::String& text)
    {
        if (SettingsTable::isWindowState (text))
            return text;

        // Refusing makes set keep the member's current text.
        return std::nullopt;
    }

    // A view group entry with host state and preset storage and an optional integer rule; double
    // members of the group go through loudnessValue instead, because their rule is safeNumber.
    Entry view (const char* key, Entry::Member member, int (*safe) (int) = nullptr)
    {
        return { key, Group::view, inStateAndPresets, member, safe };
    }

    Entry loudnessValue (const char* key, double P::* member, const char* formerKey = nullptr)
    {
        // Every loudness value is clamped to ±200 and may name the key it had in the first
        // generation.
        return { key, Group::view, inStateAndPresets, member, nullptr, loudness, nullptr, formerKey };
    }

    Entry misc (const char* key, Entry::Member member, int (*safe) (int) = nullptr)
    {
        // The same storage as view; only the group tag differs, which decides where the entry is
        // written and which tab lock covers it.
        return { key, Group::misc, inStateAndPresets, member, safe };
    }

    Entry colourEntry (const char* key, juce::String P::* member, const char* formerKey = nullptr)
    {
        // Each colour passes through the colour rule above and may name its former key.
        return { key, Group::colours, inStateAndPresets, member, nullptr, nullptr, colour, formerKey };
    }

    Entry sync (const char* key, Entry::Member member)
    {
        // Sync entries take no rule, since their members are only bools and atomic bools.
        return { key, Group::sync, inStateAndPresets, member };
    }

    Entry window (const char* key, Entry::Member member, unsigned storage = inStateAndFile)
    {
        // Storage defaults to host state plus settings file; showFloatingSettingsWindow passes
        // hostState alone, so it stays out of the file.
        return { key, Group::windowAndLocks, storage, member };
    }

    Entry application (const char* key, Entry::Member member)
    {
        // Settings file only: these entries never reach a host state or a preset.
        return { key, Group::application, SettingsTable::settingsFile, member };
    }

    std::vector<Entry> createEntries()
    {
        // These two entries need a rule that their group constructor does not take, so they are
        // built first, given it, and then placed in the list like the others.
        auto interfaceSizeEntry = application ("interfaceSizeInPercent", &P::interfaceSizeInPercent);
        interfaceSizeEntry.safeNumber = interfaceSize;

        auto windowStateEntry = window ("floatingSettingsWindowState", &P::floatingSettingsWindowState);
        windowStateEntry.safeText = windowState;

        // The order of this list is the order entries() returns and the order the state is
        // written, so a new entry belongs inside its group's block.
        return {
            view ("editorWidth", &P::editorWidth, editorSize),
            view ("editorHeight", &P::editorHeight, editorSize),
            view ("loudnessBarWidth", &P::loudnessBarWidth, sectionWidth),
            view ("adjustmentSectionWidth", &P::adjustmentSectionWidth, sectionWidth),
            view ("loudnessBarMinValue", &P::loudnessBarMinValue, loudnessLevel),
            view ("loudnessBarMaxValue", &P::loudnessBarMaxValue, loudnessLevel),
            view ("showIntegratedLoudnessHistory", &P::showIntegratedLoudnessHistory),
            view ("showLoudnessRangeHistory", &P::showLoudnessRangeHistory),
            view ("showShortTermLoudnessHistory", &P::showShortTermLoudnessHistory),
            view ("showMomentaryLoudnessHistory", &P::showMomentaryLoudnessHistory),
            view ("showIntegratedLoudnessBar", &P::showIntegratedLoudnessBar),
            view ("showLoudnessRangeBar", &P::showLoudnessRangeBar),
            view ("showShortTermLoudnessBar", &P::showShortTermLoudnessBar),
            view ("showMomentaryLoudnessBar", &P::showMomentaryLoudnessBar),
            view ("loudnessHistoryTimeRange", &P::loudnessHistoryTimeRange, historyTimeRange),
            view ("timeCaptionMode", &P::timeCaptionMode, timeCaptionMode),
            view ("showTruePeak", &P::showTruePeak),
            loudnessValue ("truePeakTolerance", &P::truePeakTolerance),
            view ("showMaximumShortTermLoudness", &P::showMaximumShortTermLoudness),
            view ("showMaximumMomentaryLoudness", &P::showMaximumMomentaryLoudness),
            loudnessValue ("integratedUpperTolerance", &P::integratedUpperTolerance, "upperTolerance"),
            loudnessValue ("integratedTarget", &P::integratedTarget, "adjustToValue"),
            loudnessValue ("integratedLowerTolerance", &P::integratedLowerTolerance, "lowerTolerance"),
            loudnessValue ("shortTermUpperTolerance", &P::shortTermUpperTolerance),
            loudnessValue ("shortTermTarget", &P::shortTermTarget, "shortTermAdjustToValue"),
            loudnessValue ("shortTermLowerTolerance", &P::shortTermLowerTolerance),
            view ("relativeScaleOffset", &P::relativeScaleOffset, relativeScaleOffset),

            misc ("measureTruePeak", &P::measureTruePeak),
            misc ("automaticOversampling", &P::automaticOversampling),
            misc ("oversamplingExponent", &P::oversamplingExponent, oversamplingExponent),
            misc ("integratedMeasurementMethod", &P::integratedMeasurementMethod),
            misc ("freezeLraOnSilence", &P::freezeLraOnSilence),
            misc ("adjustmentThreshold", &P::adjustmentThreshold, adjustmentThreshold),

            // The first generation had one "close" colour for both tolerances.
            colourEntry ("integratedLoudnessOverColour", &P::integratedLoudnessOverColour),
            colourEntry ("integratedLoudnessUpperToleranceColour", &P::integratedLoudnessUpperToleranceColour, "integratedLoudnessCloseColour"),
            colourEntry ("integratedLoudnessLowerToleranceColour", &P::integratedLoudnessLowerToleranceColour, "integratedLoudnessCloseColour"),
            colourEntry ("integratedLoudnessLowColour", &P::integratedLoudnessLowColour),
            colourEntry ("integratedLoudnessRelativeTextColour", &P::integratedLoudnessRelativeTextColour),
            colourEntry ("integratedLoudnessOverTextColour", &P::integratedLoudnessOverTextColour),
            colourEntry ("integratedLoudnessUpperToleranceTextColour", &P::integratedLoudnessUpperToleranceTextColour, "integratedLoudnessCloseTextColour"),
            colourEntry ("integratedLoudnessLowerToleranceTextColour", &P::integratedLoudnessLowerToleranceTextColour, "integratedLoudnessCloseTextColour"),
            colourEntry ("integratedLoudnessLowTextColour", &P::integratedLoudnessLowTextColour),
            colourEntry ("loudnessRangeColour", &P::loudnessRangeColour),
            colourEntry ("loudnessRangeTextColour", &P::loudnessRangeTextColour),
            colourEntry ("shortTermLoudnessOverColour", &P::shortTermLoudnessOverColour),
            colourEntry ("shortTermLoudnessUpperToleranceColour", &P::shortTermLoudnessUpperToleranceColour),
            colourEntry ("shortTermLoudnessLowerToleranceColour", &P::shortTermLoudnessLowerToleranceColour),
            colourEntry ("shortTermLoudnessLowColour", &P::shortTermLoudnessLowColour),
            colourEntry ("shortTermLoudnessOverTextColour", &P::shortTermLoudnessOverTextColour),
            colourEntry ("shortTermLoudnessUpperToleranceTextColour", &P::shortTermLoudnessUpperToleranceTextColour),
            colourEntry ("shortTermLoudnessLowerToleranceTextColour", &P::shortTermLoudnessLowerToleranceTextColour),
            colourEntry ("shortTermLoudnessLowTextColour", &P::shortTermLoudnessLowTextColour),
            colourEntry ("momentaryLoudnessColour", &P::momentaryLoudnessColour),
            colourEntry ("momentaryLoudnessSumColour", &P::momentaryLoudnessSumColour),
            colourEntry ("momentaryLoudnessTextColour", &P::momentaryLoudnessTextColour),
            colourEntry ("truePeakColour", &P::truePeakColour),
            colourEntry ("truePeakOverColour", &P::truePeakOverColour),
            colourEntry ("mousePositionInfoColour", &P::mousePositionInfoColour),
            colourEntry ("linesColour", &P::linesColour),
            colourEntry ("captionsColour", &P::captionsColour),
            colourEntry ("pauseColour", &P::pauseColour),
            colourEntry ("helpOnColour", &P::helpOnColour),
            colourEntry ("helpOffColour", &P::helpOffColour),
            colourEntry ("backgroundColour", &P::backgroundColour),

            sync ("showSyncInMainWindow", &P::showSyncInMainWindow),
            sync ("resetWhenPlaybackStarts", &P::resetWhenPlaybackStarts),
            sync ("resetOnlyAtStart", &P::resetOnlyAtStart),
            sync ("turnPauseOffWhenPlaybackStarts", &P::turnPauseOffWhenPlaybackStarts),
            sync ("pauseWhenPlaybackStops", &P::pauseWhenPlaybackStops),
            sync ("adjustWhenPlaybackStops", &P::adjustWhenPlaybackStops),

            window ("lockViewTab", &P::lockViewTab),
            window ("lockColoursTab", &P::lockColoursTab),
            window ("lockSyncTab", &P::lockSyncTab),
            window ("lockMiscTab", &P::lockMiscTab),
            window ("showFloatingSettingsWindow", &P::showFloatingSettingsWindow, SettingsTable::hostState),
            windowStateEntry,
            window ("showMousePositionInfo", &P::showMousePositionInfo),

            interfaceSizeEntry,
            application ("automaticallyCheckForUpdates", &P::automaticallyCheckForUpdates),
            application ("checkForBetaVersions", &P::checkForBetaVersions),
            application ("showTooltip", &P::showTooltip),
        };
    }

    template <typename Value>
    Value fromVar (const juce::var& value)
    {
        // Strings come through toString, and every other type through juce::var's conversion
        // operators.
        if constexpr (std::is_same_v<Value, juce::String>)
            return value.toString();
        else
            return static_cast<Value> (value);
    }
}

//==============================================================================
const std::vector<SettingsTable::Entry>& SettingsTable::entries()
{
    // Built on the first call; the language initialises a function-local static once, even with
    // concurrent callers, and the reference stays valid until the program ends.
    static const std::vector<Entry> table = createEntries();
    return table;
}

const SettingsTable::Entry& SettingsTable::of (const Entry::Member& member)
{
    // A linear search comparing variants, which are equal only when both hold the same
    // pointer-to-member type and the same member.
    for (const auto& entry : entries())
        if (entry.member == member)
            return entry;

    // A member without an entry asserts in debug builds; release builds go on with the first
    // entry, editorWidth.
    jassertfalse;
    return entries().front();
}

bool SettingsTable::Entry::isReadByAudioThread() const
{
    // True for the two atomic alternatives of the variant and for no other.
    return std::holds_alternative<std::atomic<int> Settings::*> (member)
           || std::holds_alternative<std::atomic<bool> Settings::*> (member);
}

juce::var SettingsTable::Entry::get (const Settings& settings) const
{
    // std::visit calls the lambda with whichever pointer the variant holds, so each branch below
    // is chosen at compile time for that member's type.
    return std::visit (
        [&settings] (auto pointer) -> juce::var
        {
            const auto& value = settings.*pointer;

            // A var cannot hold an atomic, so atomics are loaded once into one; plain members go
            // in as their own type.
            if constexpr (std::is_same_v<std::decay_t<decltype (value)>, std::atomic<int>>
                          || std::is_same_v<std::decay_t<decltype (value)>, std::atomic<bool>>)
                return juce::var (value.load());
            else
                return juce::var (value);
        },
        member);
}

void SettingsTable::Entry::set (Settings& settings, const juce::var& value) const
{
    std::visit (
        [this, &settings, &value] (auto pointer)
        {
            auto& target = settings.*pointer;
            using Target = std::decay_t<decltype (target)>;

            // Each branch applies only the rule of its own type; a safeNumber set on an int entry,
            // for example, would never be called.
            if constexpr (std::is_same_v<Target, std::atomic<int>>)
            {
                // Converted and made safe before the single store, so the audio thread never sees
                // an unclamped value; adjustmentThreshold given -90 stores -70.
                const int v = fromVar<int> (value);
                target.store (safeInteger != nullptr ? safeInteger (v) : v);
            }
            else if constexpr (std::is_same_v<Target, std::atomic<bool>>)
            {
                target.store (fromVar<bool> (value));
            }
            else if constexpr (std::is_same_v<Target, int>)
            {
                const int v = fromVar<int> (value);
                target = safeInteger != nullptr ? safeInteger (v) : v;
            }
            else if constexpr (std::is_same_v<Target, double>)
            {
                // A NaN or infinite number leaves the member unchanged instead of being clamped.
                if (const double v = fromVar<double> (value); std::isfinite (v))
                    target = safeNumber != nullptr ? safeNumber (v) : v;
            }
            else if constexpr (std::is_same_v<Target, juce::String>)
            {
                // Without a rule any text is taken; with one, a refusal keeps the current text.
                if (safeText == nullptr)
                    target = value.toString();
                else if (const auto text = safeText (value.toString()))
                    target = *text;
            }
            else
            {
                // The only type left is bool, converted by var.
                target = fromVar<Target> (value);
            }
        },
        member);
}

void SettingsTable::makeLoudnessRangeSafe (int& minValue, int& maxValue)
{
    // The ends are clamped first, then ordered, then pulled at least 1 apart.
    minValue = loudnessLevel (minValue);
    maxValue = loudnessLevel (maxValue);

    // For example, min -14 and max -41 become -41 and -14.
    if (minValue > maxValue)
        std::swap (minValue, maxValue);

    // Equal ends raise the upper one by 1 unless it is already at 200; otherwise the lower one
    // drops. So -5 and -5 give -5 and -4, while 200 and 200 give 199 and 200.
    if (minValue == maxValue)
    {
        if (maxValue < loudnessLimit)
            ++maxValue;
        else
            --minValue;
    }
}

bool SettingsTable::isWindowState (const juce::String& text)
{
    // juce::ResizableWindow::getWindowStateAsString: whole numbers (a window
    // left of or above the main screen has negative ones), spaces, "fs " in
    // front for a full-screen window, and on Linux " frame" and the four
    // borders behind once the window manager has framed the window.
    if (text.length() > maximumWindowStateLength)
        return false;

    // The full-screen prefix is dropped, so only the numbers and spaces remain to check.
    auto numbers = text.startsWith ("fs ") ? text.substring (3) : text;

    // " frame " is 7 characters and is replaced by one space, so "x y w h frame a b c d" becomes
    // "x y w h a b c d".
    if (const int frame = numbers.indexOf (" frame "); frame >= 0)
        numbers = numbers.substring (0, frame) + " " + numbers.substring (frame + 7);

    // Only the characters are checked, not how many numbers there are; an empty text passes.
    return numbers.containsOnly ("0123456789- ");
}
