// The allocator object: construction and what each failure leaves, the device
// that OpenDevice makes, ReleaseSurfaces, COM identity, the shared reference
// count and the order in which destruction lets go of everything.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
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

using fakes::FakeDevice;
using fakes::FakeDirect3D;
using fakes::FakePlatform;
using fakes::FakeSurface;
using fakes::FakeTexture;
using platform::ComPtr;
using platform::LockHolder;
using Access = AllocatorTestAccess;

// The client area AddWindow gives the window in each of these tests. Its four values come back in
// deviceClientRect, and its 800 by 600 as the size of the back buffer.
constexpr RECT kClient{0, 0, 800, 600};
// What a construction result reads before the constructor has set it.
constexpr HRESULT kUnset = E_NOTIMPL;
// Differs from kClient in width and height, so a width of 1024 instead of 800 shows that a device
// was opened after the resize.
constexpr RECT kResized{0, 0, 1024, 576};
// What lastClientRect holds straight after construction, and what deviceClientRect becomes when
// the client rectangle can't be read.
constexpr RECT kNoRect{0, 0, 0, 0};
// The two refusals carry different codes, so a test can tell which call's failure was handed back:
// this one comes from CreateDevice, the next from GetRenderTarget.
constexpr HRESULT kDeviceRefused = D3DERR_NOTAVAILABLE;
constexpr HRESULT kTargetRefused = D3DERR_OUTOFVIDEOMEMORY;

// RECT has no comparison operator of its own, so the four sides are compared one by one.
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Builds real CAllocator objects against the fake platform of PlatformTest. Tests act through the
// COM interfaces, look inside through Access, and then check the fakes and the platform's call
// log.
class AllocatorObjectTest : public testing::PlatformTest {
 protected:
  // Owns the reference the object is created with.
  static ComPtr<IVMRSurfaceAllocator9> Construct(HWND target, std::int32_t rotation, std::int32_t margin,
                                                 HRESULT& result) {
    // The new object's first reference goes straight into the pointer with no AddRef, so the count
    // is 1 on return; the tests that expect 2 after one AddRef rely on that. A failed construction
    // still yields an object, with its code in result.
    ComPtr<IVMRSurfaceAllocator9> made;
    *made.ReleaseAndGetAddressOf() = new CAllocator(target, rotation, margin, result);
    return made;
  }
  // For tests whose subject comes after construction. The result starts at kUnset, so a
  // constructor that never wrote it fails the check as well. The check is not fatal: the pointer
  // is returned either way.
  ComPtr<IVMRSurfaceAllocator9> ConstructOrFail() {
    HRESULT result = kUnset;
    ComPtr<IVMRSurfaceAllocator9> made = Construct(window, 0, 0, result);
    EXPECT_EQ(result, S_OK);
    return made;
  }

  // For tests that construct one allocator; those that construct one per loop pass take back() of
  // the list instead. The list keeps an object after its last release, which lets a test ask
  // Destroyed() once the allocator is gone.
  FakeDirect3D& OnlyDirect3D() {
    EXPECT_EQ(platform.Direct3DObjects().size(), 1u);
    return *platform.Direct3DObjects().at(0);
  }

  // Calls the allocator's OpenDevice with its lock held for the whole call; the holder lets go on
  // return, after the result has been taken.
  static HRESULT OpenDevice(CAllocator& object) {
    const LockHolder hold(Access::lock(object));
    return Access::OpenDevice(object);
  }

  // Initialised after the base class, so platform already exists when the window is added to it.
  HWND window = platform.AddWindow(kClient);
};

// --- construction ---------------------------------------------------------------

TEST_F(AllocatorObjectTest, ConstructionOpensAWindowedDeviceForTheWindow) {
  HRESULT result = kUnset;
  const ComPtr<IVMRSurfaceAllocator9> allocator = Construct(window, 90, 48, result);
  ASSERT_EQ(result, S_OK);
  CAllocator& object = Access::Of(allocator.Get());
  FakeDirect3D& direct3d = OnlyDirect3D();
  ASSERT_EQ(direct3d.devices.size(), 1u);
  FakeDevice* const device = direct3d.LastDevice();

  // The whole list is compared, so an extra call fails just as a missing or misplaced one does.
  // The window is checked before Direct3D is created, and the client rectangle is read before the
  // device is made.
  EXPECT_EQ(testing::CallsWithoutCounting(platform),
            (std::vector<std::string>{"IsWindow", "Direct3DCreate9", "GetAdapterDisplayMode", "GetClientRect",
                                      "CreateDevice", "GetRenderTarget"}));
  EXPECT_EQ(platform.Calls()[testing::IndexOfCall(platform, "Direct3DCreate9")].arguments, "32")
      << "Direct3DCreate9 with D3D_SDK_VERSION";

  EXPECT_EQ(Access::direct3d(object).Get(), static_cast<IDirect3D9*>(&direct3d));
  EXPECT_EQ(Access::device(object).Get(), static_cast<IDirect3DDevice9*>(device));
  EXPECT_EQ(Access::renderTarget(object).Get(), static_cast<IDirect3DSurface9*>(device->BackBuffer()));
  // From here to the vertex buffer: what construction leaves empty. The renderer's interface, the
  // copy texture, the surfaces and the scene's buffer are not made along with the device.
  EXPECT_FALSE(Access::notify(object));
  EXPECT_FALSE(Access::copyTexture(object));
  EXPECT_EQ(Access::surfaces(object).Size(), 0u);
  EXPECT_FALSE(Access::scene(object).HasVertexBuffer());

  EXPECT_EQ(Access::window(object), window);
  EXPECT_EQ(Access::rotation(object), 90);
  EXPECT_EQ(Access::bottomMargin(object), 48);
  EXPECT_FALSE(Access::marginPending(object));
  // Two rectangles are kept apart: opening the device records the client area in deviceClientRect,
  // while lastClientRect stays at zeros through construction.
  EXPECT_TRUE(SameRect(Access::lastClientRect(object), kNoRect));
  EXPECT_TRUE(SameRect(Access::deviceClientRect(object), kClient));
  EXPECT_TRUE(Access::LockIsFree(object));
}

// One way for construction to fail. arrange prepares the platform, realWindow picks the fixture's
// window or a made-up handle, the two held flags say how far construction got, and callsNotMade
// names later steps that must not be reached.
struct ConstructionFailure {
  const char* name;
  std::function<void(FakePlatform&)> arrange;
  bool realWindow;
  HRESULT expected;
  bool direct3dHeld;
  bool deviceHeld;
  std::vector<std::string> callsNotMade;
};

// The rows follow the order of construction, so what is held grows from row to row: nothing,
// nothing, the Direct3D object, then the Direct3D object and the device. The render target is
// missing in each, since obtaining it is the last step.
TEST_F(AllocatorObjectTest, FailedConstructionReportsTheFirstFailureAndKeepsWhatWasMade) {
  const ConstructionFailure failures[] = {
      {"not a window", [](FakePlatform&) {}, false, E_INVALIDARG, false, false, {"Direct3DCreate9"}},
      {"no Direct3D object", [](FakePlatform& p) { p.SetDirect3DCreateFails(true); }, true, E_FAIL, false, false,
       {"GetAdapterDisplayMode", "CreateDevice"}},
      {"device creation fails", [](FakePlatform& p) { p.FailAlways("CreateDevice", kDeviceRefused); }, true,
       kDeviceRefused, true, false, {"GetRenderTarget"}},
      {"render target unavailable", [](FakePlatform& p) { p.FailAlways("GetRenderTarget", kTargetRefused); }, true,
       kTargetRefused, true, true, {}},
  };
  for (const ConstructionFailure& failure : failures) {
    SCOPED_TRACE(failure.name);
    // An arranged failure outlasts its row, so both kinds are undone before the next one is set
    // up; otherwise the refused CreateDevice of the third row would also stop the fourth before
    // GetRenderTarget.
    platform.ClearFailures();
    platform.SetDirect3DCreateFails(false);
    failure.arrange(platform);
    // Remembers where this row's Direct3D objects begin in the list, so the loop at the end checks
    // those and not the ones of earlier rows.
    const std::size_t direct3dBefore = platform.Direct3DObjects().size();
    platform.ClearLog();

    // Starts as success, unlike elsewhere: each row expects a failure code, so a constructor that
    // gave up without writing the result would be caught.
    HRESULT result = S_OK;
    ComPtr<IVMRSurfaceAllocator9> allocator =
        Construct(failure.realWindow ? window : reinterpret_cast<HWND>(std::uintptr_t{0xBAD0}), 0, 0, result);
    EXPECT_EQ(result, failure.expected);
    CAllocator& object = Access::Of(allocator.Get());
    EXPECT_EQ(static_cast<bool>(Access::direct3d(object)), failure.direct3dHeld);
    EXPECT_EQ(static_cast<bool>(Access::device(object)), failure.deviceHeld);
    EXPECT_FALSE(Access::renderTarget(object));
    EXPECT_TRUE(Access::LockIsFree(object));
    for (const std::string& call : failure.callsNotMade) EXPECT_EQ(platform.CountCalls(call), 0) << call;

    // The failed object is only released; that gives back whatever it made.
    platform.ClearLog();
    // Released by hand so that the returned count can be read: 0 shows that a failed construction
    // left no stray reference to the object.
    EXPECT_EQ(allocator->Release(), 0u);
    // The object is already gone, so the pointer must forget it; its destructor would otherwise
    // release it a second time.
    allocator.Detach();
    if (!failure.direct3dHeld) {
      EXPECT_TRUE(platform.Calls().empty()) << "an object that made nothing released something";
    }
    for (std::size_t index = direct3dBefore; index < platform.Direct3DObjects().size(); ++index) {
      EXPECT_TRUE(platform.Direct3DObjects()[index]->Destroyed());
    }
  }
}

struct DisplayModeCase {
  const char* name;
  bool queryFails;
  D3DFORMAT backBufferFormat;
};

// Reads back the parameters the fake recorded for CreateDevice. The allocator is made inside the
// loop, so each pass has a Direct3D object with exactly one creation in it.
TEST_F(AllocatorObjectTest, DeviceIsWindowedWithTheDesktopFormatAndTheWindowsClientSize) {
  const DisplayModeCase cases[] = {
      {"display mode read", false, D3DFMT_R5G6B5},
      {"display mode unreadable: the desktop's format", true, D3DFMT_UNKNOWN},
  };
  // The Direct3D object comes into being inside the constructor, so its desktop format has to be
  // set from this hook. It stays R5G6B5 in the second case too, where the failed query must lead
  // to D3DFMT_UNKNOWN instead.
  platform.onDirect3DCreated = [](FakeDirect3D& direct3d) { direct3d.displayFormat = D3DFMT_R5G6B5; };
  for (const DisplayModeCase& entry : cases) {
    SCOPED_TRACE(entry.name);
    platform.ClearFailures();
    if (entry.queryFails) platform.FailAlways("GetAdapterDisplayMode", D3DERR_INVALIDCALL);
    const ComPtr<IVMRSurfaceAllocator9> allocator = ConstructOrFail();
    FakeDirect3D& direct3d = *platform.Direct3DObjects().back();
    ASSERT_EQ(direct3d.creations.size(), 1u);
    const fakes::CreateDeviceRecord& creation = direct3d.creations.front();

    EXPECT_EQ(creation.adapter, D3DADAPTER_DEFAULT);
    EXPECT_EQ(creation.type, D3DDEVTYPE_HAL);
    EXPECT_EQ(creation.focusWindow, window);
    // Compared for equality, so an added flag fails as well. D3DCREATE_MULTITHREADED has Direct3D
    // guard its own calls, which a device used from more than one thread needs.
    EXPECT_EQ(creation.behaviorFlags, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED);

    const D3DPRESENT_PARAMETERS& parameters = creation.parameters;
    EXPECT_EQ(parameters.BackBufferWidth, 0u);
    EXPECT_EQ(parameters.BackBufferHeight, 0u);
    EXPECT_EQ(parameters.BackBufferFormat, entry.backBufferFormat);
    // Direct3D 9 takes a count of 0 as one back buffer, the number that D3DSWAPEFFECT_COPY below
    // allows.
    EXPECT_EQ(parameters.BackBufferCount, 0u);
    EXPECT_EQ(parameters.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(parameters.MultiSampleQuality, 0u);
    EXPECT_EQ(parameters.SwapEffect, D3DSWAPEFFECT_COPY);
    EXPECT_EQ(parameters.hDeviceWindow, window);
    EXPECT_EQ(parameters.Windowed, TRUE);
    EXPECT_EQ(parameters.EnableAutoDepthStencil, FALSE);
    EXPECT_EQ(parameters.AutoDepthStencilFormat, D3DFMT_UNKNOWN);
    EXPECT_EQ(parameters.Flags, 0u);
    // Must be 0 for a windowed device, which runs at the desktop's refresh rate.
    EXPECT_EQ(parameters.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(parameters.PresentationInterval, 0u);

    // A back buffer of size 0 takes the window's client size.
    EXPECT_EQ(direct3d.LastDevice()->BackBuffer()->Width(), 800u);
    EXPECT_EQ(direct3d.LastDevice()->BackBuffer()->Height(), 600u);
  }
}

// --- OpenDevice -----------------------------------------------------------------

TEST_F(AllocatorObjectTest, OpenDeviceReleasesTheOldDeviceBeforeCreatingTheNewOne) {
  const ComPtr<IVMRSurfaceAllocator9> allocator = ConstructOrFail();
  CAllocator& object = Access::Of(allocator.Get());
  FakeDirect3D& direct3d = OnlyDirect3D();
  FakeDevice* const old = direct3d.LastDevice();
  FakeSurface* const oldTarget = old->BackBuffer();
  // Resized between the two devices, so the rectangle and the back buffer width checked below can
  // come from the second opening alone.
  platform.SetClientRect(window, kResized);

  platform.ClearLog();
  ASSERT_EQ(OpenDevice(object), S_OK);
  ASSERT_EQ(direct3d.devices.size(), 2u);
  FakeDevice* const fresh = direct3d.LastDevice();

  // The log was cleared after the first device was made, so the CreateDevice found in it is the
  // second one. The old device's last release must have the smaller index.
  const int oldGone = testing::IndexOfFinalRelease(platform, old);
  ASSERT_GE(oldGone, 0) << "the old device was not released";
  EXPECT_LT(oldGone, testing::IndexOfCall(platform, "CreateDevice"));
  EXPECT_EQ(Access::device(object).Get(), static_cast<IDirect3DDevice9*>(fresh));
  EXPECT_EQ(Access::renderTarget(object).Get(), static_cast<IDirect3DSurface9*>(fresh->BackBuffer()));
  EXPECT_TRUE(oldTarget->Destroyed()) << "the old device's render target was kept";
  EXPECT_TRUE(SameRect(Access::deviceClientRect(object), kResized));
  EXPECT_EQ(fresh->BackBuffer()->Width(), 1024u);
  EXPECT_EQ(Access::direct3d(object).Get(), static_cast<IDirect3D9*>(&direct3d)) << "made once, kept";
}

TEST_F(AllocatorObjectTest, OpenDeviceReadsAnUnreadableClientRectangleAsZeros) {
  const ComPtr<IVMRSurfaceAllocator9> allocator = ConstructOrFail();
  CAllocator& object = Access::Of(allocator.Get());
  ASSERT_TRUE(SameRect(Access::deviceClientRect(object), kClient));

  // Arranged after construction, so deviceClientRect already holds kClient and the failed read has
  // something to overwrite. The device is still opened: an unreadable rectangle is not an error
  // here.
  platform.FailAlways("GetClientRect", E_FAIL);
  ASSERT_EQ(OpenDevice(object), S_OK);
  EXPECT_TRUE(SameRect(Access::deviceClientRect(object), kNoRect)) << "the previous device's rectangle was kept";
}

// One failing step of OpenDevice and what the object holds afterwards: whether a new device is
// there, and whether the render target member still points at the old back buffer.
struct OpenDeviceFailure {
  const char* name;
  const char* call;
  HRESULT code;
  bool newDeviceHeld;
  bool oldTargetKept;
};

// The old device is gone in both rows, as it is released before either call. The render target
// differs: a refused CreateDevice returns with the old one still held, a refused GetRenderTarget
// leaves null.
TEST_F(AllocatorObjectTest, FailedOpenDeviceReportsTheFailingCall) {
  const OpenDeviceFailure failures[] = {
      {"device creation fails", "CreateDevice", kDeviceRefused, false, true},
      {"render target unavailable", "GetRenderTarget", kTargetRefused, true, false},
  };
  for (const OpenDeviceFailure& failure : failures) {
    SCOPED_TRACE(failure.name);
    platform.ClearFailures();
    const ComPtr<IVMRSurfaceAllocator9> allocator = ConstructOrFail();
    CAllocator& object = Access::Of(allocator.Get());
    FakeDirect3D& direct3d = *platform.Direct3DObjects().back();
    FakeDevice* const old = direct3d.LastDevice();
    // Typed as the interface, so that the choice between it and nullptr below has the type Get()
    // is compared with.
    IDirect3DSurface9* const oldTarget = old->BackBuffer();

    platform.FailAlways(failure.call, failure.code);
    EXPECT_EQ(OpenDevice(object), failure.code);
    EXPECT_TRUE(old->Destroyed());
    EXPECT_EQ(static_cast<bool>(Access::device(object)), failure.newDeviceHeld);
    if (failure.newDeviceHeld) {
      EXPECT_EQ(Access::device(object).Get(), static_cast<IDirect3DDevice9*>(direct3d.LastDevice()));
    }
    EXPECT_EQ(Access::renderTarget(object).Get(), failure.oldTargetKept ? oldTarget : nullptr);
  }
}

// --- ReleaseSurfaces ------------------------------------------------------------

struct SurfaceListCase {
  const char* name;
  std::vector<bool> held;  // which entries hold a surface
};

// The list is filled by hand, without a renderer, so that it can have a gap. An empty entry must
// be passed over, and an empty list must not keep the copy texture from being released.
TEST_F(AllocatorObjectTest, ReleaseSurfacesEmptiesEveryEntryAndTheCopyTexture) {
  const SurfaceListCase cases[] = {
      {"three entries, the middle one empty", {true, false, true}},
      {"no entries", {}},
  };
  for (const SurfaceListCase& entry : cases) {
    SCOPED_TRACE(entry.name);
    const ComPtr<IVMRSurfaceAllocator9> allocator = ConstructOrFail();
    CAllocator& object = Access::Of(allocator.Get());
    FakeDevice* const device = platform.Direct3DObjects().back()->LastDevice();
    SurfaceList& surfaces = Access::surfaces(object);
    ASSERT_TRUE(surfaces.Resize(entry.held.size()));
    std::vector<FakeSurface*> made;
    for (std::size_t index = 0; index < entry.held.size(); ++index) {
      if (!entry.held[index]) continue;
      FakeSurface* const surface = platform.Make<FakeSurface>(device, UINT{640}, UINT{360}, D3DFMT_X8R8G8B8);
      *surfaces[index].ReleaseAndGetAddressOf() = surface;
      made.push_back(surface);
    }
    // Made by the fake device rather than by platform.Make, so that it appears in texturesCreated
    // and its release can be counted.
    ASSERT_EQ(device->CreateTexture(640, 360, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                    Access::copyTexture(object).ReleaseAndGetAddressOf(), nullptr),
              S_OK);
    FakeTexture* const copyTexture = device->texturesCreated.back();

    platform.ClearLog();
    Access::ReleaseSurfaces(object);
    // Entries are emptied, not removed: three entries remain three, each of them null.
    EXPECT_EQ(surfaces.Size(), entry.held.size()) << "the list keeps its length";
    for (std::size_t index = 0; index < surfaces.Size(); ++index) EXPECT_FALSE(surfaces[index]) << index;
    for (FakeSurface* const surface : made) {
      EXPECT_EQ(testing::ReleaseCount(platform, surface), 1);
      EXPECT_TRUE(surface->Destroyed());
    }
    EXPECT_FALSE(Access::copyTexture(object));
    EXPECT_EQ(testing::ReleaseCount(platform, copyTexture), 1);
    // Counts the releases of any object: 2 surfaces and the texture make 3 in the first case, the
    // texture alone makes 1 in the second.
    EXPECT_EQ(platform.CountCalls("Release"), static_cast<int>(made.size()) + 1) << "released something else";
    EXPECT_TRUE(Access::LockIsFree(object));
  }
}

// A surface that reports, as it is released, whether another thread could take the lock.
class LockProbingSurface : public FakeSurface {
 public:
  LockProbingSurface(FakeDevice* owner, CAllocator& object)
      : FakeSurface(owner, 640, 360, D3DFMT_X8R8G8B8), object_(object) {}
  // Probes the lock before passing the call on, while ReleaseSurfaces is still in the middle of
  // its work; the base call may be the last release.
  ULONG STDMETHODCALLTYPE Release() override {
    lockFreeAtRelease = Access::LockIsFree(object_);
    return FakeSurface::Release();
  }
  // Starts as true, the failing answer, so the test can't pass if Release was never called.
  bool lockFreeAtRelease = true;

 private:
  CAllocator& object_;
};

TEST_F(AllocatorObjectTest, ReleaseSurfacesHoldsTheLockWhileItReleases) {
  const ComPtr<IVMRSurfaceAllocator9> allocator = ConstructOrFail();
  CAllocator& object = Access::Of(allocator.Get());
  auto* const surface = platform.Make<LockProbingSurface>(OnlyDirect3D().LastDevice(), object);
  ASSERT_TRUE(Access::surfaces(object).Resize(1));
  *Access::surfaces(object)[0].ReleaseAndGetAddressOf() = surface;

  Access::ReleaseSurfaces(object);
  EXPECT_TRUE(surface->Destroyed());
  EXPECT_FALSE(surface->lockFreeAtRelease) << "GetSurface on another thread could hand out a surface being released";
}

// --- COM identity and the reference count ----------------------------------------

enum class Through { kAllocator, kPresenter };

// One QueryInterface call: the interface it is made through, the identifier asked for, and which
// of the two pointers must come back.
struct InterfaceQuery {
  const char* name;
  Through through;
  const IID* iid;
  Through answer;
};

// COM tells objects apart by their IUnknown pointer, so both interfaces must answer that query
// with the same one: here the allocator's, even when the presenter is asked.
TEST_F(AllocatorObjectTest, QueryInterfaceAnswersBothInterfacesOfOneObject) {
  const InterfaceQuery queries[] = {
      {"allocator -> allocator", Through::kAllocator, &platform::kIidSurfaceAllocator9, Through::kAllocator},
      {"allocator -> presenter", Through::kAllocator, &platform::kIidImagePresenter9, Through::kPresenter},
      {"allocator -> IUnknown", Through::kAllocator, &platform::kIidUnknown, Through::kAllocator},
      {"presenter -> allocator", Through::kPresenter, &platform::kIidSurfaceAllocator9, Through::kAllocator},
      {"presenter -> presenter", Through::kPresenter, &platform::kIidImagePresenter9, Through::kPresenter},
      {"presenter -> IUnknown", Through::kPresenter, &platform::kIidUnknown, Through::kAllocator},
  };
  const ComPtr<IVMRSurfaceAllocator9> allocator = ConstructOrFail();
  IVMRImagePresenter9* const presenter = Access::presenter(Access::Of(allocator.Get()));
  // The two interfaces lie at different addresses in the object. If they were equal, the
  // comparisons below couldn't tell a right answer from a wrong one.
  ASSERT_NE(static_cast<void*>(presenter), static_cast<void*>(allocator.Get()));
  const auto pointerOf = [&](Through which) -> IUnknown* {
    if (which == Through::kAllocator) return allocator.Get();
    return presenter;
  };

  for (const InterfaceQuery& query : queries) {
    SCOPED_TRACE(query.name);
    void* answer = nullptr;
    ASSERT_EQ(pointerOf(query.through)->QueryInterface(*query.iid, &answer), S_OK);
    const void* const expected = query.answer == Through::kAllocator ? static_cast<const void*>(allocator.Get())
                                                                     : static_cast<const void*>(presenter);
    EXPECT_EQ(answer, expected);
    // The answer carries one reference of its own.
    EXPECT_EQ(allocator->AddRef(), 3u);
    // Gives back the query's reference through the answer itself. The count goes 3, 2, 1 over
    // these lines: the owner, the answer and the AddRef above, so each row starts again from 1.
    EXPECT_EQ(static_cast<IUnknown*>(answer)->Release(), 2u);
    EXPECT_EQ(allocator->Release(), 1u);
  }
}

TEST_F(AllocatorObjectTest, QueryInterfaceRefusesOtherInterfacesAndNullOutPointers) {
  // Differs from the allocator's identifier in its last byte only.
  constexpr IID kNearlyAllocator = {0x8D5148EA, 0x3F5D, 0x46CF, {0x9D, 0xF1, 0xD1, 0xB8, 0x96, 0xEE, 0xDB, 0x1E}};
  const IID* const refused[] = {&platform::kIidSurfaceAllocatorNotify9, &platform::kIidDirect3DTexture9,
                                &kNearlyAllocator};
  const ComPtr<IVMRSurfaceAllocator9> allocator = ConstructOrFail();
  IUnknown* const interfaces[] = {allocator.Get(), Access::presenter(Access::Of(allocator.Get()))};

  for (IUnknown* const through : interfaces) {
    for (const IID* const iid : refused) {
      // Gives answer a non-null start, so the null checked afterwards must have been written by
      // the refused query.
      int untouched = 0;
      void* answer = &untouched;
      EXPECT_EQ(through->QueryInterface(*iid, &answer), E_NOINTERFACE);
      EXPECT_EQ(answer, nullptr);
    }
    // Asks for an interface the object does have, so E_POINTER can be due to the null out pointer
    // alone.
    EXPECT_EQ(through->QueryInterface(platform::kIidUnknown, nullptr), E_POINTER);
  }
  EXPECT_EQ(allocator->AddRef(), 2u) << "a refused query changed the count";
  EXPECT_EQ(allocator->Release(), 1u);
}

// One AddRef or Release, the interface it goes through, and the count it must return.
struct CountStep {
  Through through;
  bool addRef;
  ULONG expected;
};

// The count runs 2, 3, 2, 1, 2, 1. Separate counts would already answer 2 at the second step, and
// the last two steps add a reference through the presenter and drop it through the allocator. It
// ends at 1, the fixture pointer's own.
TEST_F(AllocatorObjectTest, BothInterfacesShareOneReferenceCount) {
  const CountStep steps[] = {
      {Through::kAllocator, true, 2}, {Through::kPresenter, true, 3}, {Through::kAllocator, false, 2},
      {Through::kPresenter, false, 1}, {Through::kPresenter, true, 2}, {Through::kAllocator, false, 1},
  };
  const ComPtr<IVMRSurfaceAllocator9> allocator = ConstructOrFail();
  IUnknown* const interfaces[] = {allocator.Get(), Access::presenter(Access::Of(allocator.Get()))};
  for (std::size_t index = 0; index < std::size(steps); ++index) {
    const CountStep& step = steps[index];
    IUnknown* const through = interfaces[step.through == Through::kAllocator ? 0 : 1];
    EXPECT_EQ(step.addRef ? through->AddRef() : through->Release(), step.expected) << "step " << index;
  }
  EXPECT_FALSE(OnlyDirect3D().Destroyed());
}

TEST_F(AllocatorObjectTest, LastReleaseThroughThePresenterDestroysTheObject) {
  ComPtr<IVMRSurfaceAllocator9> allocator = ConstructOrFail();
  IVMRImagePresenter9* const presenter = Access::presenter(Access::Of(allocator.Get()));
  // Hands the one reference over to the presenter pointer, whose Release below is then the last,
  // and keeps the smart pointer from releasing it again.
  allocator.Detach();
  EXPECT_EQ(presenter->Release(), 0u);
  EXPECT_TRUE(OnlyDirect3D().Destroyed());
}

// Four threads make 80,000 AddRef and Release pairs on one count. The test's own reference keeps
// it at 1 or more throughout, so the object can't be destroyed midway, and a lost update would
// show in the final count.
TEST_F(AllocatorObjectTest, ConcurrentAddRefAndReleaseLoseNoCount) {
  constexpr int kThreads = 4;
  constexpr int kPairs = 20000;
  const ComPtr<IVMRSurfaceAllocator9> allocator = ConstructOrFail();
  IUnknown* const interfaces[] = {allocator.Get(), Access::presenter(Access::Of(allocator.Get()))};
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    // Threads 0 and 2 go through the allocator, 1 and 3 through the presenter, so both interfaces'
    // methods compete for the count.
    IUnknown* const through = interfaces[thread % 2];
    threads.emplace_back([through] {
      for (int pair = 0; pair < kPairs; ++pair) {
        through->AddRef();
        through->Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(allocator->AddRef(), 2u);
  EXPECT_EQ(allocator->Release(), 1u);
  EXPECT_FALSE(OnlyDirect3D().Destroyed());
}

// --- destruction ----------------------------------------------------------------

struct Released {
  const char* what;
  const fakes::FakeObject* object;
};

// Fills each member that holds a reference, then lets the object go and reads the order of the
// final releases from the log.
TEST_F(AllocatorObjectTest, DestructionReleasesWhatTheDeviceMadeBeforeTheDevice) {
  ComPtr<IVMRSurfaceAllocator9> allocator = ConstructOrFail();
  CAllocator& object = Access::Of(allocator.Get());
  FakeDirect3D& direct3d = OnlyDirect3D();
  FakeDevice* const device = direct3d.LastDevice();

  // Every resource is held by the allocator alone, so each one's last release is the allocator's.
  auto* const renderer = platform.Make<fakes::FakeRenderer>();
  // Retain takes a reference of its own, so the line below can give back the one the renderer was
  // made with and leave the allocator's as the last.
  Access::notify(object) = ComPtr<IVMRSurfaceAllocatorNotify9>::Retain(renderer->Notify());
  renderer->Release();
  // Takes the place of the device's back buffer as render target, so that its final release can be
  // attributed to the allocator's member.
  FakeSurface* const target = platform.Make<FakeSurface>(device, UINT{800}, UINT{600}, D3DFMT_X8R8G8B8);
  *Access::renderTarget(object).ReleaseAndGetAddressOf() = target;
  ASSERT_TRUE(Access::surfaces(object).Resize(2));
  FakeSurface* const first = platform.Make<FakeSurface>(device, UINT{640}, UINT{360}, D3DFMT_YUY2);
  FakeSurface* const second = platform.Make<FakeSurface>(device, UINT{640}, UINT{360}, D3DFMT_YUY2);
  *Access::surfaces(object)[0].ReleaseAndGetAddressOf() = first;
  *Access::surfaces(object)[1].ReleaseAndGetAddressOf() = second;
  ASSERT_EQ(device->CreateTexture(640, 360, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                  Access::copyTexture(object).ReleaseAndGetAddressOf(), nullptr),
            S_OK);
  // Has the scene make its vertex buffer, which would otherwise be missing from the order checked
  // below.
  ASSERT_EQ(Access::scene(object).Prepare(device, window, 0, 0), S_OK);
  ASSERT_EQ(device->vertexBuffersCreated.size(), 1u);

  // The required order, first to last. What the device made comes before the device, and the
  // device before the Direct3D object that made it.
  const Released order[] = {
      {"copy texture", device->texturesCreated.front()},
      {"first surface", first},
      {"second surface", second},
      {"vertex buffer", device->vertexBuffersCreated.front()},
      {"render target", target},
      {"notify", renderer},
      {"device", device},
      {"direct3d", &direct3d},
  };
  // Drops the releases made while setting up, such as that of the renderer's first reference, so
  // that the counts below cover destruction alone.
  platform.ClearLog();
  EXPECT_EQ(allocator->Release(), 0u);
  allocator.Detach();

  // Below any valid index, so the first entry passes even if its release opens the log. Each later
  // one must have a larger index than the one before it, which proves the whole sequence.
  int previous = -1;
  for (const Released& entry : order) {
    SCOPED_TRACE(entry.what);
    EXPECT_EQ(testing::ReleaseCount(platform, entry.object), 1);
    const int index = testing::IndexOfFinalRelease(platform, entry.object);
    ASSERT_GE(index, 0) << "never released to zero";
    EXPECT_GT(index, previous) << "released out of order";
    previous = index;
  }
}

}  // namespace
}  // namespace vexturn::allocator
