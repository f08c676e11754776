/*
 * Counts heap allocations per thread by defining the C allocator entry points and every global
 * operator new and delete in this program, except in sanitizer builds. Each malloc-family function
 * adds one to a thread_local counter and forwards to glibc's __libc_ functions. Every form of
 * operator new ends in the malloc or memalign defined here, so it is counted once through them.
 * free and delete count nothing. threadAllocationCount reads the calling thread's counter, and
 * allocationCountingAvailable tells a test whether that count means anything.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Set when address, thread or real-time sanitizing is on; the interposed allocator below is
    // then left out and counting reports itself unavailable.
    #define VELLANOR_SANITIZED 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(realtime_sanitizer)
        #define VELLANOR_SANITIZED 1
    #endif
#endif

namespace
{
// One counter per thread, so allocations on other threads never show in a test's count; it only
// ever grows.
thread_local std::size_t allocationsOnThisThread = 0;
}

#if ! defined(VELLANOR_SANITIZED)

// glibc's own entry points, so the interposed functions below can forward.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

// Each call adds one whatever its size, so a count of 0 over a scope means no call at all.
void* malloc (std::size_t size)
{
    ++allocationsOnThisThread;
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    ++allocationsOnThisThread;
    return __libc_calloc (count, size);
}

// A realloc counts as one allocation even when it shrinks or reuses the block.
void* realloc (void* p, std::size_t size)
{
    ++allocationsOnThisThread;
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    ++allocationsOnThisThread;
    return __libc_memalign (alignment, size);
}

// Forwards to __libc_memalign like memalign, counted once.
void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    ++allocationsOnThisThread;
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    ++allocationsOnThisThread;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

// Frees are not counted: the counter measures allocations made, not memory held.
void free (void* p)
{
    __libc_free (p);
}
}

namespace
{
// A zero-size request becomes 1 byte so that new returns a distinct non-null pointer; failure
// aborts instead of throwing std::bad_alloc.
void* allocateOrDie (std::size_t size)
{
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    std::abort();
}

// Goes through the interposed memalign above, so aligned new is counted exactly once as well.
void* allocateAlignedOrDie (std::size_t size, std::align_val_t alignment)
{
    if (void* p = memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;
    std::abort();
}
} // namespace

// Every new ends in the counted malloc or memalign, and every delete ends in free.
void* operator new (std::size_t size) { return allocateOrDie (size); }
void* operator new[] (std::size_t size) { return allocateOrDie (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrDie (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrDie (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#endif

namespace vellanor::testing
{
// False in sanitizer builds, where the counter never moves, so tests can skip instead of passing
// on a zero.
bool allocationCountingAvailable()
{
#if defined(VELLANOR_SANITIZED)
    return false;
#else
    return true;
#endif
}

// Two reads on one thread give the allocations made between them, which is how AllocationCounter
// works.
std::size_t threadAllocationCount() { return allocationsOnThisThread; }
} // namespace vellanor::testing
