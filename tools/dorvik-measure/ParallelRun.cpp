#include "ParallelRun.h"

#include "Interruption.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

extern char** environ;

namespace
{
    constexpr int taskDescriptor = 3;

    // A message on the socket: the number of fields, then each field's
    // length and its bytes, the numbers in decimal, each on a line.
    std::string encode (const ParallelRun::Message& message)
    {
        std::string bytes = std::to_string (message.size()) + "\n";

        for (const auto& field : message)
            bytes += std::to_string (field.size()) + "\n" + field;

        return bytes;
    }

    // Takes one whole message off the front of bytes, when it holds one.
    std::optional<ParallelRun::Message> decode (std::string& bytes)
    {
        size_t at = 0;

        const auto number = [&]() -> std::optional<size_t>
        {
            const auto end = bytes.find ('\n', at);

            if (end == std::string::npos || end == at || end - at > 18)
                return std::nullopt;

            size_t value = 0;

            for (auto k = at; k < end; ++k)
            {
                if (bytes[k] < '0' || bytes[k] > '9')
                    return std::nullopt;

                value = value * 10 + (size_t) (bytes[k] - '0');
            }

            at = end + 1;
            return value;
        };

        const auto count = number();

        if (! count)
            return std::nullopt;

        ParallelRun::Message message;

        for (size_t k = 0; k < *count; ++k)
        {
            const auto length = number();

            if (! length || bytes.size() - at < *length)
                return std::nullopt;

            message.push_back (bytes.substr (at, *length));
            at += *length;
        }

        bytes.erase (0, at);
        return message;
    }

    // MSG_NOSIGNAL: a worker that died must not end its caller by SIGPIPE,
    // which stands for the caller's own output being closed.
    bool sendAll (int socket, const std::string& bytes)
    {
        for (size_t done = 0; done < bytes.size();)
        {
            const auto n = ::send (socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                return false;

            done += (size_t) n;
        }

        return true;
    }

    // Appends what there is to read; false at the end or on an error.
    bool receiveSome (int socket, std::string& bytes)
    {
        char buffer[65536];

        for (;;)
        {
            const auto n = ::recv (socket, buffer, sizeof (buffer), 0);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                return false;

            bytes.append (buffer, (size_t) n);
            return true;
        }
    }

    // All a memory file holds, which then starts empty again. Only while
    // its worker waits for a task: the two share the file's offset.
    std::string takeContents (int descriptor)
    {
        std::string contents;
        char buffer[65536];

        for (off_t offset = 0;;)
        {
            const auto n = ::pread (descriptor, buffer, sizeof (buffer), offset);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                break;

            contents.append (buffer, (size_t) n);
            offset += n;
        }

        (void) ::ftruncate (descriptor, 0);
        (void) ::lseek (descriptor, 0, SEEK_SET);
        return contents;
    }

    // Output kept in memory files: a worker may print more than a pipe
    // holds while its caller waits for another one.
    struct Worker
    {
        pid_t pid = 0;
        int socket = -1, output = -1, error = -1;
        std::optional<size_t> task;   // the one it is measuring
        std::string received;

        void close()
        {
            for (int* descriptor : { &socket, &output, &error })
            {
                if (*descriptor >= 0)
                    ::close (*descriptor);

                *descriptor = -1;
            }
        }
    };

    // Started, or why not.
    std::string start (Worker& worker, const std::string& program, const std::vector<std::string>& arguments)
    {
        int sockets[2] = { -1, -1 };

        if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
            return std::strerror (errno);

        worker.socket = sockets[0];
        worker.output = ::memfd_create ("dorvik-measure stdout", MFD_CLOEXEC);
        worker.error = ::memfd_create ("dorvik-measure stderr", MFD_CLOEXEC);

        if (worker.output < 0 || worker.error < 0)
        {
            const std::string reason = std::strerror (errno);
            ::close (sockets[1]);
            worker.close();
            return reason;
        }

        std::vector<char*> argv { const_cast<char*> (program.c_str()) };

        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, worker.output, 1);
        posix_spawn_file_actions_adddup2 (&actions, worker.error, 2);
        posix_spawn_file_actions_adddup2 (&actions, sockets[1], taskDescriptor);

        // SIGTERM is how this run ends its workers: a worker must not inherit
        // it ignored (trap '' TERM, or a service manager's setting), or an
        // interrupted run would wait for it for ever.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t defaults;
        sigemptyset (&defaults);
        sigaddset (&defaults, SIGTERM);
        posix_spawnattr_setsigdefault (&attributes, &defaults);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);

        const int spawnError = ::posix_spawn (&worker.pid, program.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
        ::close (sockets[1]);

        if (spawnError != 0)
        {
            worker.close();
            return std::strerror (spawnError);
        }

        Interruption::addChild (worker.pid);
        return {};
    }

    // Waits for a worker that has ended or been told to; how it ended,
    // empty when it exited by itself.
    std::string waitFor (pid_t pid, int* exitCode = nullptr)
    {
        int status = 0;

        while (::waitpid (pid, &status, 0) < 0)
            if (errno != EINTR)
                return "was lost";

        Interruption::forgetChild (pid);

        if (WIFSIGNALED (status))
            return std::string ("stopped by signal ") + std::to_string (WTERMSIG (status)) + " ("
                   + ::strsignal (WTERMSIG (status)) + ")";

        if (exitCode != nullptr)
            *exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;

        return {};
    }
}

void ParallelRun::run (const std::string& program, const std::vector<std::string>& arguments, const std::vector<Message>& tasks,
                       int parallel, const Consumer& consume)
{
    parallel = std::max (1, std::min (parallel, (int) tasks.size()));
    std::vector<Worker> workers;
    std::vector<pid_t> retired;   // told to stop, waited for at the end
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

    while (nextToHandOver < tasks.size())
    {
        // As many workers as there are tasks left to start or running, up
        // to the limit; one that could not be started leaves the tasks to
        // those there are, and when there are none, the tasks fail with the
        // reason.
        const auto busy = (size_t) std::count_if (workers.begin(), workers.end(), [] (const Worker& w) { return w.task.has_value(); });

        while (workers.size() < std::min ((size_t) parallel, busy + tasks.size() - nextToStart))
        {
            Worker worker;

            if (const auto reason = start (worker, program, arguments); ! reason.empty())
            {
                if (! workers.empty())
                    break;

                for (; nextToStart < tasks.size(); ++nextToStart)
                    finished[nextToStart].failure = "could not be started: " + reason;

                break;
            }

            workers.push_back (std::move (worker));
        }

        // A worker that cannot take its task has died: it is seen below, and
        // the task is reported with how it ended, so every task gets an end.
        for (auto& worker : workers)
        {
            if (worker.task || nextToStart >= tasks.size())
                continue;

            worker.task = nextToStart++;
            (void) sendAll (worker.socket, encode (tasks[*worker.task]));
        }

        // Done with the tasks: the idle ones may go.
        if (nextToStart >= tasks.size())
        {
            for (auto it = workers.begin(); it != workers.end();)
            {
                if (it->task)
                {
                    ++it;
                    continue;
                }

                it->close();
                retired.push_back (it->pid);
                it = workers.erase (it);
            }
        }

        handOver();

        if (workers.empty())
            continue;

        std::vector<pollfd> watched;

        for (const auto& worker : workers)
            watched.push_back ({ worker.socket, POLLIN, 0 });

        if (::poll (watched.data(), watched.size(), -1) < 0)
            continue; // EINTR

        for (size_t k = workers.size(); k-- > 0;)
        {
            if (watched[k].revents == 0)
                continue;

            auto& worker = workers[k];
            const bool open = receiveSome (worker.socket, worker.received);

            if (auto reply = decode (worker.received); reply && worker.task)
            {
                auto& result = finished[*worker.task];
                result.reply = std::move (*reply);
                result.standardOutput = takeContents (worker.output);
                result.standardError = takeContents (worker.error);
                worker.task.reset();
            }

            if (open)
                continue;

            // Ended: by a crash on its task, or on its own between tasks.
            ::shutdown (worker.socket, SHUT_RDWR);
            int exitCode = -1;
            auto failure = waitFor (worker.pid, &exitCode);

            if (worker.task)
            {
                auto& result = finished[*worker.task];
                result.standardOutput = takeContents (worker.output);
                result.standardError = takeContents (worker.error);
                result.failure = failure.empty() ? "ended without a report (exit code " + std::to_string (exitCode) + ")"
                                                 : failure;
            }

            worker.close();
            workers.erase (workers.begin() + (std::ptrdiff_t) k);
        }
    }

    for (auto& worker : workers)
    {
        worker.close();
        retired.push_back (worker.pid);
    }

    for (const auto pid : retired)
        waitFor (pid);
}

std::optional<ParallelRun::Message> ParallelRun::receiveTask()
{
    static std::string received;

    for (;;)
    {
        if (auto message = decode (received))
            return message;

        if (! receiveSome (taskDescriptor, received))
            return std::nullopt;
    }
}

bool ParallelRun::sendReply (const Message& reply)
{
    return sendAll (taskDescriptor, encode (reply));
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
