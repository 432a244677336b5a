#include "HistoryCapacityThread.h"

#include "LoudnessHistoryData.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::vector<LoudnessHistoryData*> stores;
        std::thread thread;
        // Each thread runs until the generation moves on: a thread that is
        // ending while a new store starts the next one must not go on too.
        uint64_t generation = 0;
        bool running = false;
    };

    // Never destroyed: a host that exits without deleting its instances
    // must not meet a running thread in a static destructor.
    Shared& shared()
    {
        static Shared& instance = *new Shared();
        return instance;
    }

    void keepAhead (uint64_t generation)
    {
        auto& s = shared();
        std::unique_lock<std::mutex> lock (s.mutex);

        while (s.running && s.generation == generation)
        {
            for (auto* store : s.stores)
                store->ensureCapacity();

            s.wake.wait_for (lock, std::chrono::milliseconds (HistoryCapacityThread::periodMs),
                             [&] { return ! (s.running && s.generation == generation); });
        }
    }
}

void HistoryCapacityThread::add (LoudnessHistoryData& store)
{
    auto& s = shared();
    std::thread ended;
    {
        const std::lock_guard<std::mutex> lock (s.mutex);
        s.stores.push_back (&store);

        if (! s.running)
        {
            ended = std::move (s.thread);
            s.running = true;
            s.thread = std::thread (keepAhead, ++s.generation);
        }
    }

    if (ended.joinable())
        ended.join();
}

void HistoryCapacityThread::remove (LoudnessHistoryData& store)
{
    auto& s = shared();
    std::thread ending;
    {
        // The thread holds the mutex while it works on the stores, so once
        // this has it, the store is not being worked on.
        const std::lock_guard<std::mutex> lock (s.mutex);
        s.stores.erase (std::remove (s.stores.begin(), s.stores.end(), &store), s.stores.end());

        if (s.stores.empty() && s.running)
        {
            s.running = false;
            ending = std::move (s.thread);
            s.wake.notify_all();
        }
    }

    if (ending.joinable())
        ending.join();
}
