#pragma once

#include "InstanceSettings.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>
#include <variant>
#include <vector>

// Every setting an instance keeps in a member of InstanceSettings, declared
// once: its key, its member, where it is stored, how a value from outside
// is made safe and whether the audio thread reads it. The state's reader
// and writer, the settings file and the editor's mirrors all walk this
// table, so a key exists in one place.
//
// Code names a setting by its member, which the compiler checks
// (`&InstanceSettings::showTruePeak`), never by its key text.
//
// Adding a setting:
//  1. declare the member in InstanceSettings, named like the key, with
//     its default (a std::atomic if the audio thread reads it);
//  2. add one entry to the table in SettingsTable.cpp, in its group, where
//     it should appear in the state;
// and it is written into host states and presets (or the settings file),
// read back made safe, and mirrored into a juce::Value for the views.
class SettingsTable
{
public:
    using Settings = InstanceSettings;

    // Where a setting is kept besides the instance. A preset never carries
    // the window and the locks; the settings file is shared by every
    // instance of the user.
    enum Storage : unsigned
    {
        hostState = 1u << 0,
        preset = 1u << 1,
        settingsFile = 1u << 2,
    };

    // The groups of the state, in the order they are written. A tab lock
    // keeps a preset from changing its group.
    enum class Group
    {
        view,
        misc,
        colours,
        sync,
        windowAndLocks,
        application,
    };

    struct Entry
    {
        using Member = std::variant<int Settings::*, bool Settings::*, double Settings::*, juce::String Settings::*,
                                    std::atomic<int> Settings::*, std::atomic<bool> Settings::*>;

        const char* key;
        Group group;
        unsigned storage;
        Member member;

        // Bring a value from outside into the range the views and the audio
        // path can work with; valid values pass unchanged. A number that is
        // not finite, or a text refused, keeps the current value.
        int (*safeInteger) (int) = nullptr;
        double (*safeNumber) (double) = nullptr;
        std::optional<juce::String> (*safeText) (const juce::String&) = nullptr;

        // The key's name in the first generation: its value is the default
        // of the new key, whatever version an element claims.
        const char* formerKey = nullptr;

        bool isStoredIn (unsigned where) const { return (storage & where) != 0; }
        bool isReadByAudioThread() const;
        template <typename Value>
        bool refersTo (Value Settings::* m) const
        {
            const auto* own = std::get_if<Value Settings::*> (&member);
            return own != nullptr && *own == m;
        }

        // The member's value, and setting it made safe (any thread that
        // holds the state lock; atomics in one store).
        juce::var get (const Settings& settings) const;
        void set (Settings& settings, const juce::var& value) const;
    };

    // In the order the state is written.
    static const std::vector<Entry>& entries();

    // The entry of a member; a member without one is a programming error.
    static const Entry& of (const Entry::Member& member);

    // Rules between settings. The bars' loudness range, applied when the
    // view group is read: both ends within ±200 LUFS, the lower below the
    // upper. (The short-term target interval's rule applies to edits only:
    // ShortTermTargetInterval.)
    static void makeLoudnessRangeSafe (int& minValue, int& maxValue);

    static constexpr int minimumEditorSize = 10;
    static constexpr int maximumEditorSize = 8192;
    static constexpr int loudnessLimit = 200;
    static constexpr int minimumAdjustmentThreshold = -70;

    // A position and size of the floating settings window in the form the
    // window writes it ("x y w h", "fs x y w h" when full screen), or empty.
    // Nothing else is taken from a state or a settings file, nor written.
    static bool isWindowState (const juce::String& text);
    static constexpr int maximumWindowStateLength = 1024;
};
