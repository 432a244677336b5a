/*
 * Holds the single process-wide registry, built on first use, and hands out groups by number from
 * 1 to 32.
 */
#include "SyncRegistry.h"

#include <atomic>

SyncRegistry& SyncRegistry::getInstance()
{
    static SyncRegistry registry;
    return registry;
}

SyncGroupState* SyncRegistry::getGroup (int n)
{
    return n >= 1 && n <= numGroups ? &groups[(size_t) (n - 1)] : nullptr;
}

int SyncRegistry::getNumberOfGroupMembers (int n)
{
    auto* group = getGroup (n);
    return group != nullptr ? group->memberCount : 0;
}

juce::int64 SyncRegistry::now()
{
    static std::atomic<juce::int64> last { 0 };
    auto t = juce::Time::currentTimeMillis();
    auto previous = last.load();

    while (true)
    {
        // Two calls in millisecond 1000 give 1000 and 1001, and a clock that steps back still gets
        // previous + 1; a failed exchange reloads previous and retries.
        const auto next = juce::jmax (t, previous + 1);

        if (last.compare_exchange_weak (previous, next))
            return next;
    }
}
