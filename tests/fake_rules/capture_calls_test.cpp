// The fakes' rules for the calls that read a picture back: GetRenderTargetData,
// what Clear and a plain StretchRect leave in memory, the back buffer's format,
// COM's task allocator and the kernel's clock. The packed values are what Wine's
// Direct3D 9 and DXVK wrote under Wine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "tests/fake_rules/fake_device_test.h"
#include "tests/fakes/task_memory.h"

namespace vexturn::testing {
namespace {

using fakes::FakeDevice;
using fakes::FakeSurface;
using platform::ComPtr;

static_assert(sizeof(BITMAPINFOHEADER) == 40, "a DIB's header is Windows' 40 bytes");

// Each test starts with a 16 by 8 X8R8G8B8 device. The helpers reach into a fake surface's own
// memory, so a test can fill or inspect a render target that LockRect refuses.
class CaptureCallsTest : public FakeDeviceTest {
 protected:
  void SetUp() override { MakeDevice(D3DFMT_X8R8G8B8, RECT{0, 0, 16, 8}); }

  // Hands back level 0 alone; the texture's own reference ends with this call. The result is null
  // when the texture could not be made, so a caller that uses it unchecked relies on creation
  // having worked.
  ComPtr<IDirect3DSurface9> Level(UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    ComPtr<IDirect3DTexture9> texture = Texture(width, height, usage, format, pool);
    ComPtr<IDirect3DSurface9> level;
    if (texture) {
      EXPECT_EQ(texture->GetSurfaceLevel(0, level.ReleaseAndGetAddressOf()), S_OK);
    }
    return level;
  }
  // The surface must be a fake and x and y must lie inside it, as neither is checked. A 16-bit
  // pixel fills the low half of the zeroed value, so it compares directly with numbers such as
  // 0x11AA.
  static std::uint32_t Pixel(IDirect3DSurface9* surface, UINT x, UINT y) {
    auto* const fake = static_cast<FakeSurface*>(surface);
    std::uint32_t value = 0;
    // Rows are stepped by the pitch, not by width times pixel size, because a row may be padded.
    // In a 32-bit format pixel (1, 1) starts at pitch + 4.
    const std::size_t at = std::size_t{y} * fake->Layout().pitch + std::size_t{x} * fakes::BytesPerPixel(fake->Format());
    std::memcpy(&value, fake->Memory().data() + at, fakes::BytesPerPixel(fake->Format()));
    return value;
  }
};

struct ReadBackCase {
  const char* name;
  enum Source { kRenderTargetLevel, kBackBuffer, kPlainTexture, kDynamicTexture, kDefaultOffscreen, kSystemSurface } source;
  // kLocked is the same surface as kSystemOffscreen, but held locked while the read is made.
  enum Dest { kSystemOffscreen, kSystemTextureLevel, kDefaultPool, kOtherSize, kOtherFormat, kLocked } dest;
  // Also decides the rest of the case: a failure must record a violation and leave the pixels
  // uncopied, a success must do neither.
  HRESULT expected;
};

TEST_F(CaptureCallsTest, GetRenderTargetDataReadsARenderTargetIntoSystemMemoryOfItsSizeAndFormat) {
  const ReadBackCase cases[] = {
      {"render-target texture level", ReadBackCase::kRenderTargetLevel, ReadBackCase::kSystemOffscreen, S_OK},
      {"the back buffer", ReadBackCase::kBackBuffer, ReadBackCase::kSystemOffscreen, S_OK},
      {"into a system-memory texture's level", ReadBackCase::kRenderTargetLevel, ReadBackCase::kSystemTextureLevel,
       S_OK},
      // Both implementations read these three; the documentation asks for a render target.
      {"a texture that is not a render target", ReadBackCase::kPlainTexture, ReadBackCase::kSystemOffscreen,
       D3DERR_INVALIDCALL},
      {"a dynamic texture", ReadBackCase::kDynamicTexture, ReadBackCase::kSystemOffscreen, D3DERR_INVALIDCALL},
      {"a default-pool offscreen surface", ReadBackCase::kDefaultOffscreen, ReadBackCase::kSystemOffscreen,
       D3DERR_INVALIDCALL},
      {"a system-memory surface", ReadBackCase::kSystemSurface, ReadBackCase::kSystemTextureLevel, D3DERR_INVALIDCALL},
      // DXVK refuses these three, as the documentation does; Wine's Direct3D 9 copies them.
      {"into the default pool", ReadBackCase::kRenderTargetLevel, ReadBackCase::kDefaultPool, D3DERR_INVALIDCALL},
      {"into another size", ReadBackCase::kRenderTargetLevel, ReadBackCase::kOtherSize, D3DERR_INVALIDCALL},
      {"into another format", ReadBackCase::kRenderTargetLevel, ReadBackCase::kOtherFormat, D3DERR_INVALIDCALL},
      // Wine's Direct3D 9 refuses it, DXVK writes into it.
      {"into a locked surface", ReadBackCase::kRenderTargetLevel, ReadBackCase::kLocked, D3DERR_INVALIDCALL},
  };
  for (const ReadBackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The back buffer's size is fixed by the fixture's device, 16 by 8, while the other sources
    // are made 4 by 2. The destination is sized from the same two numbers, so only kOtherSize
    // differs from its source.
    const bool back = c.source == ReadBackCase::kBackBuffer;
    const UINT width = back ? 16 : 4;
    const UINT height = back ? 8 : 2;
    ComPtr<IDirect3DSurface9> source;
    switch (c.source) {
      case ReadBackCase::kRenderTargetLevel:
        source = Level(width, height, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
        break;
      case ReadBackCase::kBackBuffer:
        ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, source.ReleaseAndGetAddressOf()), S_OK);
        break;
      case ReadBackCase::kPlainTexture:
        source = Level(width, height, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
        break;
      case ReadBackCase::kDynamicTexture:
        source = Level(width, height, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
        break;
      case ReadBackCase::kDefaultOffscreen:
        source = Offscreen(width, height, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
        break;
      case ReadBackCase::kSystemSurface:
        source = Offscreen(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM);
        break;
    }
    auto* const from = static_cast<FakeSurface*>(source.Get());
    for (UINT y = 0; y < height; ++y) {
      for (UINT x = 0; x < width; ++x) {
        // Each pixel carries its own position, so a wrong row, column or pitch shows up: (3, 1)
        // holds 0xFF000103. The set alpha byte keeps even (0, 0) apart from zeroed memory.
        const std::uint32_t value = 0xFF000000u | (y << 8) | x;
        std::memcpy(from->Memory().data() + y * from->Layout().pitch + 4 * x, &value, 4);
      }
    }
    ComPtr<IDirect3DSurface9> dest;
    switch (c.dest) {
      case ReadBackCase::kSystemOffscreen:
      case ReadBackCase::kLocked:
        dest = Offscreen(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM);
        break;
      case ReadBackCase::kSystemTextureLevel:
        dest = Level(width, height, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM);
        break;
      case ReadBackCase::kDefaultPool:
        dest = Offscreen(width, height, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
        break;
      case ReadBackCase::kOtherSize:
        // One column short, yet still wide enough to hold pixel (1, 1), which is inspected after
        // the refusal.
        dest = Offscreen(width - 1, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM);
        break;
      case ReadBackCase::kOtherFormat:
        // Has the same size and the same four bytes a pixel as the source, so the format alone is
        // the ground for refusal.
        dest = Offscreen(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
        break;
    }
    D3DLOCKED_RECT locked{};
    // The lock has to be open during the read, so it is released only after the call and its
    // violations have been checked.
    if (c.dest == ReadBackCase::kLocked) {
      ASSERT_EQ(dest->LockRect(&locked, nullptr, 0), S_OK);
    }
    EXPECT_EQ(device->GetRenderTargetData(source.Get(), dest.Get()), c.expected);
    // Taking the violations in each round empties the list, so one refused case cannot colour the
    // next.
    EXPECT_EQ(platform.TakeViolations().empty(), SUCCEEDED(c.expected));
    if (c.dest == ReadBackCase::kLocked) {
      ASSERT_EQ(dest->UnlockRect(), S_OK);
    }
    if (FAILED(c.expected)) {
      // 0xFF000101 is what the source holds at (1, 1). Only its absence is checked; what a refused
      // destination does contain is left open.
      EXPECT_NE(Pixel(dest.Get(), 1, 1), 0xFF000101u) << "a refused read copied";
      continue;
    }
    EXPECT_EQ(Pixel(dest.Get(), 0, 0), 0xFF000000u);
    // The last pixel proves the whole area arrived: 0xFF00070F for the 16 by 8 back buffer,
    // 0xFF000103 for a 4 by 2 source.
    EXPECT_EQ(Pixel(dest.Get(), width - 1, height - 1), 0xFF000000u | ((height - 1) << 8) | (width - 1));
  }
  // Failable by name, with what a lost device answers.
  ComPtr<IDirect3DSurface9> target = Level(4, 2, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
  ComPtr<IDirect3DSurface9> dest = Offscreen(4, 2, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM);
  // The count starts here, not at the device's creation: the table above has already made many
  // calls of this name, and the next one is the one to fail. The pair of surfaces would otherwise
  // be accepted.
  platform.FailNth("GetRenderTargetData", 1, D3DERR_DEVICELOST);
  EXPECT_EQ(device->GetRenderTargetData(target.Get(), dest.Get()), D3DERR_DEVICELOST);
}

TEST_F(CaptureCallsTest, RenderTargetsAreNotLockable) {
  ComPtr<IDirect3DSurface9> level = Level(4, 2, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
  ComPtr<IDirect3DSurface9> back;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.ReleaseAndGetAddressOf()), S_OK);
  // Both implementations refuse the level, read-only or not; DXVK locks the back buffer, Wine's Direct3D 9 does not.
  for (IDirect3DSurface9* const surface : {level.Get(), back.Get()}) {
    for (const DWORD flags : {DWORD{0}, D3DLOCK_READONLY}) {
      D3DLOCKED_RECT locked{};
      EXPECT_EQ(surface->LockRect(&locked, nullptr, flags), D3DERR_INVALIDCALL);
      // Taken inside the loop so that each of the four refusals must record exactly one violation
      // of its own.
      EXPECT_EQ(platform.TakeViolations().size(), 1u);
    }
  }
}

struct ClearCase {
  const char* name;
  D3DFORMAT format;
  // Alpha is the top byte, then red, green and blue.
  D3DCOLOR colour;
  std::uint32_t packed;  // as DXVK wrote it; Wine's Direct3D 9 sets the X bits
};

// A channel is scaled to its field's maximum and rounded. For 0x0F in R5G6B5, 15 * 31 / 255 is
// 1.82 and gives 2, and 15 * 63 / 255 is 3.71 and gives 4, so the pixel is 0x1082. Dropping the
// low bits instead would give 0x0861.
TEST(PackedColourTest, ClearPacksEachChannelRoundedToTheNearest) {
  // In X1R5G5B5 the unused top bit follows the alpha byte rounded to one bit: 0xFF sets it, 0x7F
  // does not. In 0x040404 only green's six bits are fine enough to reach 1, hence 0x0020.
  const ClearCase cases[] = {
      {"X8R8G8B8 keeps the alpha byte", D3DFMT_X8R8G8B8, 0x80112233, 0x80112233},
      {"A8R8G8B8", D3DFMT_A8R8G8B8, 0x00123456, 0x00123456},
      {"R5G6B5 rounds up", D3DFMT_R5G6B5, 0xFF0F0F0F, 0x1082},
      {"R5G6B5 half way", D3DFMT_R5G6B5, 0xFF808080, 0x8410},
      {"R5G6B5 just below half way", D3DFMT_R5G6B5, 0x7F7F7F7F, 0x7BEF},
      {"R5G6B5 green alone rounds up", D3DFMT_R5G6B5, 0xFF040404, 0x0020},
      {"R5G6B5 white", D3DFMT_R5G6B5, 0xFFFFFFFF, 0xFFFF},
      {"R5G6B5 mixed", D3DFMT_R5G6B5, 0x00123456, 0x11AA},
      {"X1R5G5B5 opaque", D3DFMT_X1R5G5B5, 0xFF0F0F0F, 0x8842},
      {"X1R5G5B5 alpha below half", D3DFMT_X1R5G5B5, 0x7F7F7F7F, 0x3DEF},
      {"X1R5G5B5 mixed", D3DFMT_X1R5G5B5, 0x00123456, 0x08CA},
      {"X1R5G5B5 grey", D3DFMT_X1R5G5B5, 0xFF050505, 0x8421},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fakes::PackedColour(c.format, c.colour), c.packed);
  }
  // A format with no packing rule gives an empty result, not a zero that could pass for black.
  EXPECT_FALSE(fakes::PackedColour(D3DFMT_L8, 0xFFFFFFFF).has_value());
}

TEST_F(CaptureCallsTest, ClearWritesItsColourWithinTheViewportAndRectangles) {
  ComPtr<IDirect3DSurface9> target = Level(8, 4, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT);
  ASSERT_EQ(device->SetRenderTarget(0, target.Get()), S_OK);
  // Must come before SetViewport: Clear stays within the viewport, and the whole target has to be
  // white for the later checks outside it to mean anything.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), S_OK);
  const D3DVIEWPORT9 viewport{2, 1, 4, 2, 0.0f, 1.0f};
  ASSERT_EQ(device->SetViewport(&viewport), S_OK);
  // Reaches past the viewport to the left and below: clipped to columns 2..4, row 2.
  const D3DRECT rect{0, 2, 5, 8};
  ASSERT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), S_OK);
  for (UINT y = 0; y < 4; ++y) {
    for (UINT x = 0; x < 8; ++x) {
      // The left bound is the viewport's, the right one the rectangle's, whose right edge of 5 is
      // exclusive. Row 1 is in the viewport but above the rectangle, so it stays white.
      const bool cleared = y == 2 && x >= 2 && x < 5;
      EXPECT_EQ(Pixel(target.Get(), x, y), cleared ? 0x0000u : 0xFFFFu) << x << "," << y;
    }
  }
  // A clear of depth alone writes no colour.
  ASSERT_EQ(device->Clear(0, nullptr, 0x2 /* D3DCLEAR_ZBUFFER */, 0xFF000000, 1.0f, 0), S_OK);
  // This pixel is inside the viewport and still white, so a stray black write would show here.
  EXPECT_EQ(Pixel(target.Get(), 2, 1), 0xFFFFu);
  // Unbinds the test's own surface before its reference ends with the test.
  ASSERT_EQ(device->SetRenderTarget(0, device->BackBuffer()), S_OK);
}

TEST_F(CaptureCallsTest, APlainStretchRectCopiesBytesAndAScaledOneLeavesThem) {
  ComPtr<IDirect3DSurface9> source = Offscreen(8, 4, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
  auto* const from = static_cast<FakeSurface*>(source.Get());
  for (UINT y = 0; y < 4; ++y) {
    for (UINT x = 0; x < 8; ++x) {
      const std::uint32_t value = 0xFF000000u | (y << 8) | x;
      std::memcpy(from->Memory().data() + y * from->Layout().pitch + 4 * x, &value, 4);
    }
  }
  struct Case {
    const char* name;
    RECT sourceArea;
    RECT destArea;
    D3DTEXTUREFILTERTYPE filter;
    bool copies;
  };
  const Case cases[] = {
      {"same size, no filter", {1, 1, 5, 3}, {2, 0, 6, 2}, D3DTEXF_NONE, true},
      {"same size, point", {1, 1, 5, 3}, {2, 0, 6, 2}, D3DTEXF_POINT, true},
      {"same size, linear", {1, 1, 5, 3}, {2, 0, 6, 2}, D3DTEXF_LINEAR, false},
      {"scaled", {1, 1, 5, 3}, {0, 0, 8, 4}, D3DTEXF_NONE, false},
  };
  device->stretchRectFilterCaps = 0x03000300;  // point and linear both ways, as both implementations offer
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh surface for each case, since the expected zeros depend on nothing having been copied
    // into it before.
    ComPtr<IDirect3DSurface9> dest = Level(8, 4, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
    ASSERT_EQ(device->StretchRect(source.Get(), &c.sourceArea, dest.Get(), &c.destArea, c.filter), S_OK);
    // The areas shift pixels by one column right and one row up: (2, 0) comes from source (1, 1),
    // and (5, 1) from source (4, 2), the last pixel of the area. A case that copies nothing still
    // has to return S_OK.
    EXPECT_EQ(Pixel(dest.Get(), 2, 0), c.copies ? 0xFF000101u : 0u);
    EXPECT_EQ(Pixel(dest.Get(), 5, 1), c.copies ? 0xFF000204u : 0u);
    EXPECT_EQ(Pixel(dest.Get(), 1, 0), 0u);
  }
  // Another format: the conversion is the device's, so the bytes stay.
  ComPtr<IDirect3DSurface9> other = Level(8, 4, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT);
  // With no rectangles both sides are the full 8 by 4, so nothing but the format stands in the way
  // of a copy.
  ASSERT_EQ(device->StretchRect(source.Get(), nullptr, other.Get(), nullptr, D3DTEXF_NONE), S_OK);
  EXPECT_EQ(Pixel(other.Get(), 1, 1), 0u);
}

TEST_F(CaptureCallsTest, ADeviceOnASixteenBitDesktopGetsASixteenBitBackBufferThatClearPacks) {
  // SetUp has already made a 32-bit device, which has to go before its replacement is made.
  ReleaseDevice();
  MakeDevice(D3DFMT_R5G6B5, RECT{0, 0, 16, 8});
  FakeSurface* const back = device->BackBuffer();
  EXPECT_EQ(back->Format(), D3DFMT_R5G6B5);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0), S_OK);
  EXPECT_EQ(Pixel(back, 15, 7), 0x11AAu);
  // The destination follows the back buffer's 16-bit format, because a read into a different
  // format is refused.
  ComPtr<IDirect3DSurface9> dest = Offscreen(16, 8, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM);
  ASSERT_EQ(device->GetRenderTargetData(back, dest.Get()), S_OK);
  EXPECT_EQ(Pixel(dest.Get(), 0, 0), 0x11AAu);
}

// The leak report's lines for task memory; the fixture's device is still alive.
std::size_t TaskMemoryLeaks(const fakes::FakePlatform& platform) {
  std::size_t count = 0;
  // Matches on the report's wording, so changing that text would turn every count into 0. Each
  // matching line adds one.
  for (const std::string& leak : platform.LeakReport()) count += leak.find("task memory block") != std::string::npos;
  return count;
}

TEST_F(CaptureCallsTest, TaskMemoryIsTrackedFreedOnceAndFailsByName) {
  void* const block = CoTaskMemAlloc(40);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(fakes::TaskMemorySize(block), 40u);
  // Not freed yet: the fixture would report it.
  EXPECT_EQ(TaskMemoryLeaks(platform), 1u);
  CoTaskMemFree(block);
  EXPECT_EQ(TaskMemoryLeaks(platform), 0u);
  // A freed block has no size at all, which differs from the size 0 of a live empty block below.
  EXPECT_FALSE(fakes::TaskMemorySize(block).has_value());

  CoTaskMemFree(block);  // twice
  int local = 0;
  CoTaskMemFree(&local);  // never handed out
  // Expects one violation for each bad free, and empties the list so that the check after the null
  // free sees that call alone.
  EXPECT_EQ(platform.TakeViolations().size(), 2u);
  CoTaskMemFree(nullptr);
  EXPECT_TRUE(platform.Violations().empty());

  // A zero-byte request still yields a real block, which has to be freed like the rest.
  void* const empty = CoTaskMemAlloc(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(fakes::TaskMemorySize(empty), 0u);
  CoTaskMemFree(empty);

  platform.FailNth("CoTaskMemAlloc", 1, E_OUTOFMEMORY);
  // The caller sees only a null pointer, not the error code, and the failed request must leave
  // nothing tracked.
  EXPECT_EQ(CoTaskMemAlloc(40), nullptr);
  EXPECT_EQ(TaskMemoryLeaks(platform), 0u);
}

TEST_F(CaptureCallsTest, SleepWaitsForRealAndRunsItsHookFirst) {
  // Read before the steady clock starts, so the tick interval encloses the whole sleep.
  const ULONGLONG before = GetTickCount64();
  const auto start = std::chrono::steady_clock::now();
  std::atomic<int> hooked{0};
  platform.SetSleepHook([&](DWORD milliseconds, int call) {
    EXPECT_EQ(milliseconds, 20u);
    hooked = call;
  });
  Sleep(20);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(20));
  EXPECT_GE(GetTickCount64() - before, 20u);
  EXPECT_EQ(hooked.load(), 1);
  EXPECT_EQ(platform.SleepCalls(), 1);
  // The two reads are the test's own, before and after; Sleep must not add to the count.
  EXPECT_EQ(platform.TickCountReads(), 2);

  // The hook runs on the sleeping thread, outside the platform's lock: a thread
  // it waits for may call the fakes.
  std::atomic<void*> made{nullptr};
  platform.SetSleepHook([&](DWORD, int) {
    // If the hook ran under the platform's lock, this allocation would wait for the lock while the
    // hook waited for the join, and the test would hang.
    std::thread other([&] { made = CoTaskMemAlloc(8); });
    other.join();
  });
  std::thread sleeper([] { Sleep(1); });
  sleeper.join();
  EXPECT_EQ(platform.SleepCalls(), 2);
  // The hook refers to the local made, so it is removed before that variable goes out of scope,
  // and after the sleeping thread has been joined.
  platform.SetSleepHook(nullptr);
  EXPECT_EQ(fakes::TaskMemorySize(made.load()), 8u);
  CoTaskMemFree(made.load());
}

}  // namespace
}  // namespace vexturn::testing
