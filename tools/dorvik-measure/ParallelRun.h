#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs the tool itself once per input, several at a time, and hands each
// run's output back in the order of the inputs. Separate processes keep the
// measurements apart (each its own processor, message loop and true-peak
// worker) and let a damaged file take down only its own run.
class ParallelRun
{
public:
    struct Job
    {
        std::vector<std::string> arguments;  // after the program's name
        bool readsStandardInput = false;     // the others read /dev/null
    };

    struct Result
    {
        std::string standardOutput;
        std::string standardError;
        int exitCode = -1;       // -1 when the run did not end by itself
        std::string failure;     // why, when it did not
    };

    // Called on the calling thread, in the order of the jobs, as soon as a
    // job and all before it have ended.
    using Consumer = std::function<void (size_t index, Result& result)>;

    // At most `parallel` runs of `program` at a time.
    static void run (const std::string& program, const std::vector<Job>& jobs, int parallel, const Consumer& consume);

    // The cores this process may run on.
    static int availableCores();

    // All a file holds, read from its start.
    static std::string contentsOf (int descriptor);
};
