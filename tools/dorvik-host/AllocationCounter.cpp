/*
 * Counts heap allocations per thread when built with DORVIK_HOST_COUNTS_ALLOCATIONS. The host
 * defines malloc, calloc, realloc, memalign, posix_memalign and aligned_alloc itself; each one
 * bumps a shared counter if the calling thread is armed, then forwards to glibc's __libc_ entry
 * points. ArmedScope resets the counter and arms its thread while it exists. Without the build
 * flag, stubs report the counter as unavailable and return zero allocations.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if DORVIK_HOST_COUNTS_ALLOCATIONS

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);

namespace
{
    // Plain thread-local data: reading it must not allocate.
    thread_local bool armed = false;
    // One total shared by every thread; only the arming is per thread. Allocations from other
    // armed threads add to the same count, and each new ArmedScope resets it.
    std::atomic<int> allocations { 0 };

    void count()
    {
        if (armed)
            allocations.fetch_add (1, std::memory_order_relaxed);
    }
}

extern "C"
{
    void* malloc (size_t size)
    {
        count();
        // Forwarding to the __libc_ entry point rather than to malloc keeps the call from coming
        // back into this function.
        return __libc_malloc (size);
    }

    void* calloc (size_t n, size_t size)
    {
        count();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, size_t size)
    {
        count();
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        count();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        count();
        *result = __libc_memalign (alignment, size);
        // posix_memalign reports failure through its return value, not errno, so a null result
        // from memalign becomes ENOMEM here.
        return *result != nullptr ? 0 : ENOMEM;
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        count();
        return __libc_memalign (alignment, size);
    }
}

bool AllocationCounter::isAvailable() { return true; }

AllocationCounter::ArmedScope::ArmedScope()
{
    // The count is reset before the thread is armed, so earlier allocations are not included.
    allocations = 0;
    armed = true;
}

AllocationCounter::ArmedScope::~ArmedScope() { armed = false; }

int AllocationCounter::ArmedScope::getAllocations() const { return allocations.load(); }

#else

// Sanitizer builds: nothing is interposed, and every scope reports zero.
bool AllocationCounter::isAvailable() { return false; }
AllocationCounter::ArmedScope::ArmedScope() {}
AllocationCounter::ArmedScope::~ArmedScope() {}
int AllocationCounter::ArmedScope::getAllocations() const { return 0; }

#endif
