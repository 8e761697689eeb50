// The renderer's video surfaces: an ordered list of owning references whose
// entries lie next to each other, so that the renderer's service can write them.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/com_ptr.h"

namespace vexturn::allocator {

class SurfaceList {
 public:
  using Entry = platform::ComPtr<IDirect3DSurface9>;

  SurfaceList() noexcept = default;
  SurfaceList(const SurfaceList&) = delete;
  SurfaceList& operator=(const SurfaceList&) = delete;

  // Keeps the first entries, appends empty ones or releases and drops the tail.
  // Answers false, with the list unchanged, when it cannot grow.
  bool Resize(std::size_t count) noexcept;

  // Empties every entry; the length stays.
  void EmptyAll() noexcept;

  std::size_t Size() const noexcept { return size_; }
  Entry& operator[](std::size_t index) noexcept { return entries_[index]; }
  const Entry& operator[](std::size_t index) const noexcept { return entries_[index]; }

  // The first entry as the array of raw pointers the renderer fills, one
  // reference each; the list owns what is written there.
  IDirect3DSurface9** FirstEntry() noexcept;

 private:
  std::unique_ptr<Entry[]> entries_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace vexturn::allocator
