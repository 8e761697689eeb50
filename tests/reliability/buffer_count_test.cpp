// A renderer that asks for more buffers than any list can hold: the allocation
// answers E_OUTOFMEMORY instead of crashing, nothing is handed to the renderer's
// service, and the next ordinary allocation works. Sanitizer builds run this
// with allocator_may_return_null=1, so that the refused allocation shows as a
// null pointer there too.
#include "tests/allocator/attached_allocator.h"

namespace vexturn::allocator {
namespace {

using AllocationLimitTest = AttachedAllocatorTest;

TEST_F(AllocationLimitTest, ACountNoListCanHoldAnswersOutOfMemoryAndTheNextAllocationWorks) {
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
