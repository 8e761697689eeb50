// The fake Direct3D 9's own rules for memory, locks and UpdateSurface, pinned
// where the library's tests lean on them: the layouts and answers measured
// under Wine on its own Direct3D 9 and on DXVK, and the documented rules the
// fake holds a caller to where those two are kinder.
#include <gtest/gtest.h>

#include "tests/fake_rules/fake_device_test.h"
#include "tests/fakes/renderer_session.h"

namespace vexturn::testing {
namespace {

using fakes::FakeDevice;
using fakes::FakeSurface;
using fakes::FakeTexture;
using fakes::FramePlane;
using fakes::OddChromaRows;
using platform::ComPtr;

// One row of the layout table. A format, a size, extra bytes per row and the odd-row rule go in;
// the pitch, the plane offsets and the total size are expected back, all in bytes. Packed formats
// carry 0 in both offsets, and the test does not compare those.
struct LayoutCase {
  const char* name;
  D3DFORMAT format;
  UINT width;
  UINT height;
  UINT padding;
  OddChromaRows oddRows;
  UINT pitch;
  std::size_t vOffset;
  std::size_t uOffset;
  std::size_t bytes;
};

// Row bytes plus padding, rounded up to a multiple of 4, give the pitch; pitch times height gives
// the V offset; a chroma plane of half the pitch and half the rows is added for the U offset and
// once more for the total. For 641x361 YV12 the pitch is 644 and V starts at 644 * 361 = 232484.
// With rows rounded down a plane is 322 * 180 = 57960 bytes, so U starts at 290444; rounded up it
// is 322 * 181 = 58282, so U starts at 290766.
TEST(SurfaceLayoutTest, PitchAndPlanesAreWhereDirect3D9PutsThem) {
  const LayoutCase cases[] = {
      {"YV12 even", fakes::kFormatYv12, 640, 360, 0, OddChromaRows::kRoundDown, 640, 230400, 288000, 345600},
      {"YV12 odd, Wine's rows", fakes::kFormatYv12, 641, 361, 0, OddChromaRows::kRoundDown, 644, 232484, 290444,
       348404},
      {"YV12 odd, DXVK's rows", fakes::kFormatYv12, 641, 361, 0, OddChromaRows::kRoundUp, 644, 232484, 290766,
       349048},
      {"NV12 even", fakes::kFormatNv12, 640, 360, 0, OddChromaRows::kRoundDown, 640, 230400, 288000, 345600},
      {"NV12 padded", fakes::kFormatNv12, 640, 2, 64, OddChromaRows::kRoundDown, 704, 1408, 1760, 2112},
      {"YUY2 odd width", D3DFMT_YUY2, 641, 1, 0, OddChromaRows::kRoundDown, 1284, 0, 0, 1284},
      {"L8 three wide", D3DFMT_L8, 3, 3, 0, OddChromaRows::kRoundDown, 4, 0, 0, 12},
      {"L8 padding rounded to 4", D3DFMT_L8, 640, 1, 61, OddChromaRows::kRoundDown, 704, 0, 0, 704},
      {"RGB565 odd width", D3DFMT_R5G6B5, 641, 1, 0, OddChromaRows::kRoundDown, 1284, 0, 0, 1284},
      {"X8R8G8B8", D3DFMT_X8R8G8B8, 641, 2, 0, OddChromaRows::kRoundDown, 2564, 0, 0, 5128},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fakes::SurfaceLayout layout = fakes::LayoutOf(c.format, c.width, c.height, c.padding, c.oddRows);
    EXPECT_EQ(layout.pitch, c.pitch);
    EXPECT_EQ(layout.bytes, c.bytes);
    if (fakes::IsPlanarYuv(c.format)) {
      EXPECT_EQ(layout.vOffset, c.vOffset);
      EXPECT_EQ(layout.uOffset, c.uOffset);
    }
  }
}

class FakeDirect3DMemoryTest : public FakeDeviceTest {
 protected:
  // Fixes the size at 16x8, so that a test names only what matters to a lock. This overload hides
  // the fixture's five-argument Texture, which is why the call has to be qualified.
  ComPtr<IDirect3DTexture9> Texture(DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    return FakeDeviceTest::Texture(16, 8, usage, format, pool);
  }
};

// A resource kind and lock flags, with the answer they must get. `violation` is separate from
// `expected` because the fake can answer S_OK and still report the caller.
struct LockCase {
  const char* name;
  enum Kind { kSystemSurface, kDefaultSurface, kDynamicTexture, kDefaultTexture, kManagedTexture, kBackBuffer } kind;
  DWORD flags;
  HRESULT expected;
  bool violation;
};

TEST_F(FakeDirect3DMemoryTest, LocksFollowDirect3D9sRules) {
  const LockCase cases[] = {
      {"system-memory surface", LockCase::kSystemSurface, D3DLOCK_READONLY, S_OK, false},
      {"default-pool offscreen surface", LockCase::kDefaultSurface, 0, S_OK, false},
      {"dynamic texture discarded", LockCase::kDynamicTexture, D3DLOCK_DISCARD, S_OK, false},
      {"managed texture", LockCase::kManagedTexture, 0, S_OK, false},
      // Both real implementations discard it anyway; the documentation does not.
      {"discard of a surface that is not dynamic", LockCase::kSystemSurface, D3DLOCK_DISCARD, D3DERR_INVALIDCALL, true},
      {"default-pool texture not dynamic", LockCase::kDefaultTexture, 0, D3DERR_INVALIDCALL, true},
      {"back buffer", LockCase::kBackBuffer, 0, D3DERR_INVALIDCALL, true},
      {"discard and read-only at once", LockCase::kDynamicTexture, D3DLOCK_DISCARD | D3DLOCK_READONLY,
       D3DERR_INVALIDCALL, true},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so each row locks a new resource and nothing carries over from the
    // row before.
    ComPtr<IDirect3DSurface9> surface;
    ComPtr<IDirect3DTexture9> texture;
    // Every case fills exactly one of `surface` and `texture`; the lock and unlock below choose
    // their call by whether `texture` is set.
    switch (c.kind) {
      case LockCase::kSystemSurface:
        surface = Offscreen(8, 4, fakes::kFormatYv12, D3DPOOL_SYSTEMMEM);
        break;
      case LockCase::kDefaultSurface:
        surface = Offscreen(8, 4, D3DFMT_YUY2, D3DPOOL_DEFAULT);
        break;
      case LockCase::kDynamicTexture:
        texture = Texture(D3DUSAGE_DYNAMIC, D3DFMT_L8, D3DPOOL_DEFAULT);
        break;
      case LockCase::kDefaultTexture:
        texture = Texture(0, D3DFMT_L8, D3DPOOL_DEFAULT);
        break;
      case LockCase::kManagedTexture:
        texture = Texture(0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED);
        break;
      case LockCase::kBackBuffer:
        ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, surface.ReleaseAndGetAddressOf()), S_OK);
        break;
    }
    D3DLOCKED_RECT locked{};
    const HRESULT hr = texture ? texture->LockRect(0, &locked, nullptr, c.flags) : surface->LockRect(&locked, nullptr, c.flags);
    EXPECT_EQ(hr, c.expected);
    // Taking the violations also empties the list, so the next row starts from none.
    EXPECT_EQ(!platform.TakeViolations().empty(), c.violation);
    if (SUCCEEDED(hr)) {
      EXPECT_NE(locked.pBits, nullptr);
      EXPECT_EQ(texture ? texture->UnlockRect(0) : surface->UnlockRect(), S_OK);
    }
    // Holds for refused rows as well: a lock that was not granted must not be left in the device's
    // records as an open one.
    EXPECT_EQ(device->LocksOutstanding(), 0u);
  }
}

// Goes through one lock's life on a texture, then tries an unlock without a lock on a plain
// surface. The two kinds answer a needless unlock differently, but both have it reported.
TEST_F(FakeDirect3DMemoryTest, ALockedResourceRefusesASecondLockAndAnUnlockNeedsALock) {
  ComPtr<IDirect3DTexture9> texture = Texture(D3DUSAGE_DYNAMIC, D3DFMT_L8, D3DPOOL_DEFAULT);
  auto* const fake = static_cast<FakeTexture*>(texture.Get());
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), S_OK);
  // The level shares the texture's lock.
  EXPECT_EQ(fake->Level()->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
  // Exactly one report: the first lock was legal, and only the second one, made through the level,
  // breaks a rule.
  EXPECT_EQ(platform.TakeViolations().size(), 1u);
  EXPECT_EQ(texture->UnlockRect(0), S_OK);
  // Both real implementations answer S_OK for a texture level that is not locked.
  EXPECT_EQ(texture->UnlockRect(0), S_OK);
  // The answer is S_OK, yet the fake still reports the unlock, so a test can catch an unbalanced
  // pair that the return value hides.
  EXPECT_EQ(platform.TakeViolations().size(), 1u);

  ComPtr<IDirect3DSurface9> surface = Offscreen(4, 4, D3DFMT_L8, D3DPOOL_SYSTEMMEM);
  EXPECT_EQ(surface->UnlockRect(), D3DERR_INVALIDCALL);
  EXPECT_EQ(platform.TakeViolations().size(), 1u);

  // The refused second lock left no record, so the level shows one lock, the discarding one,
  // marked as undone.
  const std::vector<fakes::LockRecord> locks = device->LocksOf(fake->Level());
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0].flags, D3DLOCK_DISCARD);
  EXPECT_TRUE(locks[0].undone);
}

// Two faults a caller could make without seeing a failed call: writing under D3DLOCK_READONLY, and
// relying on old contents after D3DLOCK_DISCARD.
TEST_F(FakeDirect3DMemoryTest, AReadOnlyLockThatWritesAndADiscardThatHandsOutOldBytesShow) {
  ComPtr<IDirect3DSurface9> surface = Offscreen(4, 4, D3DFMT_L8, D3DPOOL_SYSTEMMEM);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
  static_cast<BYTE*>(locked.pBits)[5] = 1;
  // The unlock itself succeeds; the write made under a read-only lock shows up only as a
  // violation.
  EXPECT_EQ(surface->UnlockRect(), S_OK);
  EXPECT_EQ(platform.TakeViolations().size(), 1u);

  ComPtr<IDirect3DTexture9> texture = Texture(D3DUSAGE_DYNAMIC, D3DFMT_L8, D3DPOOL_DEFAULT);
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), S_OK);
  // Leaves a known byte behind through a plain lock, so that the discarding lock below has
  // something old to hide.
  static_cast<BYTE*>(locked.pBits)[0] = 7;
  ASSERT_EQ(texture->UnlockRect(0), S_OK);
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), S_OK);
  EXPECT_NE(static_cast<BYTE*>(locked.pBits)[0], 7);
  ASSERT_EQ(texture->UnlockRect(0), S_OK);
}

// One UpdateSurface call from an 8x4 YV12 source. `rect` and `point` are passed only if `withRect`
// is set; otherwise both arguments are null and the two fields count only as the origin in the
// checks after the copy.
struct UpdateCase {
  const char* name;
  D3DPOOL sourcePool;
  D3DPOOL destPool;
  D3DFORMAT destFormat;
  bool withRect;
  RECT rect;
  POINT point;
  HRESULT expected;
};

TEST_F(FakeDirect3DMemoryTest, UpdateSurfaceCopiesFromSystemMemoryIntoTheDefaultPoolOnly) {
  const UpdateCase cases[] = {
      {"whole surface", D3DPOOL_SYSTEMMEM, D3DPOOL_DEFAULT, fakes::kFormatYv12, false, {}, {0, 0}, S_OK},
      {"a rectangle to a point", D3DPOOL_SYSTEMMEM, D3DPOOL_DEFAULT, fakes::kFormatYv12, true, {0, 0, 4, 2}, {4, 2},
       S_OK},
      // Wine's Direct3D 9 also copies these three; DXVK and the documentation refuse them.
      {"default to default", D3DPOOL_DEFAULT, D3DPOOL_DEFAULT, fakes::kFormatYv12, false, {}, {0, 0},
       D3DERR_INVALIDCALL},
      {"system memory to system memory", D3DPOOL_SYSTEMMEM, D3DPOOL_SYSTEMMEM, fakes::kFormatYv12, false, {}, {0, 0},
       D3DERR_INVALIDCALL},
      {"a point that takes it past the destination", D3DPOOL_SYSTEMMEM, D3DPOOL_DEFAULT, fakes::kFormatYv12, true,
       {0, 0, 4, 2}, {5, 3}, D3DERR_INVALIDCALL},
      {"another format", D3DPOOL_SYSTEMMEM, D3DPOOL_DEFAULT, fakes::kFormatNv12, false, {}, {0, 0}, D3DERR_INVALIDCALL},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IDirect3DSurface9> source = Offscreen(8, 4, fakes::kFormatYv12, c.sourcePool);
    ComPtr<IDirect3DSurface9> dest = Offscreen(8, 4, c.destFormat, c.destPool);
    // Default-pool sources are filled too, which works because offscreen plain surfaces can be
    // locked in that pool as well.
    ASSERT_EQ(fakes::WriteFrame(source.Get()), S_OK);
    const HRESULT hr = device->UpdateSurface(source.Get(), c.withRect ? &c.rect : nullptr, dest.Get(),
                                             c.withRect ? &c.point : nullptr);
    EXPECT_EQ(hr, c.expected);
    // Refusal and report go together: a copy that succeeds reports nothing, and a refused one must
    // report something.
    EXPECT_EQ(platform.TakeViolations().empty(), SUCCEEDED(c.expected));
    if (FAILED(hr)) continue;
    auto* const to = static_cast<FakeSurface*>(dest.Get());
    // Samples are looked up relative to the destination point, with chroma coordinates halved. For
    // the point {4, 2}, luma (5, 3) must hold the source's (1, 1), U (3, 1) the source's (1, 0),
    // and V (2, 1) the source's (0, 0).
    EXPECT_EQ(to->Sample(FramePlane::kY, UINT(c.point.x) + 1, UINT(c.point.y) + 1),
              fakes::TestPatternSample(FramePlane::kY, 1, 1));
    EXPECT_EQ(to->Sample(FramePlane::kU, UINT(c.point.x) / 2 + 1, UINT(c.point.y) / 2),
              fakes::TestPatternSample(FramePlane::kU, 1, 0));
    EXPECT_EQ(to->Sample(FramePlane::kV, UINT(c.point.x) / 2, UINT(c.point.y) / 2),
              fakes::TestPatternSample(FramePlane::kV, 0, 0));
  }
}

// Locks in turn the source of an update, the source of a blit and a bound texture. The two copies
// are refused, while the draw still answers S_OK and is only reported.
TEST_F(FakeDirect3DMemoryTest, UsingALockedResourceIsAViolation) {
  ComPtr<IDirect3DSurface9> source = Offscreen(8, 4, D3DFMT_YUY2, D3DPOOL_SYSTEMMEM);
  ComPtr<IDirect3DSurface9> dest = Offscreen(8, 4, D3DFMT_YUY2, D3DPOOL_DEFAULT);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(source->LockRect(&locked, nullptr, 0), S_OK);
  EXPECT_EQ(device->UpdateSurface(source.Get(), nullptr, dest.Get(), nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(platform.TakeViolations().size(), 1u);
  ASSERT_EQ(source->UnlockRect(), S_OK);

  ASSERT_EQ(dest->LockRect(&locked, nullptr, 0), S_OK);
  EXPECT_EQ(device->StretchRect(dest.Get(), nullptr, device->BackBuffer(), nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
  EXPECT_EQ(platform.TakeViolations().size(), 1u);
  ASSERT_EQ(dest->UnlockRect(), S_OK);

  ComPtr<IDirect3DTexture9> texture = Texture(D3DUSAGE_DYNAMIC, D3DFMT_L8, D3DPOOL_DEFAULT);
  // Bound to stage 1 rather than 0, which shows that the draw looks past the first stage for
  // locked textures.
  ASSERT_EQ(device->SetTexture(1, texture.Get()), S_OK);
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), S_OK);
  // The scene is open and no vertex buffer is bound, so the locked texture is the one thing the
  // draw can be reported for.
  ASSERT_EQ(device->BeginScene(), S_OK);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), S_OK);
  EXPECT_EQ(platform.TakeViolations().size(), 1u);
  ASSERT_EQ(device->EndScene(), S_OK);
  ASSERT_EQ(texture->UnlockRect(0), S_OK);
  // Unbinding gives back the device's reference, which leaves the test's own pointer to release
  // the texture.
  ASSERT_EQ(device->SetTexture(1, nullptr), S_OK);
}

// Sets up every kind of state a draw copies, draws once, and reads it back from the record. Values
// that were never set are checked too, since the record must show the defaults for them.
TEST_F(FakeDirect3DMemoryTest, ADrawRecordsTheStagesSamplersConstantsAndVerticesItSaw) {
  ComPtr<IDirect3DTexture9> luma = Texture(D3DUSAGE_DYNAMIC, D3DFMT_L8, D3DPOOL_DEFAULT);
  ComPtr<IDirect3DTexture9> chroma = Texture(D3DUSAGE_DYNAMIC, D3DFMT_L8, D3DPOOL_DEFAULT);
  ComPtr<IDirect3DVertexBuffer9> buffer;
  ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, buffer.ReleaseAndGetAddressOf(),
                                       nullptr),
            S_OK);
  void* bytes = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &bytes, 0), S_OK);
  // Each float equals its own index, so the recorded vertices tell from which byte they were read.
  for (int index = 0; index < 16; ++index) static_cast<float*>(bytes)[index] = static_cast<float>(index);
  ASSERT_EQ(buffer->Unlock(), S_OK);
  const float rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Starts at register 1: register 1 gets 1 to 4, register 2 gets 5 to 8, and register 0 keeps its
  // zeros.
  ASSERT_EQ(device->SetPixelShaderConstantF(1, rows, 2), S_OK);
  ASSERT_EQ(device->SetTexture(0, luma.Get()), S_OK);
  ASSERT_EQ(device->SetTexture(2, chroma.Get()), S_OK);
  ASSERT_EQ(device->SetSamplerState(2, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), S_OK);
  ASSERT_EQ(device->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), S_OK);
  ASSERT_EQ(device->SetStreamSource(0, buffer.Get(), 16, 8), S_OK);
  ASSERT_EQ(device->BeginScene(), S_OK);
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), S_OK);
  ASSERT_EQ(device->EndScene(), S_OK);

  ASSERT_EQ(device->draws.size(), 1u);
  const fakes::DrawRecord& draw = device->draws[0];
  EXPECT_EQ(draw.textures[0], luma.Get());
  // Stage 1 was skipped on purpose: the record keeps a gap as null and does not move stage 2 down.
  EXPECT_EQ(draw.textures[1], nullptr);
  EXPECT_EQ(draw.textures[2], chroma.Get());
  // The order is magnify, minify and mip filter, then U and V addressing. Sampler 0 has the
  // defaults, with 1 for wrap; sampler 2 differs only in the two states set above, with 3 for
  // clamp.
  EXPECT_EQ(draw.samplers[0], (fakes::SamplerSnapshot{D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE, 1, 1}));
  EXPECT_EQ(draw.samplers[2], (fakes::SamplerSnapshot{D3DTEXF_LINEAR, D3DTEXF_POINT, D3DTEXF_NONE, 3, 1}));
  EXPECT_EQ(draw.constants[0], (fakes::Vector4{0, 0, 0, 0}));
  EXPECT_EQ(draw.constants[2], (fakes::Vector4{5, 6, 7, 8}));
  // From byte 16 and one vertex of 8 bytes in: floats 6 .. 11.
  EXPECT_EQ(draw.vertices, (std::vector<float>{6, 7, 8, 9, 10, 11}));
  ASSERT_EQ(device->SetTexture(0, nullptr), S_OK);
  ASSERT_EQ(device->SetTexture(2, nullptr), S_OK);
  ASSERT_EQ(device->SetStreamSource(0, nullptr, 0, 0), S_OK);
}

// An odd size and a padded pitch make wrong arithmetic visible: a writer or reader that takes the
// width for the pitch, or rounds chroma the wrong way, reads a different sample.
TEST_F(FakeDirect3DMemoryTest, AFrameWrittenThroughALockReadsBackInEveryFormat) {
  for (const D3DFORMAT format : {fakes::kFormatYv12, fakes::kFormatNv12, D3DFMT_YUY2, D3DFMT_UYVY}) {
    SCOPED_TRACE(format);
    // Padding comes before the rounding to 4: a 7-byte luma row becomes 19 and then a pitch of 20,
    // and a 14-byte packed row becomes 26 and then 28.
    device->lockPitchPadding = 12;
    ComPtr<IDirect3DSurface9> surface = Offscreen(7, 5, format, D3DPOOL_SYSTEMMEM);
    ASSERT_EQ(fakes::WriteFrame(surface.Get()), S_OK);
    auto* const fake = static_cast<FakeSurface*>(surface.Get());
    EXPECT_EQ(fake->Layout().pitch % 4, 0u);
    EXPECT_GT(fake->Layout().pitch, 7u * fakes::BytesPerPixel(format));
    // Planar formats halve the 5 rows and round down to 2; packed ones carry chroma in every row.
    // Across, 7 pixels need 4 chroma samples, the last one belonging to a single pixel.
    const UINT chromaRows = fakes::IsPlanarYuv(format) ? 2 : 5;
    for (const FramePlane plane : {FramePlane::kY, FramePlane::kU, FramePlane::kV}) {
      const UINT columns = plane == FramePlane::kY ? 7 : 4;
      const UINT rows = plane == FramePlane::kY ? 5 : chromaRows;
      for (UINT y = 0; y < rows; ++y) {
        for (UINT x = 0; x < columns; ++x) {
          ASSERT_EQ(fake->Sample(plane, x, y), fakes::TestPatternSample(plane, x, y)) << x << "," << y;
        }
      }
      // One column past the last must give no value, although the padded row still has bytes
      // there.
      EXPECT_FALSE(fake->Sample(plane, columns, 0).has_value());
    }
  }
}

TEST_F(FakeDirect3DMemoryTest, FormatAnswersAndDynamicTexturesFollowTheKnobs) {
  EXPECT_EQ(direct3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DYNAMIC, D3DRTYPE_TEXTURE,
                                        D3DFMT_L8),
            S_OK);
  EXPECT_EQ(direct3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_QUERY_FILTER, D3DRTYPE_TEXTURE,
                                        D3DFMT_L8),
            S_OK);
  EXPECT_EQ(direct3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, fakes::kFormatYv12),
            D3DERR_NOTAVAILABLE);
  // The answer is keyed by usage, resource type and format together, so only the filter query for
  // L8 changes.
  direct3d->formatAnswers[{D3DUSAGE_QUERY_FILTER, D3DRTYPE_TEXTURE, D3DFMT_L8}] = D3DERR_NOTAVAILABLE;
  EXPECT_EQ(direct3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_QUERY_FILTER, D3DRTYPE_TEXTURE,
                                        D3DFMT_L8),
            D3DERR_NOTAVAILABLE);

  D3DCAPS9 caps{};
  ASSERT_EQ(device->GetDeviceCaps(&caps), S_OK);
  EXPECT_NE(caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES, 0u);
  device->caps2 = 0;
  // A raw pointer, because the point is that the refused call leaves null in it.
  IDirect3DTexture9* texture = nullptr;
  EXPECT_EQ(device->CreateTexture(16, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_L8, D3DPOOL_DEFAULT, &texture, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(platform.TakeViolations().size(), 1u);
}

}  // namespace
}  // namespace vexturn::testing
