#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Measures many inputs on several cores: a few long-lived runs of the tool
// itself (workers), each handed one task at a time over a socket, so a long
// file keeps one worker busy while the others go through the short ones,
// and a folder of small files costs a process start per worker, not per
// file. Separate processes keep the measurements apart (each its own
// processor, message loop and true-peak worker) and let a damaged file take
// down only its own worker: its task is reported as failed and a new worker
// takes the tasks that are left. Each task's output is handed back in the
// order of the tasks, so the output is that of one run after the other.
class ParallelRun
{
public:
    // What a task is and what a worker answers: a few fields of any bytes.
    using Message = std::vector<std::string>;

    struct Result
    {
        std::string standardOutput;  // what the worker printed for this task
        std::string standardError;
        Message reply;               // the worker's answer, when it gave one
        std::string failure;         // why there is none ("stopped by signal 11 (...)")
    };

    // Called on the calling thread, in the order of the tasks, as soon as a
    // task and all before it have ended.
    using Consumer = std::function<void (size_t index, Result& result)>;

    // At most `workers` runs of `program` with `arguments` at a time. Each
    // worker gets the caller's standard input (a task may be to read it)
    // and its tasks on descriptor 3.
    static void run (const std::string& program, const std::vector<std::string>& arguments, const std::vector<Message>& tasks,
                     int workers, const Consumer& consume);

    // A worker's side, on descriptor 3: the next task, none when there is
    // no more; and the answer to it, after everything printed for it is
    // flushed. False when the caller is gone.
    static std::optional<Message> receiveTask();
    static bool sendReply (const Message& reply);

    // The cores this process may run on.
    static int availableCores();
};
