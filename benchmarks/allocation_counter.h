// Counts every heap allocation the benchmark binary makes: the global operator
// new (every form) and malloc, calloc, realloc and the aligned forms are
// replaced in this binary and count each call before handing it to glibc's
// allocator. Code in shared libraries that calls malloc reaches these too.
#pragma once

#include <cstdint>

namespace vexturn::bench {

// Allocations so far, since the program started.
std::uint64_t AllocationCount() noexcept;

}  // namespace vexturn::bench
