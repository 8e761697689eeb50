#include "tests/fakes/task_memory.h"

#include <map>
#include <mutex>

namespace vexturn::fakes {
namespace {

// The live blocks by address: what CoTaskMemFree may be given. Blocks are made
// and freed on any thread.
std::mutex blocksMutex;
std::map<const void*, TaskMemoryBlock*>& Blocks() {
  static std::map<const void*, TaskMemoryBlock*> blocks;
  return blocks;
}

// Keeps a zero-byte block's address distinct from every other.
std::vector<BYTE> AtLeastOneByte(std::vector<BYTE> bytes) {
  if (bytes.empty()) bytes.push_back(BYTE{0xCD});
  return bytes;
}

}  // namespace

TaskMemoryBlock::TaskMemoryBlock(std::vector<BYTE> bytes)
    : FakeObject("task memory block"), size_(bytes.size()) {
  bytes_ = AtLeastOneByte(std::move(bytes));
  const std::lock_guard hold(blocksMutex);
  Blocks()[bytes_.data()] = this;
}

TaskMemoryBlock::~TaskMemoryBlock() {
  const std::lock_guard hold(blocksMutex);
  const auto entry = Blocks().find(bytes_.data());
  if (entry != Blocks().end() && entry->second == this) Blocks().erase(entry);
}

TaskMemoryBlock* HandOutTaskMemory(std::vector<BYTE> bytes) {
  return FakePlatform::Current().Make<TaskMemoryBlock>(std::move(bytes));
}

TaskMemoryBlock* LiveTaskMemory(const void* address) {
  const std::lock_guard hold(blocksMutex);
  const auto entry = Blocks().find(address);
  if (entry == Blocks().end() || entry->second->Destroyed()) return nullptr;
  return entry->second;
}

std::optional<std::size_t> TaskMemorySize(const void* address) {
  const TaskMemoryBlock* const block = LiveTaskMemory(address);
  if (block == nullptr) return std::nullopt;
  return block->Size();
}

}  // namespace vexturn::fakes

LPVOID WINAPI CoTaskMemAlloc(SIZE_T bytes) {
  using vexturn::fakes::FakePlatform;
  if (FakePlatform::Current().Enter("CoTaskMemAlloc", nullptr, std::to_string(bytes), E_OUTOFMEMORY)) return nullptr;
  // What the allocator hands out holds anything: a caller must write every byte it gives away.
  return vexturn::fakes::HandOutTaskMemory(std::vector<BYTE>(bytes, BYTE{0xCD}))->Data();
}

void WINAPI CoTaskMemFree(void* block) {
  using vexturn::fakes::FakePlatform;
  if (block == nullptr) return;
  vexturn::fakes::TaskMemoryBlock* const found = vexturn::fakes::LiveTaskMemory(block);
  FakePlatform::Current().Note("CoTaskMemFree", found);
  if (found == nullptr) {
    FakePlatform::Current().ReportViolation("CoTaskMemFree of memory the fakes did not hand out or already freed");
    return;
  }
  found->Free();
}
