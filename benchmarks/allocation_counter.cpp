// See allocation_counter.h. Every replacement forwards to glibc's own entry
// points (__libc_malloc and the rest), so memory from either side may be freed
// by the other, and nothing here allocates.
#include "benchmarks/allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
// Declared by hand with C linkage, so that the replacements below reach glibc without calling
// themselves.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace vexturn::bench {
namespace {

// Constant-initialised, so the counter is ready for allocations made before any dynamic
// initialiser has run.
std::atomic<std::uint64_t> allocations{0};

// Relaxed order is enough for a tally that publishes no other data; the atomic add still loses no
// call when threads allocate at once.
void Count() noexcept { allocations.fetch_add(1, std::memory_order_relaxed); }

// Shared by the unaligned operator new forms. It calls glibc directly and not the malloc below,
// which would count the same allocation twice.
void* Allocate(std::size_t size) noexcept {
  Count();
  // operator new must give a non-null pointer even for zero bytes, while malloc(0) may answer
  // null, which AllocateOrThrow would take for a failure.
  return __libc_malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::size_t alignment) noexcept {
  Count();
  // The arguments change places here: glibc takes the alignment first, the aligned operator new
  // takes the size first.
  return __libc_memalign(alignment, size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
  void* const pointer = Allocate(size);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

void* AllocateAlignedOrThrow(std::size_t size, std::size_t alignment) {
  void* const pointer = AllocateAligned(size, alignment);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

}  // namespace

// Callers subtract two readings to get the allocations between them; a thread's own earlier calls
// are always included.
std::uint64_t AllocationCount() noexcept { return allocations.load(std::memory_order_relaxed); }

}  // namespace vexturn::bench

using vexturn::bench::Allocate;
using vexturn::bench::AllocateAligned;
using vexturn::bench::AllocateAlignedOrThrow;
using vexturn::bench::AllocateOrThrow;
using vexturn::bench::Count;

// --- the C allocator ----------------------------------------------------------
extern "C" {

void* malloc(std::size_t size) noexcept {
  Count();
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  Count();
  return __libc_calloc(count, size);
}

// Each call counts once, whether the block grows in place, moves or starts from a null pointer. On
// failure the old block stays valid and the call has still been counted.
void* realloc(void* pointer, std::size_t size) noexcept {
  Count();
  return __libc_realloc(pointer, size);
}

// Releases are not counted, so the counter never goes down and is no measure of live blocks.
void free(void* pointer) noexcept { __libc_free(pointer); }

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  Count();
  return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  Count();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
  // A power of two shares no bit with its predecessor: 16 & 15 is 0, but 24 & 23 is 16 and is
  // refused. Zero fails the size test first. A refused call is not counted.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  Count();
  void* const pointer = __libc_memalign(alignment, size);
  // The error is the return value, and the caller's pointer is left as it was.
  if (pointer == nullptr) return ENOMEM;
  *result = pointer;
  return 0;
}

void* valloc(std::size_t size) noexcept {
  Count();
  // valloc promises page alignment; the page is taken as 4096 bytes.
  return __libc_memalign(4096, size);
}

}  // extern "C"

// --- the C++ allocator --------------------------------------------------------
void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
// The nothrow forms hand a null pointer to the caller instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateAlignedOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateAlignedOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, static_cast<std::size_t>(alignment));
}

// One release serves all the delete forms: glibc's free takes blocks from malloc and memalign
// alike, so the size and alignment arguments can be ignored.
void operator delete(void* pointer) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(pointer); }
