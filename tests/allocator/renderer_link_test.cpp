// The renderer link: AdviseNotify with the renderer's notification interface
// (held by reference assignment and told the device) and with a margin request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "allocator/allocator.h"
#include "tests/fakes/fake_direct3d.h"
#include "tests/fakes/fake_renderer.h"
#include "tests/support/allocator_access.h"
#include "tests/support/call_log.h"
#include "tests/support/platform_test.h"

namespace vexturn::allocator {
namespace {

using fakes::FakeDirect3D;
using fakes::FakeRenderer;
using platform::ComPtr;
using Access = AllocatorTestAccess;

constexpr RECT kClient{0, 0, 800, 600};
// What a construction result reads before the constructor has set it.
constexpr HRESULT kUnset = E_NOTIMPL;
constexpr HRESULT kRefused = E_FAIL;
// The two handles need only differ from each other, so that a test can tell which adapter was
// asked. They are not used to reach a display.
const HMONITOR kDefaultAdapterMonitor = reinterpret_cast<HMONITOR>(std::uintptr_t{0x6000});
const HMONITOR kSecondAdapterMonitor = reinterpret_cast<HMONITOR>(std::uintptr_t{0x7000});

// A second notification interface pointer of the same renderer object, as an
// object with a tear-off interface has: it shares the renderer's IUnknown and
// count, and forwards every call to it.
class NotifyTearOff final : public IVMRSurfaceAllocatorNotify9 {
 public:
  // Keeps a plain reference and takes no count, so the renderer has to outlive this object. The
  // tests declare it before the allocator, which is then destroyed first and can still release
  // through it.
  explicit NotifyTearOff(FakeRenderer& renderer) : renderer_(renderer) {}
  NotifyTearOff(const NotifyTearOff&) = delete;
  NotifyTearOff& operator=(const NotifyTearOff&) = delete;

  // Runs inside SetD3DDevice, while the allocator is in the call.
  std::function<void()> duringSetDevice;

  // Answering from the renderer gives both pointers the same IUnknown, which is how COM tells that
  // two interfaces belong to one object.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return renderer_.QueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return renderer_.AddRef(); }
  // The count is the renderer's, so reaching zero does not delete this object. That allows it to
  // live on the stack of a test.
  ULONG STDMETHODCALLTYPE Release() override { return renderer_.Release(); }
  HRESULT STDMETHODCALLTYPE AdviseSurfaceAllocator(DWORD_PTR userId, IVMRSurfaceAllocator9* allocator) override {
    return renderer_.AdviseSurfaceAllocator(userId, allocator);
  }
  HRESULT STDMETHODCALLTYPE SetD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) override {
    // The hook is optional and runs before the call is forwarded, so it sees the allocator in the
    // middle of the hand-over.
    if (duringSetDevice) duringSetDevice();
    return renderer_.SetD3DDevice(device, monitor);
  }
  HRESULT STDMETHODCALLTYPE ChangeD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) override {
    return renderer_.ChangeD3DDevice(device, monitor);
  }
  HRESULT STDMETHODCALLTYPE AllocateSurfaceHelper(VMR9AllocationInfo* allocInfo, DWORD* numBuffers,
                                                  IDirect3DSurface9** surface) override {
    return renderer_.AllocateSurfaceHelper(allocInfo, numBuffers, surface);
  }
  HRESULT STDMETHODCALLTYPE NotifyEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2) override {
    return renderer_.NotifyEvent(eventCode, param1, param2);
  }

 private:
  FakeRenderer& renderer_;
};

// A margin travels in the pointer argument of AdviseNotify, where small values are read as
// numbers. The result points to no object and must not be dereferenced; zero gives the null
// pointer.
IVMRSurfaceAllocatorNotify9* MarginRequest(std::intptr_t margin) {
  return reinterpret_cast<IVMRSurfaceAllocatorNotify9*>(margin);
}

class RendererLinkTest : public testing::PlatformTest {
 protected:
  void SetUp() override {
    // Two adapters on two monitors: the default adapter's is the one to hand over.
    platform.onDirect3DCreated = [](FakeDirect3D& direct3d) {
      // Set from a hook because the Direct3D object does not exist yet during SetUp. The monitors
      // are then in place before an allocator can ask for them.
      direct3d.monitors[D3DADAPTER_DEFAULT] = kDefaultAdapterMonitor;
      direct3d.monitors[1] = kSecondAdapterMonitor;
    };
  }
  // The allocators of a test are gone by now; the renderers' own references go next.
  void TearDown() override {
    for (FakeRenderer* const renderer : renderers_) renderer->Release();
    PlatformTest::TearDown();
  }

  // The fixture keeps the reference that Make returns until TearDown. A renderer nobody else holds
  // therefore counts 1, and one held by an allocator counts 2.
  FakeRenderer& MakeRenderer() { return *renderers_.emplace_back(platform.Make<FakeRenderer>()); }

  ComPtr<IVMRSurfaceAllocator9> Construct(std::int32_t bottomMargin = 0) {
    // The result starts with a code that is not S_OK, so a constructor that left it unset would
    // fail the check below.
    HRESULT result = kUnset;
    ComPtr<IVMRSurfaceAllocator9> made;
    *made.ReleaseAndGetAddressOf() = new CAllocator(window, 0, bottomMargin, result);
    EXPECT_EQ(result, S_OK);
    return made;
  }
  // DeviceOf and NotifyOf hand out borrowed pointers. They add no reference, so they can be used
  // between checks of the count.
  IDirect3DDevice9* DeviceOf(IVMRSurfaceAllocator9* allocator) {
    return Access::device(Access::Of(allocator)).Get();
  }
  IVMRSurfaceAllocatorNotify9* NotifyOf(IVMRSurfaceAllocator9* allocator) {
    return Access::notify(Access::Of(allocator)).Get();
  }

  // The initializer can use platform because the base class is constructed before the members of
  // this one.
  HWND window = platform.AddWindow(kClient);

 private:
  std::vector<FakeRenderer*> renderers_;
};

// --- margin requests ------------------------------------------------------------

struct MarginCase {
  const char* name;
  std::intptr_t value;
};

// A real renderer is attached first, so that a request of zero, the null pointer, can be seen not
// to drop it. The serial goes up by one per request: after 9999 is sent twice the margin is the
// same but the serial is two higher, which is how a repeated request is told from none.
TEST_F(RendererLinkTest, SmallValuesAreMarginRequestsThatOnlyRecordTheMargin) {
  const MarginCase margins[] = {
      {"zero, which is also the null pointer", 0},
      {"one", 1},
      {"the largest margin", 9999},
      {"the same margin again", 9999},
  };
  FakeRenderer& renderer = MakeRenderer();
  const ComPtr<IVMRSurfaceAllocator9> allocator = Construct(48);
  CAllocator& object = Access::Of(allocator.Get());
  ASSERT_EQ(allocator->AdviseNotify(renderer.Notify()), S_OK);
  const long rendererReferences = renderer.References();

  for (const MarginCase& margin : margins) {
    SCOPED_TRACE(margin.name);
    const std::uint32_t serialBefore = Access::requested(object).marginSerial;
    platform.ClearLog();
    EXPECT_EQ(allocator->AdviseNotify(MarginRequest(margin.value)), S_OK);
    EXPECT_EQ(Access::requested(object).margin, margin.value);
    EXPECT_EQ(Access::requested(object).marginSerial, serialBefore + 1) << "every request counts, a repeated one too";
    EXPECT_TRUE(Access::marginPending(object));
    EXPECT_EQ(Access::bottomMargin(object), 48) << "the scene's margin is the next frame's to change";
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(platform.Calls().empty()) << "a margin request called " << platform.Calls().front().name;
    EXPECT_EQ(NotifyOf(allocator.Get()), renderer.Notify());
    EXPECT_EQ(renderer.References(), rendererReferences);
    // The one call comes from attaching the renderer; no margin request adds to it.
    EXPECT_EQ(renderer.setDeviceCalls, 1);
    EXPECT_TRUE(Access::LockIsFree(object));
  }
}

// The constructor reports the failed device through result but still leaves an object that takes
// requests. Result starts as S_OK here, so the error must have been written by the constructor.
TEST_F(RendererLinkTest, MarginRequestNeedsNeitherADeviceNorARenderer) {
  platform.FailAlways("CreateDevice", D3DERR_NOTAVAILABLE);
  HRESULT result = S_OK;
  ComPtr<IVMRSurfaceAllocator9> allocator;
  *allocator.ReleaseAndGetAddressOf() = new CAllocator(window, 0, 0, result);
  ASSERT_EQ(result, D3DERR_NOTAVAILABLE);
  CAllocator& object = Access::Of(allocator.Get());

  EXPECT_EQ(allocator->AdviseNotify(MarginRequest(40)), S_OK);
  EXPECT_EQ(allocator->AdviseNotify(MarginRequest(25)), S_OK);
  EXPECT_EQ(Access::requested(object).margin, 25) << "the last request wins";
  EXPECT_TRUE(Access::marginPending(object));
  EXPECT_FALSE(Access::notify(object));
}

// The host's window thread records a margin while the renderer's thread holds the
// frame lock (a frame, a device being made): it never waits for the frame.
TEST_F(RendererLinkTest, MarginRequestIsRecordedWhileAnotherThreadHoldsTheFrameLock) {
  const ComPtr<IVMRSurfaceAllocator9> allocator = Construct(48);
  CAllocator& object = Access::Of(allocator.Get());
  // Declared outside the block on purpose. The destructor of a future from std::async waits for
  // its task, and inside the block it would do so with the lock still held, so a request that
  // waits for the lock would hang the test.
  std::future<HRESULT> answer;
  bool answeredInTime = false;
  {
    const platform::LockHolder hold(Access::lock(object));
    // The launch policy forces a second thread. A deferred task would not start until get(), and
    // wait_for would not report it as ready.
    answer = std::async(std::launch::async, [&] { return allocator->AdviseNotify(MarginRequest(64)); });
    // The result is stored, and checked after the lock is released. A request that did wait can
    // then finish, and the test fails with its message instead of hanging.
    answeredInTime = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  }
  EXPECT_TRUE(answeredInTime) << "the margin request waited for the frame lock";
  EXPECT_EQ(answer.get(), S_OK);
  EXPECT_EQ(Access::requested(object).margin, 64);
  EXPECT_TRUE(Access::marginPending(object));
}

// --- the renderer's notification interface --------------------------------------

TEST_F(RendererLinkTest, NotifyIsHeldOnceAndToldTheDeviceAndTheDefaultAdaptersMonitor) {
  FakeRenderer& renderer = MakeRenderer();
  const ComPtr<IVMRSurfaceAllocator9> allocator = Construct();
  platform.ClearLog();

  EXPECT_EQ(allocator->AdviseNotify(renderer.Notify()), S_OK);
  EXPECT_EQ(NotifyOf(allocator.Get()), renderer.Notify());
  EXPECT_EQ(renderer.References(), 2) << "the test's own and exactly one of the allocator's";
  EXPECT_EQ(renderer.devicesSeen, std::vector<IDirect3DDevice9*>{DeviceOf(allocator.Get())});
  EXPECT_EQ(renderer.monitorsSeen, std::vector<HMONITOR>{kDefaultAdapterMonitor});
  const int monitorQuery = testing::IndexOfCall(platform, "GetAdapterMonitor");
  // A missing call gives a negative index, which the cast below would turn into a huge one.
  ASSERT_GE(monitorQuery, 0);
  EXPECT_EQ(platform.Calls()[static_cast<std::size_t>(monitorQuery)].arguments, "0");
  EXPECT_LT(monitorQuery, testing::IndexOfCall(platform, "SetD3DDevice"));
  EXPECT_TRUE(Access::LockIsFree(Access::Of(allocator.Get())));
}

TEST_F(RendererLinkTest, SetD3DDeviceRunsUnderTheLock) {
  FakeRenderer& renderer = MakeRenderer();
  NotifyTearOff notify(renderer);
  const ComPtr<IVMRSurfaceAllocator9> allocator = Construct();
  CAllocator& object = Access::Of(allocator.Get());
  // Starts as true, the value that fails, so the test also catches a hook that was not run.
  bool lockFreeDuringCall = true;
  notify.duringSetDevice = [&] { lockFreeDuringCall = Access::LockIsFree(object); };

  ASSERT_EQ(allocator->AdviseNotify(&notify), S_OK);
  EXPECT_FALSE(lockFreeDuringCall) << "another thread could change the margin or the device meanwhile";
  EXPECT_TRUE(Access::LockIsFree(object));
}

struct HandOverResult {
  const char* name;
  HRESULT answered;
};

// The answer goes back unchanged, S_FALSE included, and is not reduced to success or failure. The
// renderer is stored before the call, so even a refusal leaves it held: one reference of the
// fixture's plus one of the allocator's makes 2.
TEST_F(RendererLinkTest, SetD3DDevicesAnswerIsReturnedWithNotifyAlreadyHeld) {
  const HandOverResult results[] = {
      {"refused", kRefused},
      {"another success code", S_FALSE},
  };
  for (const HandOverResult& entry : results) {
    SCOPED_TRACE(entry.name);
    FakeRenderer& renderer = MakeRenderer();
    const ComPtr<IVMRSurfaceAllocator9> allocator = Construct();
    // Removes the answer set by the previous round before this one sets its own.
    platform.ClearFailures();
    platform.FailAlways("SetD3DDevice", entry.answered);
    EXPECT_EQ(allocator->AdviseNotify(renderer.Notify()), entry.answered);
    EXPECT_EQ(NotifyOf(allocator.Get()), renderer.Notify());
    EXPECT_EQ(renderer.References(), 2);
  }
}

// --- reference assignment of notify -----------------------------------------------

enum class Second { kSamePointer, kTearOff };

struct SameRendererCase {
  const char* name;
  Second second;
  // The queries are numbered from the second AdviseNotify on, as the failure is set after the
  // first has finished.
  int failingQuery;  // which identity query fails, 0 for none
  bool tearOffHeld;  // else the first pointer stays
};

// The second call names the renderer that notify already holds. Either way the
// allocator ends with one reference of its own and the renderer is told the device.
TEST_F(RendererLinkTest, SameRendererAgainKeepsTheFirstPointerUnlessItsIdentityIsUnreadable) {
  const SameRendererCase cases[] = {
      {"the same pointer again", Second::kSamePointer, 0, false},
      {"another interface pointer of the same object", Second::kTearOff, 0, false},
      // A failed identity query counts as another object.
      {"the first identity query fails", Second::kTearOff, 1, true},
      {"the second identity query fails", Second::kTearOff, 2, true},
  };
  for (const SameRendererCase& entry : cases) {
    SCOPED_TRACE(entry.name);
    FakeRenderer& renderer = MakeRenderer();
    NotifyTearOff tearOff(renderer);
    const ComPtr<IVMRSurfaceAllocator9> allocator = Construct();
    ASSERT_EQ(allocator->AdviseNotify(renderer.Notify()), S_OK);
    const long references = renderer.References();

    platform.ClearFailures();
    if (entry.failingQuery != 0) platform.FailNth("QueryInterface", entry.failingQuery, E_NOINTERFACE);
    IVMRSurfaceAllocatorNotify9* const second = entry.second == Second::kTearOff ? &tearOff : renderer.Notify();
    EXPECT_EQ(allocator->AdviseNotify(second), S_OK);
    platform.ClearFailures();
    IVMRSurfaceAllocatorNotify9* const held = entry.tearOffHeld ? &tearOff : renderer.Notify();
    EXPECT_EQ(NotifyOf(allocator.Get()), held);
    EXPECT_EQ(renderer.References(), references) << "not exactly one reference of the allocator's";
    EXPECT_EQ(renderer.setDeviceCalls, 2) << "the renderer is told the device each time";
  }
}

// The counts move in opposite ways: the first renderer goes from 2 back to 1, the second from 1 to
// 2. The first gets no further SetD3DDevice, and the second is given the device the allocator
// already had.
TEST_F(RendererLinkTest, DifferentRendererReplacesTheFirstWithExactlyOneReference) {
  FakeRenderer& first = MakeRenderer();
  FakeRenderer& second = MakeRenderer();
  const ComPtr<IVMRSurfaceAllocator9> allocator = Construct();
  ASSERT_EQ(allocator->AdviseNotify(first.Notify()), S_OK);
  ASSERT_EQ(first.References(), 2);

  EXPECT_EQ(allocator->AdviseNotify(second.Notify()), S_OK);
  EXPECT_EQ(NotifyOf(allocator.Get()), second.Notify());
  EXPECT_EQ(first.References(), 1) << "the first renderer's reference was not released once";
  EXPECT_EQ(second.References(), 2) << "the second renderer does not hold exactly one of the allocator's";
  EXPECT_EQ(first.setDeviceCalls, 1);
  EXPECT_EQ(second.setDeviceCalls, 1);
  EXPECT_EQ(second.devicesSeen, std::vector<IDirect3DDevice9*>{DeviceOf(allocator.Get())});
}

}  // namespace
}  // namespace vexturn::allocator
