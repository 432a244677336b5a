#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// For code that could hang, such as the framework's XML parser on hostile
// text: when the scope has not ended after the given time, the test process
// prints what did not return and aborts, so a hang fails the test instead
// of stalling the run.
class Watchdog
{
public:
    Watchdog (int seconds, const char* what)
        : thread ([this, seconds, what]
          {
              std::unique_lock<std::mutex> lock (mutex);

              if (! condition.wait_for (lock, std::chrono::seconds (seconds), [this] { return done; }))
              {
                  std::fprintf (stderr, "Watchdog: %s did not return within %d s\n", what, seconds);
                  std::fflush (stderr);
                  std::abort();
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }

        condition.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    std::thread thread;
};
