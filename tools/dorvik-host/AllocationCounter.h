#pragma once

// Counts the heap allocations a thread makes while it is armed, plug-in code
// included: the host interposes the C library's allocation functions, and a
// plug-in binary loaded into the host resolves them to the host's. In the
// sanitizer builds the sanitizers own those functions; there nothing is
// counted and isAvailable() says so.
class AllocationCounter
{
public:
    static bool isAvailable();

    // Arms the counter for the calling thread for the scope's lifetime.
    class ArmedScope
    {
    public:
        ArmedScope();
        ~ArmedScope();

        int getAllocations() const;

        ArmedScope (const ArmedScope&) = delete;
        ArmedScope& operator= (const ArmedScope&) = delete;
    };
};
