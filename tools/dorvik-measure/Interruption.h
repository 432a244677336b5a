#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <sys/types.h>

// What a run cut short leaves behind. Ctrl-C (SIGINT), SIGTERM, SIGHUP and a
// closed output pipe (SIGPIPE, "dorvik-measure ... | head -1") still end the
// tool by the signal itself, so a shell sees 128 + its number as it always
// has; but first the handler removes the temporary files of outputs not yet
// swapped in, ends the runs of -j this run started (each removes its own
// files the same way) and waits for them, and says on stderr what was not
// finished. Outputs swapped in before stay; a file the tool would have
// replaced stays as it was.
//
// The handler may cut into anything, a malloc among it, so it uses only
// calls that are safe there (kill, waitpid, unlink, write, sigaction, raise)
// and reads only fixed tables filled beforehand. It runs on the main thread:
// a signal that lands on another thread is sent on to it, so the main thread
// cannot create a file behind the handler's back.
class Interruption
{
public:
    // Main thread, once, early.
    static void install();

    // Any thread. A file that may exist from now until it is forgotten;
    // the handler removes it. Names past the table's room are not removed
    // (the table holds what one run writes at a time, several times over).
    class TemporaryFile
    {
    public:
        explicit TemporaryFile (const std::string& path);
        ~TemporaryFile();

    private:
        int slot = -1;
        JUCE_DECLARE_NON_COPYABLE (TemporaryFile)
    };

    // Any thread. A run of the tool this one started, ended and waited for
    // when this one is interrupted; forget it once it has been waited for.
    static void addChild (pid_t child);
    static void forgetChild (pid_t child);

    // Main thread. What an interruption now would leave unfinished, as a
    // clause of the message ("\"x.wav\" and the 3 inputs after it not
    // measured"); empty says nothing more than the signal.
    static void setUnfinished (const juce::String& text);
};
