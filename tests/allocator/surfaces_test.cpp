// Surface allocation: InitializeDevice (power-of-two sizes, the offscreen and
// copy-texture fallback), GetSurface and TerminateDevice.
#include <cstring>

#include "tests/allocator/attached_allocator.h"

namespace vexturn::allocator {
namespace {

using fakes::AllocationInfo;
using fakes::FakeSurface;
using fakes::FakeTexture;
using fakes::RendererSession;

// These tests drive the allocator through a session with a fake renderer and judge it from three
// sides: the returned code, the allocator's own state read through Access, and the calls and
// objects the fakes recorded. The usual path is to attach, allocate once so there is something to
// lose, change what the device or renderer permits, clear the log and call again. Where a case
// needs a fresh allocator, the loop builds its own session and tears it down before the next case.
// Failures and refusals are armed only after the setup that must succeed.
constexpr DWORD kPow2 = D3DPTEXTURECAPS_POW2;

class SurfacesTest : public AttachedAllocatorTest {
 protected:
  // The record goes in by reference, so callers see what the allocator rewrites in it. The count
  // is a by-value copy, so a count written back is dropped; tests that check it call
  // InitializeDevice themselves.
  HRESULT Initialize(VMR9AllocationInfo& info, DWORD count) {
    return session.Allocator()->InitializeDevice(0, &info, &count);
  }
  // An empty list also passes here, so a caller that means "entries present but released" has to
  // check the length as well.
  bool AllEntriesEmpty() {
    SurfaceList& list = Access::surfaces(Allocator());
    for (std::size_t index = 0; index < list.Size(); ++index) {
      if (list[index]) return false;
    }
    return true;
  }
  // Unlike its counterpart above, this fails on an empty list: a list that was dropped altogether
  // must not count as kept.
  bool AllEntriesHeld() {
    SurfaceList& list = Access::surfaces(Allocator());
    for (std::size_t index = 0; index < list.Size(); ++index) {
      if (!list[index]) return false;
    }
    return list.Size() != 0;
  }
  // The quad the scene draws for a frame: the vertices are placed by the frame,
  // so one square frame is drawn first (letterboxed, the whole picture shows),
  // from a texture of the device that stands in for the renderer's surface.
  const scene::SceneVertex* Vertices() {
    // The 16 by 16 size of this texture does not enter the expected coordinates, which follow from
    // the allocation's sizes alone. Each call draws another frame and gives its texture back, so
    // callers allocate first and look at draw counts elsewhere. The check below is an EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    FakeTexture* const frame = platform.Make<FakeTexture>(&Device(), 16, 16, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
    EXPECT_EQ(Access::scene(Allocator()).Render(&Device(), frame, SIZE{1, 1}), S_OK);
    frame->Release();
    return Access::scene(Allocator()).Vertices();
  }
};

// Comparing the bytes catches a change to any field of the record without naming each one.
bool SameRecord(const VMR9AllocationInfo& a, const VMR9AllocationInfo& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// --- InitializeDevice: arguments and state ------------------------------------

TEST_F(SurfacesTest, BadArgumentsAreRefusedBeforeAnythingChanges) {
  // Which of the allocator's interfaces is taken away after the good first allocation and before
  // the call under test.
  enum class Break { kNone, kNoDevice, kNoNotify };
  struct Case {
    const char* name;
    bool nullRecord;
    bool nullCount;
    DWORD count;
    Break state;
    HRESULT expected;
  };
  // The combined rows fix the order of the checks: null pointers come first, and a count of zero
  // is refused with E_INVALIDARG even when the missing device alone would give E_FAIL.
  const Case cases[] = {
      {"null count", false, true, 2, Break::kNone, E_POINTER},
      {"null record", true, false, 2, Break::kNone, E_POINTER},
      {"both null", true, true, 2, Break::kNone, E_POINTER},
      {"zero buffers", false, false, 0, Break::kNone, E_INVALIDARG},
      {"zero buffers without a device", false, false, 0, Break::kNoDevice, E_INVALIDARG},
      {"no device", false, false, 2, Break::kNoDevice, E_FAIL},
      {"no notification interface", false, false, 2, Break::kNoNotify, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RendererSession local(platform, platform.AddWindow(kClient));
    ASSERT_EQ(local.Attach(0, 0), S_OK);
    ASSERT_EQ(local.Allocate(AllocationInfo(640, 360), 3), S_OK);
    CAllocator& allocator = Access::Of(local.Allocator());
    if (c.state == Break::kNoDevice) Access::device(allocator).Reset();
    if (c.state == Break::kNoNotify) Access::notify(allocator).Reset();
    // Cleared after the interfaces are dropped, so that the empty log expected below speaks for
    // InitializeDevice alone.
    platform.ClearLog();

    VMR9AllocationInfo record = AllocationInfo(640, 360);
    const VMR9AllocationInfo before = record;
    DWORD count = c.count;
    EXPECT_EQ(local.Allocator()->InitializeDevice(0, c.nullRecord ? nullptr : &record, c.nullCount ? nullptr : &count),
              c.expected);
    EXPECT_TRUE(SameRecord(record, before));
    EXPECT_EQ(count, c.count);
    EXPECT_TRUE(platform.CallNames().empty()) << "no device or renderer call";
    SurfaceList& list = Access::surfaces(allocator);
    // Three is the length from the first allocation, while the refused calls asked for two or
    // zero. A list resized before the arguments were checked would show here.
    ASSERT_EQ(list.Size(), 3u);
    for (std::size_t index = 0; index < list.Size(); ++index) EXPECT_TRUE(list[index]) << "entry " << index;
    local.Teardown();
  }
}

TEST_F(SurfacesTest, FailingDeviceCapsEndTheCallWithTheirCode) {
  AttachAndAllocate();
  // The count starts when the failure is armed, so this hits the next query for the capabilities
  // and not one made while allocating above.
  platform.FailNth("GetDeviceCaps", 1, D3DERR_NOTAVAILABLE);
  platform.ClearLog();
  VMR9AllocationInfo record = AllocationInfo(640, 360);
  EXPECT_EQ(Initialize(record, 2), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(platform.CountCalls("AllocateSurfaceHelper"), 0);
  // Flags still at zero show that the capabilities are read before the record is prepared for the
  // texture request, and so before the earlier surfaces are let go.
  EXPECT_EQ(record.dwFlags, 0u);
  EXPECT_TRUE(AllEntriesHeld()) << "the earlier surfaces are kept";
}

TEST_F(SurfacesTest, SuccessStoresTheClientRectangleAndPreparesTheSceneWithTheLatestMargin) {
  Attach(90, 10);
  constexpr RECT kResized{0, 0, 1024, 600};
  platform.SetClientRect(window, kResized);
  // The margin changes from 10 to 30 while no surfaces exist yet. The allocator has to remember it
  // and hand it to the scene at the allocation below, not the value given at attach.
  ASSERT_EQ(session.Resize(30), S_OK);
  platform.ClearLog();

  ASSERT_EQ(session.Allocate(AllocationInfo(640, 360), 2), S_OK);
  const RECT stored = Access::lastClientRect(Allocator());
  EXPECT_EQ(stored.right, kResized.right);
  EXPECT_EQ(stored.bottom, kResized.bottom);
  EXPECT_EQ(Access::scene(Allocator()).BottomMargin(), 30);
  EXPECT_TRUE(Access::scene(Allocator()).HasVertexBuffer());
  EXPECT_NE(session.AllocatedRecord().dwFlags & VMR9AllocFlag_TextureSurface, 0u);
  EXPECT_EQ(platform.CountCalls("CreateVertexBuffer"), 1);
}

TEST_F(SurfacesTest, FailingScenePreparationIsAnsweredAndTheSurfacesStay) {
  Attach();
  platform.FailNth("CreateVertexBuffer", 1, E_OUTOFMEMORY);
  VMR9AllocationInfo record = AllocationInfo(640, 360);
  EXPECT_EQ(Initialize(record, 3), E_OUTOFMEMORY);
  // The scene is prepared after the renderer has made the surfaces, so its failure comes when the
  // list is already filled. The entries are not rolled back, although the caller receives an
  // error.
  EXPECT_TRUE(AllEntriesHeld());
}

// --- power-of-two textures ------------------------------------------------------

TEST_F(SurfacesTest, RestrictedDeviceRoundsSizesUpAndShowsOnlyThePicture) {
  struct Case {
    DWORD width;
    DWORD height;
    DWORD textureWidth;
    DWORD textureHeight;
  };
  // Each side is rounded by itself: 640 by 480 gives 1024 by 512, and 1024 stays as it is while
  // 1025 becomes 2048. A side of 0 becomes 1, the smallest power of two, and 0x80000000 is the
  // largest one a DWORD can hold.
  const Case cases[] = {
      {640, 480, 1024, 512}, {0, 1, 1, 1},         {2, 3, 2, 4},
      {1024, 1025, 1024, 2048}, {1025, 1024, 2048, 1024}, {0x80000000u, 5, 0x80000000u, 8},
  };
  Attach();
  // Setting this after the attach is enough, because the capabilities are read again at each
  // InitializeDevice.
  Device().textureCaps = kPow2;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " by " << c.height);
    VMR9AllocationInfo record = AllocationInfo(c.width, c.height);
    ASSERT_EQ(Initialize(record, 1), S_OK);
    EXPECT_EQ(record.dwWidth, c.textureWidth);
    EXPECT_EQ(record.dwHeight, c.textureHeight);
    EXPECT_EQ(Renderer().allocationRequests.back().dwWidth, c.textureWidth) << "the service makes the larger size";
    EXPECT_EQ(Renderer().allocationRequests.back().dwHeight, c.textureHeight);

    // For 640 by 480 this gives u = 640 / 1024 = 0.625 and v = 480 / 512 = 0.9375. Dividing by a
    // power of two is exact for these sizes, so the coordinates can be compared without a
    // tolerance.
    const float u = static_cast<float>(c.width) / static_cast<float>(c.textureWidth);
    const float v = static_cast<float>(c.height) / static_cast<float>(c.textureHeight);
    // The corners come in the order top left, bottom left, top right, bottom right.
    const float expected[4][2] = {{0.0f, 0.0f}, {0.0f, v}, {u, 0.0f}, {u, v}};
    for (int vertex = 0; vertex < 4; ++vertex) {
      EXPECT_EQ(Vertices()[vertex].u, expected[vertex][0]) << "vertex " << vertex;
      EXPECT_EQ(Vertices()[vertex].v, expected[vertex][1]) << "vertex " << vertex;
    }
  }
}

TEST_F(SurfacesTest, SidesTooLargeToRoundAreRefusedInsteadOfLoopingForEver) {
  struct Case {
    DWORD width;
    DWORD height;
  };
  // The next power of two above 0x80000000 is 2 to the 32nd, which does not fit in a DWORD:
  // doubling wraps to 0 and would stay below the wanted side. One row has only the width too
  // large, one only the height, one both.
  const Case cases[] = {{0x80000001u, 16}, {16, 0x80000001u}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
  AttachAndAllocate();
  Device().textureCaps = kPow2;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " by " << c.height);
    platform.ClearLog();
    VMR9AllocationInfo record = AllocationInfo(c.width, c.height);
    const VMR9AllocationInfo before = record;
    EXPECT_EQ(Initialize(record, 2), E_INVALIDARG);
    EXPECT_TRUE(SameRecord(record, before));
    EXPECT_EQ(platform.CountCalls("AllocateSurfaceHelper"), 0);
    EXPECT_TRUE(AllEntriesHeld()) << "nothing was released";
    // The allocation before the restriction showed the whole texture. A refused call must leave
    // those coordinates alone, as the old surfaces are still the ones to be drawn.
    EXPECT_EQ(Vertices()[3].u, 1.0f);
  }
}

TEST_F(SurfacesTest, UnrestrictedDeviceKeepsTheSizesAndDrawsTheWholeTexture) {
  Attach();
  Device().textureCaps = kPow2;
  VMR9AllocationInfo restricted = AllocationInfo(640, 480);
  ASSERT_EQ(Initialize(restricted, 1), S_OK);
  // The coordinates must really be shortened here, to 0.625, or the check for 1 below would pass
  // even if nothing were reset.
  ASSERT_LT(Vertices()[3].u, 1.0f);

  // The next device has no restriction: whatever the size, the record and the
  // whole-texture coordinates come back.
  Device().textureCaps = 0;
  // The second width is one that a restricted device refuses; without the restriction there is no
  // rounding, so it goes through unchanged.
  for (const DWORD width : {640u, 0x80000001u}) {
    VMR9AllocationInfo record = AllocationInfo(width, 480);
    ASSERT_EQ(Initialize(record, 1), S_OK);
    EXPECT_EQ(record.dwWidth, width);
    EXPECT_EQ(record.dwHeight, 480u);
    const float expected[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int vertex = 0; vertex < 4; ++vertex) {
      EXPECT_EQ(Vertices()[vertex].u, expected[vertex][0]) << "vertex " << vertex;
      EXPECT_EQ(Vertices()[vertex].v, expected[vertex][1]) << "vertex " << vertex;
    }
  }
}

// --- the fallback -----------------------------------------------------------------

// Whatever the format, offscreen surfaces have no texture to draw from: each
// frame is converted into the copy texture. The renderer's service writes back
// the count it made (none after the refusal), so the second request must carry
// the count asked for again.
TEST_F(SurfacesTest, RefusedTexturesFallBackToOffscreenSurfacesAndACopyTexture) {
  WithoutOwnConversion();  // the device's conversion of YUV frames
  struct Case {
    const char* name;
    D3DFORMAT format;
    DWORD flags;
    HRESULT expected;
    std::size_t requests;
  };
  // The last number is how many times the renderer is asked: once for textures and, if that is
  // refused, once for offscreen surfaces. A caller that wants a render target gets the first
  // refusal back as the answer.
  const Case cases[] = {
      {"four-character code", D3DFMT_YUY2, 0, S_OK, 2},
      {"another four-character code", D3DFMT_UYVY, 0, S_OK, 2},
      {"24-bit RGB, which no texture holds", D3DFMT_R8G8B8, 0, S_OK, 2},
      {"32-bit RGB refused as a texture", D3DFMT_X8R8G8B8, 0, S_OK, 2},
      {"render target: no second try", D3DFMT_YUY2, VMR9AllocFlag_3DRenderTarget, D3DERR_NOTAVAILABLE, 1},
  };
  constexpr DWORD kAsked = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RendererSession local(platform, platform.AddWindow(kClient));
    ASSERT_EQ(local.Attach(0, 0), S_OK);
    CAllocator& allocator = Access::Of(local.Allocator());
    fakes::FakeDevice& device = *platform.Direct3DObjects().back()->LastDevice();
    device.displayFormat = D3DFMT_A8R8G8B8;  // neither the video's nor the back buffer's format
    local.Renderer().formatsRefusedAsTextures.insert(c.format);

    EXPECT_EQ(local.Allocate(AllocationInfo(720, 576, c.format, c.flags), kAsked), c.expected);
    const auto& requests = local.Renderer().allocationRequests;
    ASSERT_EQ(requests.size(), c.requests);
    EXPECT_EQ(requests.front().dwFlags, c.flags | VMR9AllocFlag_TextureSurface);
    for (const DWORD asked : local.Renderer().bufferCountsAsked) EXPECT_EQ(asked, kAsked) << "every request";
    // The scene is prepared only once surfaces exist, so a refused allocation makes no vertex
    // buffer.
    EXPECT_EQ(device.vertexBuffersCreated.size(), SUCCEEDED(c.expected) ? 1u : 0u) << "the scene is prepared";

    IDirect3DTexture9* const copy = Access::copyTexture(allocator).Get();
    if (FAILED(c.expected)) {
      EXPECT_EQ(copy, nullptr);
      EXPECT_TRUE(device.texturesCreated.empty());
      local.Teardown();
      continue;
    }
    // The comparison is for equality: the texture flag must be taken out before the second
    // request, not merely joined by the offscreen flag, while the caller's own flags stay.
    EXPECT_EQ(requests.back().dwFlags, c.flags | VMR9AllocFlag_OffscreenSurface);
    ASSERT_EQ(local.Surfaces().size(), kAsked);
    for (const auto& surface : local.Surfaces()) {
      EXPECT_EQ(static_cast<FakeSurface*>(surface.Get())->Container(), nullptr) << "a plain offscreen surface";
    }
    ASSERT_EQ(device.texturesCreated.size(), 1u);
    const FakeTexture* const made = device.texturesCreated.front();
    EXPECT_EQ(copy, made);
    EXPECT_EQ(made->Width(), 720u);
    EXPECT_EQ(made->Height(), 576u);
    // StretchRect can write only to a render target, and a render target has to live in the
    // default pool.
    EXPECT_EQ(made->Usage(), static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
    EXPECT_EQ(made->Format(), D3DFMT_A8R8G8B8);
    EXPECT_EQ(made->Pool(), D3DPOOL_DEFAULT);

    // Every frame is converted and drawn.
    ASSERT_EQ(local.StartPresenting(), S_OK);
    EXPECT_EQ(local.PresentFrames(2, kWide), S_OK);
    EXPECT_EQ(device.stretches.size(), 2u);
    EXPECT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.presents, 2);
    local.Teardown();
  }
}

TEST_F(SurfacesTest, FormatsMadeAsTexturesNeedNoCopyTexture) {
  WithoutOwnConversion();  // the device's conversion of YUV frames
  for (const D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_YUY2}) {
    SCOPED_TRACE(format);
    RendererSession local(platform, platform.AddWindow(kClient));
    ASSERT_EQ(local.Attach(0, 0), S_OK);
    ASSERT_EQ(local.Allocate(AllocationInfo(720, 576, format), 2), S_OK);
    // The first request succeeded, so neither a second request nor a copy texture follows, even
    // for a YUV format.
    EXPECT_EQ(local.Renderer().allocationRequests.size(), 1u);
    EXPECT_FALSE(Access::copyTexture(Access::Of(local.Allocator())));
    EXPECT_TRUE(platform.Direct3DObjects().back()->LastDevice()->texturesCreated.empty());
    local.Teardown();
  }
}

TEST_F(SurfacesTest, FailuresInTheFallbackAreAnsweredWithTheirCode) {
  WithoutOwnConversion();  // the device's conversion of YUV frames
  struct Case {
    const char* call;
    int nth;
    HRESULT code;
    bool copyTextureStays;
  };
  // The rows follow the order of the fallback: read the display's format, make the copy texture,
  // ask the renderer again. Only the last step fails with the copy texture already made, so only
  // there does it remain.
  const Case cases[] = {
      {"GetDisplayMode", 1, D3DERR_INVALIDCALL, false},
      {"CreateTexture", 1, D3DERR_OUTOFVIDEOMEMORY, false},
      {"AllocateSurfaceHelper", 2, E_OUTOFMEMORY, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    RendererSession local(platform, platform.AddWindow(kClient));
    ASSERT_EQ(local.Attach(0, 0), S_OK);
    ASSERT_EQ(local.Allocate(AllocationInfo(720, 576), 3), S_OK);  // earlier surfaces, to be released
    CAllocator& allocator = Access::Of(local.Allocator());
    local.Renderer().formatsRefusedAsTextures.insert(D3DFMT_YUY2);
    // Armed after the earlier allocation, so the second AllocateSurfaceHelper is the offscreen
    // request of the call below; the first is the refused texture request.
    platform.FailNth(c.call, c.nth, c.code);

    VMR9AllocationInfo record = AllocationInfo(720, 576, D3DFMT_YUY2);
    DWORD count = 2;
    EXPECT_EQ(local.Allocator()->InitializeDevice(0, &record, &count), c.code);
    SurfaceList& list = Access::surfaces(allocator);
    // The list already has the new length of two, not the earlier three, and its entries are
    // empty: the old surfaces are gone by the time the fallback fails and are not brought back.
    EXPECT_EQ(list.Size(), 2u);
    for (std::size_t index = 0; index < list.Size(); ++index) EXPECT_FALSE(list[index]) << "entry " << index;
    EXPECT_EQ(static_cast<bool>(Access::copyTexture(allocator)), c.copyTextureStays);
    if (c.copyTextureStays) {
      EXPECT_NE(record.dwFlags & VMR9AllocFlag_OffscreenSurface, 0u);
    }
    platform.ClearFailures();
    local.Teardown();
  }
}

TEST_F(SurfacesTest, ReallocationReleasesEverythingEarlierBeforeTheNewSurfacesAreMade) {
  AttachAndAllocate(0, D3DFMT_YUY2, 3);  // accepted as textures: no copy texture yet
  WithoutOwnConversion();
  Renderer().formatsRefusedAsTextures.insert(D3DFMT_YUY2);
  ASSERT_EQ(session.Allocate(AllocationInfo(720, 576, D3DFMT_YUY2), 3), S_OK);
  ASSERT_TRUE(Access::copyTexture(Allocator()));
  // Plain pointers take no reference; a reference held here would put off the very release the
  // test looks for. They serve to find each resource in the log.
  std::vector<const fakes::FakeObject*> earlier;
  for (const auto& surface : session.Surfaces()) earlier.push_back(static_cast<FakeSurface*>(surface.Get()));
  earlier.push_back(static_cast<FakeTexture*>(Access::copyTexture(Allocator()).Get()));
  // Positions in the log are compared below, so it must start with the allocation under test.
  platform.ClearLog();

  ASSERT_EQ(session.Allocate(AllocationInfo(640, 360), 2), S_OK);
  EXPECT_EQ(Access::surfaces(Allocator()).Size(), 2u) << "fewer buffers shorten the list";
  EXPECT_FALSE(Access::copyTexture(Allocator()));
  const int firstRequest = IndexOfCall(platform, "AllocateSurfaceHelper");
  ASSERT_GE(firstRequest, 0);
  for (const fakes::FakeObject* resource : earlier) {
    const int released = IndexOfFinalRelease(platform, resource);
    EXPECT_GE(released, 0);
    // Old and new surfaces must not exist side by side, so each final release has to come before
    // the renderer is asked for the first time.
    EXPECT_LT(released, firstRequest);
  }
}

// --- GetSurface and TerminateDevice -------------------------------------------------

TEST_F(SurfacesTest, GetSurfaceHandsOutOnlyHeldEntries) {
  struct Case {
    const char* name;
    DWORD index;
    bool nullOut;
    HRESULT expected;
  };
  // The last row shows that the out-pointer is checked before the index. The largest index would
  // slip through a bounds check that adds one to it or treats it as signed.
  const Case cases[] = {
      {"first", 0, false, S_OK},
      {"last", 2, false, S_OK},
      {"index equal to the length", 3, false, E_FAIL},
      {"largest index", 0xFFFFFFFFu, false, E_FAIL},
      {"null out-pointer", 0, true, E_POINTER},
      {"null out-pointer beyond the length", 3, true, E_POINTER},
  };
  AttachAndAllocate();
  IVMRSurfaceAllocator9* const allocator = session.Allocator();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A non-null marker that is only compared, never followed; it tells an untouched out-pointer
    // from one set to null.
    auto* const sentinel = reinterpret_cast<IDirect3DSurface9*>(std::uintptr_t{0x5EAF});
    IDirect3DSurface9* out = sentinel;
    // A surface that belongs to a texture shares the texture's reference count, so the count is
    // read from the container. Only the successful rows look it up, since the other indexes may
    // lie outside the renderer's list.
    const long before = c.expected == S_OK ? Renderer().surfacesMade[c.index]->Container()->References() : 0;
    EXPECT_EQ(allocator->GetSurface(0, c.index, 0, c.nullOut ? nullptr : &out), c.expected);
    if (c.expected == S_OK) {
      EXPECT_EQ(out, Renderer().surfacesMade[c.index]);
      EXPECT_EQ(Renderer().surfacesMade[c.index]->Container()->References(), before + 1) << "one reference added";
      out->Release();
    } else {
      EXPECT_EQ(out, sentinel) << "nothing written";
    }
    // Checked for each row, because the early returns must give up the lock as well.
    EXPECT_TRUE(Access::LockIsFree(Allocator()));
  }
}

TEST_F(SurfacesTest, EmptyEntriesAreNeverHandedOut) {
  enum class Emptied { kTerminateDevice, kDeviceRecreation };
  for (const Emptied how : {Emptied::kTerminateDevice, Emptied::kDeviceRecreation}) {
    SCOPED_TRACE(how == Emptied::kTerminateDevice ? "after TerminateDevice" : "after a device re-creation");
    RendererSession local(platform, platform.AddWindow(kClient));
    ASSERT_EQ(local.Attach(0, 0), S_OK);
    ASSERT_EQ(local.Allocate(AllocationInfo(640, 360), 3), S_OK);
    CAllocator& allocator = Access::Of(local.Allocator());
    if (how == Emptied::kTerminateDevice) {
      ASSERT_EQ(local.Terminate(), S_OK);
    } else {
      // Called directly, so the entries are emptied without a frame being presented and without
      // the renderer allocating again.
      ASSERT_EQ(Access::RecreateDevice(allocator), S_OK);
    }
    for (DWORD index = 0; index < 3; ++index) {
      auto* const sentinel = reinterpret_cast<IDirect3DSurface9*>(std::uintptr_t{0x5EAF});
      IDirect3DSurface9* out = sentinel;
      // After TerminateDevice these indexes are still within the list, so the length check alone
      // does not stop them: an empty entry has to give E_FAIL rather than success with a null
      // surface.
      EXPECT_EQ(local.Allocator()->GetSurface(0, index, 0, &out), E_FAIL) << "entry " << index;
      EXPECT_EQ(out, sentinel);
    }
    local.Teardown();
  }
}

TEST_F(SurfacesTest, TerminateDeviceReleasesSurfacesAndCopyTextureAndKeepsTheLength) {
  Attach();
  WithoutOwnConversion();
  Renderer().formatsRefusedAsTextures.insert(D3DFMT_YUY2);
  ASSERT_EQ(session.Allocate(AllocationInfo(720, 576, D3DFMT_YUY2), 3), S_OK);
  std::vector<FakeSurface*> made = Renderer().surfacesMade;
  FakeTexture* const copy = Device().texturesCreated.front();

  EXPECT_EQ(session.Terminate(), S_OK);
  // The length is checked first because the test for empty entries would also pass on a list of
  // length zero.
  EXPECT_EQ(Access::surfaces(Allocator()).Size(), 3u);
  EXPECT_TRUE(AllEntriesEmpty());
  EXPECT_FALSE(Access::copyTexture(Allocator()));
  for (const FakeSurface* surface : made) EXPECT_TRUE(surface->Gone());
  EXPECT_TRUE(copy->Destroyed());
  EXPECT_TRUE(Access::LockIsFree(Allocator()));
  EXPECT_EQ(session.Terminate(), S_OK) << "a second call finds nothing to release";
}

}  // namespace
}  // namespace vexturn::allocator
