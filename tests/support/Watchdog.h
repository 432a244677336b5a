#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

// For code that could hang, such as the framework's XML parser on hostile
// text: when the scope has not ended after the given time, the test process
// prints what did not return and aborts, so a hang fails the test instead
// of stalling the run. Where gdb is installed, the stacks of all threads go
// to the log first, so a hang seen once in CI can be read afterwards.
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
                  printAllStacks();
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
    static void printAllStacks()
    {
        const std::string command = "command -v gdb >/dev/null && gdb -p " + std::to_string (::getpid())
                                  + " -batch -ex 'thread apply all bt' 1>&2 2>/dev/null";

        if (std::system (command.c_str()) != 0)
            std::fprintf (stderr, "Watchdog: no stacks (gdb missing or not allowed to attach)\n");
    }

    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    std::thread thread;
};
