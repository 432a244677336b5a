/*
 * Maps anonymous private pages, zeroed by the system, for MappedPages and gives them back with
 * munmap. The move operations pass the mapping on and leave the source empty, so only one object
 * ever unmaps it.
 */
#include "MappedPages.h"

#include <utility>

#include <sys/mman.h>

MappedPages::MappedPages (size_t size)
{
    if (size == 0)
        return;

    void* mapped = mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    // On failure, or for a size of zero, the object stays empty: null pages and zero bytes.
    if (mapped != MAP_FAILED)
    {
        pages = mapped;
        bytes = size;
    }
}

MappedPages::~MappedPages()
{
    release();
}

MappedPages::MappedPages (MappedPages&& other) noexcept
    : pages (std::exchange (other.pages, nullptr)), bytes (std::exchange (other.bytes, 0))
{
}

MappedPages& MappedPages::operator= (MappedPages&& other) noexcept
{
    if (this != &other)
    {
        // This object's old mapping goes back to the system before it takes the other's.
        release();
        pages = std::exchange (other.pages, nullptr);
        bytes = std::exchange (other.bytes, 0);
    }

    return *this;
}

void MappedPages::release()
{
    if (pages != nullptr)
        munmap (pages, bytes);

    pages = nullptr;
    bytes = 0;
}
