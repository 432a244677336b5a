#pragma once

#include <cstddef>

// Memory straight from the system's pages, zeroed: a page costs nothing until
// it is first written, and the whole block goes back to the system when it is
// released. Measurement stores that reserve more than they may ever use (a
// week of history, the fine bins of a loudness distribution) take it from
// here; a heap block of that size could be kept by the allocator after it is
// freed, and would be zeroed by touching every page when handed out again.
//
// Any thread but the audio thread, except where a caller says otherwise: a
// mapping is a system call.
class MappedPages
{
public:
    MappedPages() = default;
    explicit MappedPages (size_t bytes);
    ~MappedPages();

    MappedPages (MappedPages&& other) noexcept;
    MappedPages& operator= (MappedPages&& other) noexcept;
    MappedPages (const MappedPages&) = delete;
    MappedPages& operator= (const MappedPages&) = delete;

    // Null when the system had no memory to give.
    void* data() const { return pages; }
    size_t size() const { return bytes; }
    bool isEmpty() const { return pages == nullptr; }

private:
    void release();

    void* pages = nullptr;
    size_t bytes = 0;
};
