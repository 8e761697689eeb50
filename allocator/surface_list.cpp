/*
 * Keeps the surfaces in one array that is replaced only when the count exceeds its capacity; a
 * smaller count keeps the memory, with the dropped entries emptied.
 */
#include "allocator/surface_list.h"

#include <new>

namespace vexturn::allocator {

bool SurfaceList::Resize(std::size_t count) noexcept {
  if (count <= capacity_) {
    // Going from 3 to 1 empties entries 1 and 2, so growing back within the capacity exposes empty
    // entries.
    for (std::size_t index = count; index < size_; ++index) entries_[index].Reset();
    size_ = count;
    return true;
  }
  std::unique_ptr<Entry[]> grown(new (std::nothrow) Entry[count]);
  if (!grown) return false;
  for (std::size_t index = 0; index < size_; ++index) grown[index].Swap(entries_[index]);
  entries_ = std::move(grown);
  size_ = count;
  capacity_ = count;
  return true;
}

void SurfaceList::EmptyAll() noexcept {
  for (std::size_t index = 0; index < size_; ++index) entries_[index].Reset();
}

IDirect3DSurface9** SurfaceList::FirstEntry() noexcept {
  // Entry is exactly one interface pointer (asserted beside ComPtr).
  return reinterpret_cast<IDirect3DSurface9**>(entries_.get());
}

}  // namespace vexturn::allocator
