/*
 * Replaces the global operator new and delete with versions over malloc and free that can refuse
 * requests. The constructor sets a shared size threshold, failure count and path text; the new
 * operators pass their size and return address to Allocate, which decides by them. That state is
 * one set for the process, so lifetimes must not overlap: the end of one object lifts the limits
 * of another.
 */
#include "FailingAllocations.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> g_failFrom{SIZE_MAX};
std::atomic<size_t> g_failed{0};
// Only the pointer is kept, so the text must outlive the FailingAllocations object.
std::atomic<const char*> g_objectPart{nullptr};

// Whether the code at `caller` lies in an object whose path holds the text.
bool CalledFrom(const void* caller, const char* part)
{
    Dl_info info{};
    return dladdr(caller, &info) && info.dli_fname && std::strstr(info.dli_fname, part);
}

void* Allocate(size_t size, const void* caller) noexcept
{
    const char* part = g_objectPart.load(std::memory_order_relaxed);
    // The size test comes first, so dladdr runs only for requests that are large enough while a
    // text is set.
    if (size >= g_failFrom.load(std::memory_order_relaxed) && (!part || CalledFrom(caller, part))) {
        g_failed.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    // malloc(0) may answer null, which would look like a failure, so an empty request asks for one
    // byte.
    return std::malloc(size ? size : 1);
}

void* AllocateOrThrow(size_t size, const void* caller)
{
    void* block = Allocate(size, caller);
    if (!block)
        throw std::bad_alloc();
    return block;
}

} // namespace

FailingAllocations::FailingAllocations(size_t fromBytes, const char* objectPart)
{
    g_failed = 0;
    g_objectPart = objectPart;
    g_failFrom = fromBytes;
}

FailingAllocations::~FailingAllocations()
{
    // Lifted before the text is cleared, since a null text would widen the failures to every
    // caller.
    g_failFrom = SIZE_MAX;
    g_objectPart = nullptr;
}

size_t FailingAllocations::Failed() { return g_failed.load(); }

// The caller is the code that asked for the memory (inline container code counts as its user's).
void* operator new(size_t size) { return AllocateOrThrow(size, __builtin_return_address(0)); }
void* operator new[](size_t size) { return AllocateOrThrow(size, __builtin_return_address(0)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size, __builtin_return_address(0)); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, __builtin_return_address(0));
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
