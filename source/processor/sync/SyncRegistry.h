#pragma once

#include "SyncGroupState.h"

#include <array>
#include <memory>

// What all instances in one process share: the 32 sync groups, the count of
// changes to the user presets and the interface size.
// Instances never call each other; each polls this registry on the message
// thread.
class SyncRegistry
{
public:
    static constexpr int numGroups = 32;

    static SyncRegistry& getInstance();

    // Group n (1 to 32), or nullptr.
    SyncGroupState* getGroup (int n);
    int getNumberOfGroupMembers (int n);

    // Milliseconds since the epoch, strictly increasing within the process,
    // so that two events in the same millisecond stay two events.
    static juce::int64 now();

    // Raised by every change to the user preset files; each instance
    // reloads its list when it differs from the value it last saw.
    juce::uint32 presetsGeneration = 0;
    double interfaceSize = 100.0;

private:
    SyncRegistry() = default;
    std::array<SyncGroupState, numGroups> groups;
};
