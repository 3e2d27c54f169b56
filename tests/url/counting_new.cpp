/*
 * Replaces the global operator new and delete with versions on malloc and free that count
 * allocation requests, so a program can compare heap_allocations() before and after some work. The
 * throwing array form forwards to the scalar one, as does the nothrow pair, so a request is
 * counted once.
 */
#include "counting_new.hpp"

#include <cstdlib>
#include <new>

namespace {
std::size_t g_allocations = 0;
}

std::size_t orv::testing::heap_allocations() noexcept { return g_allocations; }

// GCC cannot see that this operator new is malloc underneath, and warns when
// operator delete hands the pointer to free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++g_allocations;
    // malloc(0) may return null, which would look like failure here, so zero bytes become one.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++g_allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
