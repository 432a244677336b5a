#include "MemoryUpkeepThread.h"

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
        std::vector<MemoryUpkeepThread::Client*> clients;
        std::thread thread;
        // Each thread runs until the generation moves on: a thread that is
        // ending while a new client starts the next one must not go on too.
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
            for (auto* client : s.clients)
                client->keepAhead();

            s.wake.wait_for (lock, std::chrono::milliseconds (MemoryUpkeepThread::periodMs),
                             [&] { return ! (s.running && s.generation == generation); });
        }
    }
}

void MemoryUpkeepThread::add (Client& client)
{
    auto& s = shared();
    std::thread ended;
    {
        const std::lock_guard<std::mutex> lock (s.mutex);
        s.clients.push_back (&client);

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

void MemoryUpkeepThread::remove (Client& client)
{
    auto& s = shared();
    std::thread ending;
    {
        // The thread holds the mutex while it works on the clients, so once
        // this has it, the client is not being worked on.
        const std::lock_guard<std::mutex> lock (s.mutex);
        s.clients.erase (std::remove (s.clients.begin(), s.clients.end(), &client), s.clients.end());

        if (s.clients.empty() && s.running)
        {
            s.running = false;
            ending = std::move (s.thread);
            s.wake.notify_all();
        }
    }

    if (ending.joinable())
        ending.join();
}
