#include "Interruption.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // Room for the summary, a trace and a picture of the main thread, with
    // plenty to spare; a run of -j holds at most 1024 runs.
    constexpr int fileSlots = 32, childSlots = 1024, messageRoom = 4096;

    struct FileSlot
    {
        std::atomic<bool> claimed { false }; // by a TemporaryFile
        std::atomic<bool> used { false };    // its name is complete
        char path[PATH_MAX] {};
    };

    FileSlot files[fileSlots];
    std::atomic<pid_t> children[childSlots] {};

    // Two buffers: the main thread fills the one not shown, then shows it.
    char unfinished[2][messageRoom] {};
    std::atomic<int> shown { 0 };

    std::atomic<pid_t> mainThread { 0 };
    std::atomic<bool> handling { false };

    constexpr int handledSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGPIPE };

    void say (const char* text)
    {
        for (auto left = std::strlen (text); left > 0;)
        {
            const auto n = ::write (2, text, left);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                return;

            text += n;
            left -= (size_t) n;
        }
    }

    const char* describe (int signal)
    {
        switch (signal)
        {
            case SIGINT:  return "interrupted (SIGINT)";
            case SIGTERM: return "terminated (SIGTERM)";
            case SIGHUP:  return "hung up (SIGHUP)";
            case SIGPIPE: return "output closed (SIGPIPE)";
            default:      return "stopped by a signal";
        }
    }

    void handle (int signal)
    {
        const int savedErrno = errno;
        const auto self = (pid_t) ::syscall (SYS_gettid);

        if (const auto main = mainThread.load(); main != 0 && self != main)
        {
            ::syscall (SYS_tgkill, ::getpid(), main, signal);
            errno = savedErrno;
            return;
        }

        // A second signal while the first is handled: the first one ends the run.
        if (handling.exchange (true))
        {
            errno = savedErrno;
            return;
        }

        for (auto& child : children)
            if (const pid_t pid = child.load(); pid > 0)
                ::kill (pid, SIGTERM);

        for (auto& child : children)
            if (const pid_t pid = child.load(); pid > 0)
                while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR) {}

        for (auto& file : files)
            if (file.used.load())
                ::unlink (file.path);

        say ("dorvik-measure: ");
        say (describe (signal));

        if (const char* text = unfinished[shown.load()]; *text != 0)
        {
            say ("; ");
            say (text);
        }

        say ("\n");

        // Ended by the signal itself, as before the handler was there: it
        // stays pending until the handler returns, then takes the default.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        ::sigemptyset (&fallback.sa_mask);
        ::sigaction (signal, &fallback, nullptr);
        ::raise (signal);
        errno = savedErrno;
    }
}

void Interruption::install()
{
    mainThread = (pid_t) ::syscall (SYS_gettid);

    struct sigaction action {};
    action.sa_handler = handle;
    action.sa_flags = SA_RESTART;
    ::sigemptyset (&action.sa_mask);

    for (const int signal : handledSignals)
        ::sigaddset (&action.sa_mask, signal);

    for (const int signal : handledSignals)
    {
        // A signal the caller ignores (nohup, a shell's background job) stays ignored.
        struct sigaction before {};

        if (::sigaction (signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;

        ::sigaction (signal, &action, nullptr);
    }
}

Interruption::TemporaryFile::TemporaryFile (const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return;

    for (int k = 0; k < fileSlots; ++k)
    {
        bool expected = false;

        // Claimed first, named next, listed last: the handler never reads a
        // half-written name.
        if (! files[k].claimed.compare_exchange_strong (expected, true))
            continue;

        std::memcpy (files[k].path, path.c_str(), path.size() + 1);
        files[k].used.store (true);
        slot = k;
        return;
    }
}

Interruption::TemporaryFile::~TemporaryFile()
{
    if (slot >= 0)
    {
        files[slot].used.store (false);
        files[slot].claimed.store (false);
    }
}

void Interruption::addChild (pid_t child)
{
    for (auto& entry : children)
    {
        pid_t expected = 0;

        if (entry.compare_exchange_strong (expected, child))
            return;
    }
}

void Interruption::forgetChild (pid_t child)
{
    for (auto& entry : children)
    {
        pid_t expected = child;

        if (entry.compare_exchange_strong (expected, 0))
            return;
    }
}

void Interruption::setUnfinished (const juce::String& text)
{
    const int hidden = 1 - shown.load();
    const auto utf8 = text.toStdString();
    const auto length = std::min (utf8.size(), (size_t) messageRoom - 1);
    std::memcpy (unfinished[hidden], utf8.data(), length);
    unfinished[hidden][length] = 0;
    shown.store (hidden);
}
