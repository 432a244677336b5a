#include "ParallelRun.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

extern char** environ;

namespace
{
    // Output kept in memory files: a run may write more than a pipe holds
    // while the parent waits for another one.
    int memoryFile (const char* name)
    {
        return ::memfd_create (name, MFD_CLOEXEC);
    }

    struct Running
    {
        size_t index = 0;
        int output = -1;
        int error = -1;
    };
}

std::string ParallelRun::contentsOf (int descriptor)
{
    std::string contents;

    if (descriptor < 0 || ::lseek (descriptor, 0, SEEK_SET) != 0)
        return contents;

    char buffer[65536];

    for (;;)
    {
        const auto n = ::read (descriptor, buffer, sizeof (buffer));

        if (n > 0)
            contents.append (buffer, (size_t) n);
        else if (n == 0 || errno != EINTR)
            break;
    }

    return contents;
}

int ParallelRun::availableCores()
{
    cpu_set_t set;
    CPU_ZERO (&set);

    if (::sched_getaffinity (0, sizeof (set), &set) == 0)
        return std::max (1, CPU_COUNT (&set));

    const long online = ::sysconf (_SC_NPROCESSORS_ONLN);
    return online > 0 ? (int) online : 1;
}

void ParallelRun::run (const std::string& program, const std::vector<Job>& jobs, int parallel, const Consumer& consume)
{
    parallel = std::max (1, parallel);
    const int nothing = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
    std::map<pid_t, Running> running;
    std::map<size_t, Result> finished;
    size_t nextToStart = 0, nextToHandOver = 0;

    const auto handOver = [&]
    {
        for (auto found = finished.find (nextToHandOver); found != finished.end(); found = finished.find (nextToHandOver))
        {
            consume (nextToHandOver, found->second);
            finished.erase (found);
            ++nextToHandOver;
        }
    };

    while (nextToHandOver < jobs.size())
    {
        while (nextToStart < jobs.size() && (int) running.size() < parallel)
        {
            const size_t index = nextToStart++;
            const auto& job = jobs[index];
            Running run { index, memoryFile ("dorvik-measure stdout"), memoryFile ("dorvik-measure stderr") };

            std::vector<char*> argv { const_cast<char*> (program.c_str()) };

            for (const auto& argument : job.arguments)
                argv.push_back (const_cast<char*> (argument.c_str()));

            argv.push_back (nullptr);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);

            if (! job.readsStandardInput && nothing >= 0)
                posix_spawn_file_actions_adddup2 (&actions, nothing, 0);

            posix_spawn_file_actions_adddup2 (&actions, run.output, 1);
            posix_spawn_file_actions_adddup2 (&actions, run.error, 2);

            pid_t pid = 0;
            const int spawnError = run.output < 0 || run.error < 0
                                       ? errno
                                       : ::posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy (&actions);

            if (spawnError != 0)
            {
                Result result;
                result.failure = std::string ("could not be started: ") + std::strerror (spawnError);
                finished[index] = std::move (result);

                for (const int descriptor : { run.output, run.error })
                    if (descriptor >= 0)
                        ::close (descriptor);

                continue;
            }

            running[pid] = run;
        }

        handOver();

        if (running.empty())
            continue;

        int status = 0;
        const pid_t pid = ::waitpid (-1, &status, 0);

        if (pid < 0)
        {
            if (errno == EINTR)
                continue;

            // No child left to wait for: what is still listed cannot end.
            for (auto& [unused, run] : running)
            {
                Result result;
                result.failure = "was lost";
                finished[run.index] = std::move (result);
            }

            running.clear();
            continue;
        }

        const auto found = running.find (pid);

        if (found == running.end())
            continue;

        Result result;
        result.standardOutput = contentsOf (found->second.output);
        result.standardError = contentsOf (found->second.error);

        if (WIFEXITED (status))
            result.exitCode = WEXITSTATUS (status);
        else if (WIFSIGNALED (status))
            result.failure = std::string ("stopped by signal ") + std::to_string (WTERMSIG (status)) + " ("
                             + ::strsignal (WTERMSIG (status)) + ")";

        ::close (found->second.output);
        ::close (found->second.error);
        finished[found->second.index] = std::move (result);
        running.erase (found);
        handOver();
    }

    if (nothing >= 0)
        ::close (nothing);
}
