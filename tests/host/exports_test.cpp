// The exports: LoadVexturn attaching an allocator to a renderer, with every
// failure and the references each outcome leaves, VexturnResize's margins,
// VexturnSetLayout's records and VexturnSetColorSpace's matrices and ranges.
#include "host/exports.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fakes/fake_direct3d.h"
#include "tests/fakes/fake_object.h"
#include "tests/fakes/fake_renderer.h"
#include "tests/support/allocator_access.h"
#include "tests/support/call_log.h"
#include "tests/support/platform_test.h"

namespace vexturn::host {
namespace {

using allocator::AllocatorTestAccess;
using fakes::FakePlatform;
using fakes::FakeRenderer;
using Access = AllocatorTestAccess;

// The client area each test's window starts with; LoadVexturn reads it through GetClientRect
// before it creates the device.
constexpr RECT kClient{0, 0, 800, 600};
constexpr HRESULT kRefused = E_FAIL;
// Differs from the E_NOINTERFACE of a renderer without the interface, so the test can tell the
// query's own code being passed on from a fixed answer.
constexpr HRESULT kQueryFailure = E_POINTER;
// The user id that LoadVexturn must pass to AdviseSurfaceAllocator; the fake renderer records the
// ids it is given in userIds.
constexpr DWORD_PTR kExpectedUserId = 0xACDCACDCu;
// Stands for whatever the host's variable held before the call; never dereferenced.
IVMRSurfaceAllocator9* const kUntouched = reinterpret_cast<IVMRSurfaceAllocator9*>(std::uintptr_t{0x5A5A0});

// Gives each test one window and one renderer on the inherited fake platform. A test returns the
// references it takes itself, such as the one LoadVexturn hands the host; TearDown then returns
// what the renderer still holds.
class ExportsTest : public testing::PlatformTest {
 protected:
  // The renderer lets go of the allocator and the device, then the test of the renderer.
  void TearDown() override {
    // Must come before Release: the renderer's reference held by the test may be the last one, and
    // ReleaseHeld needs a living object.
    renderer.ReleaseHeld();
    renderer.Release();
    PlatformTest::TearDown();
  }

  // Walks the Direct3D objects that the platform lists, destroyed ones included. With none listed
  // the answer is true, so a LoadVexturn that fails before Direct3DCreate9 passes this check as
  // well.
  bool AllDirect3DObjectsDestroyed() const {
    for (const fakes::FakeDirect3D* const direct3d : platform.Direct3DObjects()) {
      if (!direct3d->Destroyed()) return false;
    }
    return true;
  }

  HWND window = platform.AddWindow(kClient);
  // Made with one reference, which belongs to the test. That is why References() reads 1 when
  // nobody else holds the renderer and 2 while an attached allocator keeps its notify interface.
  FakeRenderer& renderer = *platform.Make<FakeRenderer>();
};

// --- LoadVexturn -----------------------------------------------------------------

TEST_F(ExportsTest, LoadVexturnRegistersTheAllocatorAndHandsItTheNotifyInterface) {
  IVMRSurfaceAllocator9* allocator = nullptr;
  // The angle 45 is not refused here: the call succeeds and the rotation is recorded as 0.
  // VexturnRotate answers E_INVALIDARG for the same angle.
  ASSERT_EQ(LoadVexturn(window, 45, 48, renderer.Identity(), &allocator), S_OK);
  ASSERT_NE(allocator, nullptr);
  allocator::CAllocator& object = Access::Of(allocator);

  EXPECT_EQ(renderer.Allocator(), allocator) << "registered through its IVMRSurfaceAllocator9";
  EXPECT_EQ(renderer.userIds, std::vector<DWORD_PTR>{kExpectedUserId});
  EXPECT_EQ(Access::notify(object).Get(), renderer.Notify());
  EXPECT_EQ(renderer.devicesSeen, std::vector<IDirect3DDevice9*>{Access::device(object).Get()});
  // The whole sequence is compared, so an extra, lost or reordered call fails. Registration comes
  // before the hand-over of the device, which is why a refused SetD3DDevice leaves an allocator in
  // the renderer while earlier failures leave none.
  EXPECT_EQ(testing::CallsWithoutCounting(platform),
            (std::vector<std::string>{"QueryInterface", "IsWindow", "Direct3DCreate9", "GetAdapterDisplayMode",
                                      "GetClientRect", "CreateDevice", "GetRenderTarget", "AdviseSurfaceAllocator",
                                      "GetAdapterMonitor", "SetD3DDevice"}));

  EXPECT_EQ(Access::window(object), window);
  EXPECT_EQ(Access::rotation(object), 0) << "an angle that is not drawn is recorded as 0";
  EXPECT_EQ(Access::bottomMargin(object), 48);
  // The margin given to LoadVexturn goes straight into the scene, so no request waits for a frame,
  // unlike a margin sent by VexturnResize.
  EXPECT_FALSE(Access::marginPending(object));

  // The call kept no reference to the notify interface; the allocator keeps one.
  EXPECT_EQ(renderer.References(), 2);
  // The host's reference and the renderer's.
  EXPECT_EQ(allocator->AddRef(), 3u);
  // Takes back the AddRef that was made only to read the count, 3 to 2. The next Release gives up
  // the host's own reference, 2 to 1, and leaves the renderer's.
  EXPECT_EQ(allocator->Release(), 2u);
  EXPECT_EQ(allocator->Release(), 1u);
  EXPECT_FALSE(AllDirect3DObjectsDestroyed()) << "destroyed while the renderer still holds it";
  // Drops the last reference to the allocator. Its destruction must release the Direct3D objects
  // and the notify interface, which brings the renderer's count from 2 back to 1.
  renderer.ReleaseHeld();
  EXPECT_TRUE(AllDirect3DObjectsDestroyed());
  EXPECT_EQ(renderer.References(), 1);
}

// A null last argument is allowed: the host then receives no reference and the renderer alone
// keeps the allocator alive.
TEST_F(ExportsTest, LoadVexturnWithoutAllocatorArgumentLeavesTheAllocatorToTheRenderer) {
  ASSERT_EQ(LoadVexturn(window, 0, 0, renderer.Identity(), nullptr), S_OK);
  // A borrowed pointer, good only until ReleaseHeld below. The AddRef that follows reads 2, the
  // renderer's reference and this probe; had the call kept one for the host, it would read 3.
  IVMRSurfaceAllocator9* const attached = renderer.Allocator();
  ASSERT_NE(attached, nullptr);
  EXPECT_EQ(attached->AddRef(), 2u) << "only the renderer's reference should be left";
  EXPECT_EQ(attached->Release(), 1u);
  renderer.ReleaseHeld();
  EXPECT_TRUE(AllDirect3DObjectsDestroyed());
}

TEST_F(ExportsTest, LoadVexturnPassesASuccessCodeOfTheHandOverOn) {
  // FailAlways makes the call answer whatever code it is given, here a success code other than
  // S_OK. An export that compared with S_OK instead of using SUCCEEDED would take it for a failure
  // and withhold the allocator.
  platform.FailAlways("SetD3DDevice", S_FALSE);
  IVMRSurfaceAllocator9* allocator = nullptr;
  EXPECT_EQ(LoadVexturn(window, 0, 0, renderer.Identity(), &allocator), S_FALSE);
  ASSERT_NE(allocator, nullptr);
  EXPECT_EQ(allocator->Release(), 1u);
}

TEST_F(ExportsTest, LoadVexturnWithoutRendererFailsAndCallsNothing) {
  // Starting from a recognisable value rather than null shows that a failing call does not write
  // the host's variable at all, not even to clear it.
  IVMRSurfaceAllocator9* allocator = kUntouched;
  EXPECT_EQ(LoadVexturn(window, 0, 0, nullptr, &allocator), E_FAIL);
  EXPECT_EQ(allocator, kUntouched);
  EXPECT_TRUE(platform.Calls().empty());
}

// One way for LoadVexturn to fail, with the answer it must give and what may remain afterwards.
struct AttachFailure {
  const char* name;
  // Runs after the state of the previous row has been reset and before the log is cleared, so it
  // only needs to set its own failure.
  std::function<void(FakePlatform&, FakeRenderer&)> arrange;
  // False passes a handle that the platform did not give out, in place of the fixture's window.
  bool realWindow;
  HRESULT expected;
  // True only where registration had already succeeded when the failure came.
  bool allocatorLivesOnInRenderer;
  // Later steps that must not have been reached, which shows that the call stopped at its first
  // failure. It is empty for the refused hand-over, because SetD3DDevice is the last step.
  std::vector<std::string> callsNotMade;
};

TEST_F(ExportsTest, LoadVexturnReportsTheFirstFailureAndLeavesNothingBehind) {
  // The rows follow the order of the steps in LoadVexturn: query, window check, Direct3D object,
  // device, render target, registration, hand-over.
  const AttachFailure failures[] = {
      {"renderer offers no notify interface", [](FakePlatform&, FakeRenderer& r) { r.offersNotify = false; }, true,
       E_NOINTERFACE, false, {"IsWindow"}},
      {"renderer's query fails with its own code",
       [](FakePlatform& p, FakeRenderer&) { p.FailNth("QueryInterface", 1, kQueryFailure); }, true, kQueryFailure,
       false, {"IsWindow"}},
      {"not a window", [](FakePlatform&, FakeRenderer&) {}, false, E_INVALIDARG, false, {"Direct3DCreate9"}},
      {"no Direct3D object", [](FakePlatform& p, FakeRenderer&) { p.SetDirect3DCreateFails(true); }, true, E_FAIL,
       false, {"CreateDevice", "AdviseSurfaceAllocator"}},
      {"device creation fails",
       [](FakePlatform& p, FakeRenderer&) { p.FailAlways("CreateDevice", D3DERR_NOTAVAILABLE); }, true,
       D3DERR_NOTAVAILABLE, false, {"AdviseSurfaceAllocator"}},
      {"render target unavailable",
       [](FakePlatform& p, FakeRenderer&) { p.FailAlways("GetRenderTarget", D3DERR_OUTOFVIDEOMEMORY); }, true,
       D3DERR_OUTOFVIDEOMEMORY, false, {"AdviseSurfaceAllocator"}},
      {"registration refused", [](FakePlatform& p, FakeRenderer&) { p.FailAlways("AdviseSurfaceAllocator", kRefused); },
       true, kRefused, false, {"GetAdapterMonitor", "SetD3DDevice"}},
      {"device hand-over refused", [](FakePlatform& p, FakeRenderer&) { p.FailAlways("SetD3DDevice", kRefused); },
       true, kRefused, true, {}},
  };
  for (const AttachFailure& failure : failures) {
    SCOPED_TRACE(failure.name);
    // All rows share one platform and one renderer. Without these resets a lasting failure, such
    // as the one set on CreateDevice, would also stop the rows after it.
    platform.ClearFailures();
    platform.SetDirect3DCreateFails(false);
    renderer.offersNotify = true;
    failure.arrange(platform, renderer);
    // Cleared last, so that the counts below cover this call alone and not the calls of earlier
    // rows.
    platform.ClearLog();

    IVMRSurfaceAllocator9* allocator = kUntouched;
    HWND const target = failure.realWindow ? window : reinterpret_cast<HWND>(std::uintptr_t{0xBAD0});
    EXPECT_EQ(LoadVexturn(target, 0, 0, renderer.Identity(), &allocator), failure.expected);
    EXPECT_EQ(allocator, kUntouched);
    for (const std::string& call : failure.callsNotMade) EXPECT_EQ(platform.CountCalls(call), 0) << call;

    // What survives the call lives only in the renderer's reference.
    EXPECT_EQ(renderer.Allocator() != nullptr, failure.allocatorLivesOnInRenderer);
    // With a refused hand-over the host gets no pointer, yet the renderer was already given the
    // allocator, so the Direct3D objects must still be alive. In the other rows they must be gone
    // as soon as the call returns.
    EXPECT_EQ(AllDirect3DObjectsDestroyed(), !failure.allocatorLivesOnInRenderer);
    // Empties the renderer for the next row too, whose check of renderer.Allocator() would
    // otherwise see the allocator left by this one.
    renderer.ReleaseHeld();
    EXPECT_TRUE(AllDirect3DObjectsDestroyed());
    EXPECT_EQ(renderer.References(), 1) << "a notify reference was kept";
  }
}

// --- VexturnResize ---------------------------------------------------------------

struct ResizeCase {
  std::int32_t margin;
  HRESULT expected;
};

// The accepted margins run from 0 to 9999. The cases take both ends, the first value beyond each
// (-1 and 10000) and the extremes of the type.
TEST_F(ExportsTest, VexturnResizeRecordsMarginsAndRejectsWhatWouldPassForAPointer) {
  const ResizeCase cases[] = {
      {0, S_OK},
      {1, S_OK},
      {9999, S_OK},
      {-1, E_INVALIDARG},
      {10000, E_INVALIDARG},
      {INT_MIN, E_INVALIDARG},
      {INT_MAX, E_INVALIDARG},
  };
  IVMRSurfaceAllocator9* allocator = nullptr;
  ASSERT_EQ(LoadVexturn(window, 90, 48, renderer.Identity(), &allocator), S_OK);
  allocator::CAllocator& object = Access::Of(allocator);
  // The count with the allocator attached; a resize must neither add to it nor take from it.
  const long rendererReferences = renderer.References();

  for (const ResizeCase& entry : cases) {
    SCOPED_TRACE(entry.margin);
    // Taken anew for each row, since requests carry over: after the row with 9999, the refused -1
    // must leave 9999 and its serial as they were.
    const allocator::HostRequestRecord before = Access::requested(object);
    // Drops the calls of LoadVexturn and of earlier rows, so that an empty log speaks for this
    // resize. The message below may use front() because GoogleTest evaluates streamed operands
    // only when the check fails.
    platform.ClearLog();
    EXPECT_EQ(VexturnResize(allocator, entry.margin), entry.expected);
    const bool accepted = entry.expected == S_OK;
    const allocator::HostRequestRecord after = Access::requested(object);
    EXPECT_EQ(after.margin, accepted ? entry.margin : before.margin);
    EXPECT_EQ(after.marginSerial, before.marginSerial + (accepted ? 1u : 0u)) << "a rejected margin records nothing";
    EXPECT_EQ(Access::bottomMargin(object), 48) << "the scene's margin is the next frame's to change";
    // A margin goes no further than the allocator; a rejected one not even there.
    EXPECT_TRUE(platform.Calls().empty()) << "called " << platform.Calls().front().name;
    EXPECT_EQ(Access::notify(object).Get(), renderer.Notify());
    EXPECT_EQ(renderer.References(), rendererReferences);
  }
  EXPECT_EQ(allocator->Release(), 1u);
}

// The null pointer is judged before the margin: -1 and 10000 give E_FAIL here, where an attached
// allocator would give E_INVALIDARG.
TEST_F(ExportsTest, VexturnResizeWithoutAllocatorFailsWhateverTheMargin) {
  for (const std::int32_t margin : {0, 48, -1, 10000}) {
    SCOPED_TRACE(margin);
    EXPECT_EQ(VexturnResize(nullptr, margin), E_FAIL);
  }
  EXPECT_TRUE(platform.Calls().empty());
}

// --- the host's calls on a pointer -------------------------------------------------

// Another object's allocator, as a host might pass by mistake (another presenter,
// a wrapper): it answers no interface of ours and counts what reaches it.
class ForeignAllocator : public fakes::FakeCom<IVMRSurfaceAllocator9> {
 public:
  ForeignAllocator() : FakeCom("ForeignAllocator") {}
  // Counts the four allocator methods only. A QueryInterface is answered by the base class and
  // shows in the platform's log instead.
  int calls = 0;

  HRESULT STDMETHODCALLTYPE InitializeDevice(DWORD_PTR, VMR9AllocationInfo*, DWORD*) override { return Called(); }
  HRESULT STDMETHODCALLTYPE TerminateDevice(DWORD_PTR) override { return Called(); }
  HRESULT STDMETHODCALLTYPE GetSurface(DWORD_PTR, DWORD, DWORD, IDirect3DSurface9**) override { return Called(); }
  HRESULT STDMETHODCALLTYPE AdviseNotify(IVMRSurfaceAllocatorNotify9*) override { return Called(); }

 private:
  // Answers S_OK, so a method called by mistake would not show as a failure; only the counter
  // gives it away.
  HRESULT Called() {
    ++calls;
    return S_OK;
  }
};

// Wraps an export so that the allocator pointer is the one argument left open. The others are
// valid, so the answer depends on the pointer and on the allocator's state.
struct HostCall {
  const char* name;
  std::function<HRESULT(IVMRSurfaceAllocator9*)> call;
};

// The fields are size, fit, margin, mirror and background. It has static storage, so the table's
// lambdas can use it without a capture.
constexpr VexturnLayout kFilledMirroredOnBlack{kLayoutSize, 1, 1, 1, 0xFF000000u};

// The order matters: HostCallsReachOurAllocatorThroughTheirOwnReference pairs these rows by index
// with its expected answers. A new row needs an answer at the same place there.
const HostCall kHostCalls[] = {
    {"VexturnResize", [](IVMRSurfaceAllocator9* a) { return VexturnResize(a, 48); }},
    {"VexturnRepaint", [](IVMRSurfaceAllocator9* a) { return VexturnRepaint(a); }},
    {"VexturnRotate", [](IVMRSurfaceAllocator9* a) { return VexturnRotate(a, 90); }},
    {"VexturnSetLayout", [](IVMRSurfaceAllocator9* a) { return VexturnSetLayout(a, &kFilledMirroredOnBlack); }},
    {"VexturnSetColorSpace",
     [](IVMRSurfaceAllocator9* a) { return VexturnSetColorSpace(a, scene::kMatrixBt709, scene::kRangeFull); }},
    {"VexturnCapture",
     [](IVMRSurfaceAllocator9* a) {
       // The capture fails in each test that uses this row, as the pointer is null or foreign or
       // no frame exists yet, so there is no block to free.
       BYTE* dib = nullptr;
       return VexturnCapture(a, allocator::kCapturePicture, &dib);
     }},
};

TEST_F(ExportsTest, HostCallsOnAPointerNotOfOursAnswerNoInterfaceAndUseNothingOfIt) {
  ForeignAllocator& foreign = *platform.Make<ForeignAllocator>();
  for (const HostCall& host : kHostCalls) {
    SCOPED_TRACE(host.name);
    platform.ClearLog();
    EXPECT_EQ(host.call(&foreign), E_NOINTERFACE);
    EXPECT_EQ(foreign.calls, 0) << "a method of the foreign object was called";
    // Asking for the library's interface is the only thing done to a pointer before it is known to
    // be one of its own.
    EXPECT_EQ(testing::CallsWithoutCounting(platform), std::vector<std::string>{"QueryInterface"});
    EXPECT_EQ(foreign.References(), 1);
  }
  foreign.Release();
}

TEST_F(ExportsTest, HostCallsWithoutAllocatorFail) {
  for (const HostCall& host : kHostCalls) {
    SCOPED_TRACE(host.name);
    EXPECT_EQ(host.call(nullptr), E_FAIL);
  }
  EXPECT_TRUE(platform.Calls().empty());
}

TEST_F(ExportsTest, HostCallsReachOurAllocatorThroughTheirOwnReference) {
  IVMRSurfaceAllocator9* allocator = nullptr;
  ASSERT_EQ(LoadVexturn(window, 0, 0, renderer.Identity(), &allocator), S_OK);
  constexpr HRESULT kWrongState = static_cast<HRESULT>(0x80040227);  // VFW_E_WRONG_STATE: no frame yet
  // Answers in the order of kHostCalls: resize, repaint, rotate, layout, colour space, capture.
  // Only repaint and capture depend on a frame having been there.
  const HRESULT expected[] = {S_OK, S_FALSE /* no frame yet */, S_OK, S_OK, S_OK, kWrongState};
  // Catches a row added to one table only; two rows that changed places would still compile.
  static_assert(std::size(expected) == std::size(kHostCalls));
  for (std::size_t index = 0; index < std::size(kHostCalls); ++index) {
    SCOPED_TRACE(kHostCalls[index].name);
    EXPECT_EQ(kHostCalls[index].call(allocator), expected[index]);
    // The probe itself makes the third reference. An export that kept the reference from its query
    // would make this 4.
    EXPECT_EQ(allocator->AddRef(), 3u) << "the host's and the renderer's only";
    allocator->Release();
  }
  // Unlike LoadVexturn, which accepts 45 and records 0, this call refuses an angle that is not
  // drawn.
  EXPECT_EQ(VexturnRotate(allocator, 45), E_INVALIDARG);
  EXPECT_EQ(allocator->Release(), 1u);
}

// --- VexturnSetLayout -------------------------------------------------------------

TEST_F(ExportsTest, VexturnSetLayoutChecksItsArgumentsInOrder) {
  IVMRSurfaceAllocator9* allocator = nullptr;
  ASSERT_EQ(LoadVexturn(window, 0, 0, renderer.Identity(), &allocator), S_OK);
  ForeignAllocator& foreign = *platform.Make<ForeignAllocator>();
  // Every field is out of range, the size included, so whichever answer comes back shows which
  // argument was checked first.
  const VexturnLayout bad{0, 7, 7, 7, 0};
  struct Case {
    const char* name;
    IVMRSurfaceAllocator9* allocator;
    const VexturnLayout* layout;
    HRESULT expected;
  };
  const Case cases[] = {
      {"no allocator, no layout", nullptr, nullptr, E_FAIL},
      {"no allocator, a bad layout", nullptr, &bad, E_FAIL},
      {"not ours, no layout", &foreign, nullptr, E_NOINTERFACE},
      {"not ours, a bad layout", &foreign, &bad, E_NOINTERFACE},
      {"ours, no layout", allocator, nullptr, E_POINTER},
      {"ours, a bad layout", allocator, &bad, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VexturnSetLayout(c.allocator, c.layout), c.expected);
  }
  EXPECT_EQ(foreign.calls, 0);
  // Neither the refused calls on this allocator nor those on other pointers may have changed its
  // request, which still equals a default layout.
  EXPECT_EQ(Access::requested(Access::Of(allocator)).layout, scene::Layout{}) << "nothing was recorded";
  foreign.Release();
  EXPECT_EQ(allocator->Release(), 1u);
}

TEST_F(ExportsTest, VexturnSetLayoutRecordsEveryValidRecordAndRefusesTheRestWithoutChange) {
  struct Case {
    const char* name;
    VexturnLayout layout;
    HRESULT expected;
  };
  // The size must match exactly: smaller and larger ones are refused alike, even when all other
  // fields are valid.
  const Case cases[] = {
      {"today's layout", {kLayoutSize, 0, 0, 0, 0xFFFFFFFFu}, S_OK},
      {"zero-filled: letterbox, squeeze, no mirror, black", {kLayoutSize, 0, 0, 0, 0}, S_OK},
      {"fill above the margin, mirrored", {kLayoutSize, 1, 1, 1, 0xFF336699u}, S_OK},
      {"stretch", {kLayoutSize, 2, 0, 0, 0x80FFFFFFu}, S_OK},
      {"size 0", {0, 0, 0, 0, 0}, E_INVALIDARG},
      {"size 16, without the background", {16, 0, 0, 0, 0}, E_INVALIDARG},
      {"size 19", {19, 0, 0, 0, 0}, E_INVALIDARG},
      {"size 21", {21, 0, 0, 0, 0}, E_INVALIDARG},
      {"size 24, a later version's", {24, 0, 0, 0, 0}, E_INVALIDARG},
      {"size all ones", {0xFFFFFFFFu, 0, 0, 0, 0}, E_INVALIDARG},
      {"fit 3", {kLayoutSize, 3, 0, 0, 0}, E_INVALIDARG},
      {"fit all ones", {kLayoutSize, 0xFFFFFFFFu, 0, 0, 0}, E_INVALIDARG},
      {"margin 2", {kLayoutSize, 0, 2, 0, 0}, E_INVALIDARG},
      {"mirror 2", {kLayoutSize, 0, 0, 2, 0}, E_INVALIDARG},
      {"mirror all ones", {kLayoutSize, 0, 0, 0xFFFFFFFFu, 0}, E_INVALIDARG},
  };
  IVMRSurfaceAllocator9* allocator = nullptr;
  ASSERT_EQ(LoadVexturn(window, 90, 48, renderer.Identity(), &allocator), S_OK);
  allocator::CAllocator& object = Access::Of(allocator);
  // Equal to none of the layouts in the table, so a recorded case always differs visibly from a
  // refused one.
  const scene::Layout before{2, 1, 1, 0x00ABCDEFu};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces whatever the previous case recorded, and the call after it then sets the starting
    // layout, so no case depends on the order of the table.
    ASSERT_EQ(VexturnSetLayout(allocator, &kFilledMirroredOnBlack), S_OK);
    const VexturnLayout start{kLayoutSize, before.fit, before.margin, before.mirror, before.background};
    ASSERT_EQ(VexturnSetLayout(allocator, &start), S_OK);
    platform.ClearLog();
    EXPECT_EQ(VexturnSetLayout(allocator, &c.layout), c.expected);
    // The size serves only to check the record; the four remaining fields are what gets recorded.
    const scene::Layout given{c.layout.fit, c.layout.margin, c.layout.mirror, c.layout.background};
    // Compares the whole layout, which also rules out a partial write. For "mirror 2" the fit 0
    // and margin 0 are valid in themselves, yet the fit must stay 2 and the margin 1.
    EXPECT_EQ(Access::requested(object).layout, c.expected == S_OK ? given : before);
    // Only recorded: the drawing and the device are the next frame's.
    EXPECT_TRUE(platform.Calls().empty()) << "called " << platform.Calls().front().name;
    EXPECT_EQ(Access::scene(object).CurrentLayout(), scene::Layout{}) << "the scene waits for a frame";
  }
  EXPECT_EQ(allocator->Release(), 1u);
}

// --- VexturnSetColorSpace ---------------------------------------------------------

// The answers in order: a null allocator, then one not of ours, then a matrix or
// range outside its constants; a refused call records nothing.
TEST_F(ExportsTest, VexturnSetColorSpaceChecksItsArgumentsInOrderAndRecordsOnlyValidPairs) {
  IVMRSurfaceAllocator9* allocator = nullptr;
  ASSERT_EQ(LoadVexturn(window, 0, 0, renderer.Identity(), &allocator), S_OK);
  allocator::CAllocator& object = Access::Of(allocator);
  ForeignAllocator& foreign = *platform.Make<ForeignAllocator>();
  struct Case {
    const char* name;
    IVMRSurfaceAllocator9* allocator;
    std::uint32_t matrix;
    std::uint32_t range;
    HRESULT expected;
  };
  // The value 3 lies just outside the constants of both matrix and range. In the rows with a null
  // or foreign pointer it must not matter, because the pointer is judged first.
  const Case cases[] = {
      {"no allocator", nullptr, scene::kMatrixBt709, scene::kRangeFull, E_FAIL},
      {"no allocator, bad values", nullptr, 3, 3, E_FAIL},
      {"not ours", &foreign, scene::kMatrixBt709, scene::kRangeFull, E_NOINTERFACE},
      {"not ours, bad values", &foreign, 3, 3, E_NOINTERFACE},
      {"matrix 3", allocator, 3, scene::kRangeLimited, E_INVALIDARG},
      {"matrix all ones", allocator, 0xFFFFFFFFu, scene::kRangeLimited, E_INVALIDARG},
      {"range 3", allocator, scene::kMatrixBt601, 3, E_INVALIDARG},
      {"range all ones", allocator, scene::kMatrixBt601, 0xFFFFFFFFu, E_INVALIDARG},
      {"auto, auto", allocator, scene::kMatrixAuto, scene::kRangeAuto, S_OK},
      {"BT.601, limited", allocator, scene::kMatrixBt601, scene::kRangeLimited, S_OK},
      {"BT.709, full", allocator, scene::kMatrixBt709, scene::kRangeFull, S_OK},
      {"BT.709, auto", allocator, scene::kMatrixBt709, scene::kRangeAuto, S_OK},
      {"auto, full", allocator, scene::kMatrixAuto, scene::kRangeFull, S_OK},
  };
  // What each case starts from: a pair that none of them sends.
  constexpr std::uint32_t kStartMatrix = scene::kMatrixBt601;
  // Full range with BT.601. Some cases share one half of this pair, such as "BT.709, full", so the
  // matrix, the range and the serial are all checked.
  constexpr std::uint32_t kStartRange = scene::kRangeFull;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(VexturnSetColorSpace(allocator, kStartMatrix, kStartRange), S_OK);
    // Read after the starting pair was set, so the serial step of that call is not counted as the
    // case's own.
    const allocator::HostRequestRecord before = Access::requested(object);
    platform.ClearLog();
    EXPECT_EQ(VexturnSetColorSpace(c.allocator, c.matrix, c.range), c.expected);
    const bool accepted = c.expected == S_OK;
    const allocator::HostRequestRecord after = Access::requested(object);
    // These checks read the attached allocator even when the case used a null or foreign pointer.
    // For "matrix 3" the range stays full although the limited range sent with it is valid: the
    // pair is recorded whole or not at all.
    EXPECT_EQ(after.colourMatrix, accepted ? c.matrix : kStartMatrix);
    EXPECT_EQ(after.colourRange, accepted ? c.range : kStartRange);
    EXPECT_EQ(after.colourSpaceSerial, before.colourSpaceSerial + (accepted ? 1u : 0u));
    EXPECT_EQ(Access::colourMatrix(object), scene::kMatrixAuto) << "the drawing's is the next frame's to change";
    EXPECT_EQ(Access::colourRange(object), scene::kRangeAuto);
    // Only recorded: nothing of the device, the window or the renderer is touched
    // (the foreign object is asked for our interface, and for nothing else).
    const bool foreignAsked = c.allocator == &foreign;
    EXPECT_EQ(testing::CallsWithoutCounting(platform),
              foreignAsked ? std::vector<std::string>{"QueryInterface"} : std::vector<std::string>{});
  }
  EXPECT_EQ(foreign.calls, 0);
  // A refused query gives out no reference, so only the test's own is left to release.
  EXPECT_EQ(foreign.References(), 1);
  foreign.Release();
  EXPECT_EQ(allocator->Release(), 1u);
}

}  // namespace
}  // namespace vexturn::host
