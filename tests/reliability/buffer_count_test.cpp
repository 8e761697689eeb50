// A renderer that asks for more buffers than any list can hold: the allocation
// answers E_OUTOFMEMORY instead of crashing, nothing is handed to the renderer's
// service, and the next ordinary allocation works. Sanitizer builds run this
// with allocator_may_return_null=1, so that the refused allocation shows as a
// null pointer there too.
#include <fstream>
#include <string>

#include "tests/allocator/attached_allocator.h"

namespace vexturn::allocator {
namespace {

constexpr unsigned long long kEntriesBytes = 0xFFFFFFFFull * sizeof(void*);

unsigned long long ReadNumber(const char* path) {
  std::ifstream file(path);
  unsigned long long value = 0;
  file >> value;
  return value;
}

unsigned long long MeminfoKb(const std::string& field) {
  std::ifstream file("/proc/meminfo");
  std::string name;
  unsigned long long kb = 0;
  while (file >> name >> kb) {
    if (name == field + ":") return kb;
    file.ignore(256, '\n');
  }
  return 0;
}

// The list cannot grow only where the machine refuses the allocation: with the
// kernel's heuristic overcommit, a request above memory and swap together. Where
// it could succeed, the test would fill tens of gigabytes instead.
bool MachineRefusesHugeAllocation() {
  if (sizeof(void*) < 8) return true;  // 32-bit: the size cannot even be formed
  const unsigned long long mode = ReadNumber("/proc/sys/vm/overcommit_memory");
  if (mode == 2) return true;
  const unsigned long long total = (MeminfoKb("MemTotal") + MeminfoKb("SwapTotal")) * 1024ull;
  return mode == 0 && total != 0 && total < kEntriesBytes;
}

using AllocationLimitTest = AttachedAllocatorTest;

TEST_F(AllocationLimitTest, ACountNoListCanHoldAnswersOutOfMemoryAndTheNextAllocationWorks) {
  if (!MachineRefusesHugeAllocation()) GTEST_SKIP() << "this machine could grant a list of 2^32 entries";
  AttachAndAllocate();
  const std::size_t madeBefore = Renderer().surfacesMade.size();

  VMR9AllocationInfo record = fakes::AllocationInfo(640, 360);
  DWORD count = 0xFFFFFFFFu;  // 32 GiB of entries on a 64-bit build
  ASSERT_EQ(session.Terminate(), S_OK);
  EXPECT_EQ(Allocator().InitializeDevice(0, &record, &count), E_OUTOFMEMORY);
  EXPECT_EQ(Renderer().surfacesMade.size(), madeBefore) << "the renderer's service is not asked";

  ASSERT_EQ(session.Allocate(fakes::AllocationInfo(640, 360), 3), S_OK);
  EXPECT_EQ(Access::surfaces(Allocator()).Size(), 3u);
  ASSERT_EQ(session.StartPresenting(), S_OK);
  EXPECT_EQ(session.PresentFrame(kWide), S_OK);
}

}  // namespace
}  // namespace vexturn::allocator
