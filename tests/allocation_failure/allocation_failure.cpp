// The library's two allocations, refused on demand: the allocator object in
// LoadVexturn and the surface list in InitializeDevice. Its own program, because
// it replaces the non-throwing global operator new, which the library uses.
#include <gtest/gtest.h>

#include <atomic>
#include <new>

#include "host/exports.h"
#include "tests/allocator/attached_allocator.h"
#include "tests/support/platform_test.h"

namespace {

std::atomic<bool> refuseNothrowNew{false};

}  // namespace

// Served by the throwing forms, so that every delete still matches its new
// (sanitizers check that).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (refuseNothrowNew) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (refuseNothrowNew) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace vexturn::allocator {
namespace {

// Refuses the library's allocations while it lives.
class RefusedAllocations {
 public:
  RefusedAllocations() { refuseNothrowNew = true; }
  ~RefusedAllocations() { refuseNothrowNew = false; }
  RefusedAllocations(const RefusedAllocations&) = delete;
  RefusedAllocations& operator=(const RefusedAllocations&) = delete;
};

using AllocationFailureTest = AttachedAllocatorTest;

TEST_F(AllocationFailureTest, LoadVexturnWithoutMemoryAnswersOutOfMemoryAndMakesNothing) {
  auto* const renderer = platform.Make<fakes::FakeRenderer>();
  IVMRSurfaceAllocator9* untouched = reinterpret_cast<IVMRSurfaceAllocator9*>(std::uintptr_t{0x1234});
  HRESULT hr = S_OK;
  {
    const RefusedAllocations refused;
    hr = LoadVexturn(window, 90, 0, renderer->Identity(), &untouched);
  }
  EXPECT_EQ(hr, E_OUTOFMEMORY);
  EXPECT_EQ(untouched, reinterpret_cast<IVMRSurfaceAllocator9*>(std::uintptr_t{0x1234}));
  EXPECT_EQ(platform.CountCalls("Direct3DCreate9"), 0);
  EXPECT_EQ(platform.CountCalls("AdviseSurfaceAllocator"), 0);
  renderer->Release();  // the notification interface taken by the query is already back
}

TEST_F(AllocationFailureTest, AListThatCannotGrowAnswersOutOfMemoryAndTheNextAllocationWorks) {
  AttachAndAllocate(0, D3DFMT_X8R8G8B8, 2);
  ASSERT_EQ(session.Terminate(), S_OK);
  const std::size_t madeBefore = Renderer().surfacesMade.size();

  VMR9AllocationInfo record = fakes::AllocationInfo(640, 360);
  DWORD count = 4;  // more than the list holds: it must grow
  HRESULT hr = S_OK;
  {
    const RefusedAllocations refused;
    hr = Allocator().InitializeDevice(0, &record, &count);
  }
  EXPECT_EQ(hr, E_OUTOFMEMORY);
  EXPECT_EQ(Renderer().surfacesMade.size(), madeBefore) << "the renderer's service is not asked";
  EXPECT_EQ(Access::surfaces(Allocator()).Size(), 2u) << "the list is left as it was";

  ASSERT_EQ(session.Allocate(fakes::AllocationInfo(640, 360), 4), S_OK);
  EXPECT_EQ(Access::surfaces(Allocator()).Size(), 4u);
  ASSERT_EQ(session.StartPresenting(), S_OK);
  EXPECT_EQ(session.PresentFrame(kWide), S_OK);
}

}  // namespace
}  // namespace vexturn::allocator
