// Heap allocations counted by a replacement operator new (counting_new.cpp),
// for the programs that link that file: the URL allocation test and the URL
// benchmark. Counted without a lock: both read it on their one thread.
#pragma once

#include <cstddef>

namespace orv::testing {

// Calls to operator new, of every form, since the program started.
std::size_t heap_allocations() noexcept;

}  // namespace orv::testing
