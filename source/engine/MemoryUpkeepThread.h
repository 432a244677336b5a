#pragma once

// One thread per process that keeps the measurement's stores ahead of the
// audio thread, so that it neither allocates nor touches a fresh page in
// steady state: the history store maps its next chunk and writes the records
// to be filled next; a loudness distribution has the pages around the
// loudness it has seen made resident. A timer on the message thread grew the
// history before, and fell behind whenever the audio ran faster than the
// message loop (an offline bounce, a host without a message loop, a busy
// GUI): the audio thread then built an hour of records itself and stalled
// its block for milliseconds.
//
// The thread runs while at least one client exists, so a plug-in binary that
// the host unloads has none left running. Clients add and remove themselves
// (any thread but the audio thread); remove returns only when the thread no
// longer works on the client.
class MemoryUpkeepThread
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;
        // On the upkeep thread (or a caller standing in for it).
        virtual void keepAhead() = 0;
    };

    static void add (Client& client);
    static void remove (Client& client);

    // How often each client is looked at; an hour of records at 1000 times
    // real time is 3.6 s, so this keeps far ahead of any host.
    static constexpr int periodMs = 20;
};
