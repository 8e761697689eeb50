// COM's task allocator as the fakes give it: every block, whether CoTaskMemAlloc
// made it for the library or the renderer's pin handed it out, is a counted
// object of the fake platform, so a block never freed shows in the leak report,
// and CoTaskMemFree of memory the fakes never handed out (or freed twice) is a
// violation. CoTaskMemAlloc is failable by name and answers null when failed.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "tests/fakes/fake_object.h"

namespace vexturn::fakes {

class TaskMemoryBlock : public FakeObject {
 public:
  explicit TaskMemoryBlock(std::vector<BYTE> bytes);
  ~TaskMemoryBlock() override;
  BYTE* Data() { return bytes_.data(); }
  // What was asked for: a block of 0 bytes still has an address of its own.
  std::size_t Size() const { return size_; }
  // CoTaskMemFree's part: the block's one reference.
  void Free() { CountRelease(); }

 private:
  std::vector<BYTE> bytes_;
  std::size_t size_;
};

// A block holding `bytes`, as a COM callee hands its caller memory to free.
TaskMemoryBlock* HandOutTaskMemory(std::vector<BYTE> bytes);

// The block that starts at `address` and is not yet freed, or null.
TaskMemoryBlock* LiveTaskMemory(const void* address);

// The size of the live block at `address`, or nothing.
std::optional<std::size_t> TaskMemorySize(const void* address);

}  // namespace vexturn::fakes
