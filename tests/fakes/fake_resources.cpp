/*
 * Keeps the bytes of surfaces and vertex buffers in ordinary memory and holds callers to
 * Direct3D's locking rules. A surface's LockRect and a texture's LockRect both end in
 * FakeSurface::Lock, which checks the request, hands out a pointer into the surface's memory and
 * has the owning device record the lock; Unlock completes that record. Layout and memory come into
 * being at first use. A texture has one level, a surface that shares the texture's reference
 * count, pool and usage.
 */
#include "tests/fakes/fake_resources.h"

#include <algorithm>

#include "tests/fakes/fake_device.h"

namespace vexturn::fakes {

FakeSurface::FakeSurface(FakeDevice* owner, UINT width, UINT height, D3DFORMAT format, FakeTexture* container,
                         D3DPOOL pool, DWORD usage)
    : FakeCom("surface"),
      owner_(owner),
      width_(width),
      height_(height),
      format_(format),
      container_(container),
      pool_(pool),
      usage_(usage) {}

// The texture does not pass its pool or usage to its level, so a level's own fields hold only the
// constructor's defaults. Code must ask through Pool and Usage to get the real values.
D3DPOOL FakeSurface::Pool() const { return container_ != nullptr ? container_->Pool() : pool_; }

DWORD FakeSurface::Usage() const { return container_ != nullptr ? container_->Usage() : usage_; }

// Level and texture share one count: releasing the texture while its level is still held leaves
// both alive, and the last Release through either ends both.
ULONG FakeSurface::AddRef() { return container_ != nullptr ? container_->AddRef() : FakeCom::AddRef(); }

ULONG FakeSurface::Release() { return container_ != nullptr ? container_->Release() : FakeCom::Release(); }

bool FakeSurface::Gone() const { return container_ != nullptr ? container_->Destroyed() : Destroyed(); }

// Only a texture's level has a container to give, and only as IDirect3DTexture9. The caller
// receives a reference of its own and must release it.
HRESULT FakeSurface::GetContainer(REFIID riid, void** container) {
  if (const auto failed = FakePlatform::Current().Enter("GetContainer", this, {}, E_NOINTERFACE)) return *failed;
  if (container == nullptr) return E_POINTER;
  if (container_ == nullptr || !platform::SameGuid(riid, platform::kIidDirect3DTexture9)) {
    *container = nullptr;
    return E_NOINTERFACE;
  }
  container_->AddRef();
  *container = static_cast<IDirect3DTexture9*>(container_);
  return S_OK;
}

HRESULT FakeSurface::GetDesc(D3DSURFACE_DESC* desc) {
  if (const auto failed = FakePlatform::Current().Enter("GetDesc", this, {}, D3DERR_INVALIDCALL)) return *failed;
  if (desc == nullptr) return D3DERR_INVALIDCALL;
  *desc = D3DSURFACE_DESC{};
  desc->Format = format_;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = Usage();
  desc->Pool = Pool();
  desc->Width = width_;
  desc->Height = height_;
  return S_OK;
}

namespace {

// The log's form of a lock: the whole surface with no flags gives "null,0", and a rectangle from
// 1,2 to 3,4 with D3DLOCK_READONLY (16) gives "1 2 3 4,16".
std::string LockArguments(const RECT* rect, DWORD flags) {
  std::string text = rect == nullptr ? std::string("null")
                                     : std::to_string(rect->left) + " " + std::to_string(rect->top) + " " +
                                           std::to_string(rect->right) + " " + std::to_string(rect->bottom);
  return text + "," + std::to_string(flags);
}

}  // namespace

HRESULT FakeSurface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
  // Enter comes before the lock is taken, so a failure it returns leaves the surface unlocked and
  // no unlock is due.
  if (const auto failed = FakePlatform::Current().Enter("LockRect", this, LockArguments(rect, flags),
                                                         D3DERR_INVALIDCALL)) {
    return *failed;
  }
  return Lock("LockRect", lockedRect, rect, flags);
}

HRESULT FakeSurface::UnlockRect() {
  // The bytes are the caller's again whether or not UnlockRect then reports a failure.
  const bool wasLocked = Unlock("UnlockRect");
  if (const auto failed = FakePlatform::Current().Enter("UnlockRect", this, {}, D3DERR_INVALIDCALL)) return *failed;
  return wasLocked ? S_OK : D3DERR_INVALIDCALL;
}

const char* FakeSurface::WhyNotLockable() const {
  const D3DPOOL pool = Pool();
  // The pool decides first: system-memory and managed surfaces are lockable whatever their usage.
  // The text returned below is the tail of a sentence that Lock starts with the name of the call.
  if (pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_MANAGED) return nullptr;
  if (container_ != nullptr) {
    return (Usage() & D3DUSAGE_DYNAMIC) != 0 ? nullptr : "of a default-pool texture that is not dynamic";
  }
  if ((Usage() & D3DUSAGE_RENDERTARGET) != 0) return "of a render target or back buffer that is not lockable";
  return nullptr;
}

const SurfaceLayout& FakeSurface::Layout() {
  // The device's padding and chroma knobs are read once. A test must set them before the surface's
  // first lock or sample, since later changes do not move bytes already laid out.
  if (!laidOut_) {
    layout_ = LayoutOf(format_, width_, height_, owner_->lockPitchPadding, owner_->oddChromaRows);
    laidOut_ = true;
  }
  return layout_;
}

std::vector<std::uint8_t>& FakeSurface::Memory() {
  // Emptiness stands for not yet made, and fresh memory is zero. Once filled, the block is not
  // resized here, so a pointer handed out by a lock stays good for as long as the surface does.
  if (memory_.empty()) memory_.assign(Layout().bytes, std::uint8_t{0});
  return memory_;
}

std::optional<BYTE> FakeSurface::Sample(FramePlane plane, UINT x, UINT y) {
  // Goes straight to memory without a lock or a log entry, so a test can look at a surface at any
  // time; one never written reads as 0.
  const auto offset = SampleOffset(Layout(), format_, width_, height_, plane, x, y);
  if (!offset) return std::nullopt;
  return Memory()[*offset];
}

bool FakeSurface::SetSample(FramePlane plane, UINT x, UINT y, BYTE value) {
  const auto offset = SampleOffset(Layout(), format_, width_, height_, plane, x, y);
  if (!offset) return false;
  Memory()[*offset] = value;
  return true;
}

HRESULT FakeSurface::Lock(const char* call, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
  FakePlatform& platform = FakePlatform::Current();
  if (lockedRect == nullptr) return D3DERR_INVALIDCALL;
  // A call that breaks a rule is the caller's fault: refused, as Direct3D 9
  // refuses it, and recorded.
  const auto refuse = [&](const char* why) {
    platform.ReportViolation(std::string(call) + " " + why);
    return D3DERR_INVALIDCALL;
  };
  // The checks run from the state of the surface to the details of the request, and all of them
  // come before any field is changed. A refused lock therefore leaves an earlier lock, its flags
  // and its record as they were.
  if (Gone()) return refuse("of a released surface");
  if (const char* const why = WhyNotLockable()) return refuse(why);
  if (locked_) return refuse("of a surface already locked");
  // Both Wine's Direct3D 9 and DXVK also discard offscreen surfaces and
  // system-memory textures; the documentation allows it on dynamic resources only.
  if ((flags & D3DLOCK_DISCARD) != 0 && (Usage() & D3DUSAGE_DYNAMIC) == 0) {
    return refuse("with D3DLOCK_DISCARD on a resource that is not dynamic");
  }
  if ((flags & D3DLOCK_DISCARD) != 0 && (flags & D3DLOCK_READONLY) != 0) {
    return refuse("with both D3DLOCK_DISCARD and D3DLOCK_READONLY");
  }
  const SurfaceLayout& layout = Layout();
  if (layout.pitch == 0) return D3DERR_INVALIDCALL;  // a format the fake cannot lay out
  std::size_t offset = 0;
  if (rect != nullptr) {
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        rect->right > static_cast<LONG>(width_) || rect->bottom > static_cast<LONG>(height_)) {
      return refuse("with a rectangle that is empty or not within the surface");
    }
    // In a packed 4:2:2 format two neighbouring pixels share their chroma, so both edges must be
    // even. Or-ing them tests both at once: 2 and 5 give 7, which is odd and refused, while 2 and
    // 6 give 6 and pass.
    if (IsPackedYuv(format_) && ((rect->left | rect->right) & 1) != 0) {
      return refuse("with a rectangle that splits a pixel pair of a 4:2:2 format");
    }
    // The first byte of the rectangle: with a pitch of 256 and 4 bytes per pixel, left 4 and top 2
    // give 2 * 256 + 4 * 4 = 528. The pitch handed out remains that of the whole surface.
    offset = std::size_t(rect->top) * layout.pitch + std::size_t(rect->left) * BytesPerPixel(format_);
  }
  std::vector<std::uint8_t>& memory = Memory();
  // What a discarding lock hands out holds anything: a caller must write every byte it uses.
  if ((flags & D3DLOCK_DISCARD) != 0) std::fill(memory.begin(), memory.end(), std::uint8_t{0xCD});
  // Unlock compares the memory with this copy to find out whether the caller wrote despite the
  // flag.
  if ((flags & D3DLOCK_READONLY) != 0) readOnlyCopy_ = memory;
  locked_ = true;
  lockFlags_ = flags;
  // The index lets Unlock complete this very record in the device's list, even if other surfaces
  // were locked in between.
  lockIndex_ = owner_->RecordLock(this, flags, rect);
  lockedRect->Pitch = static_cast<INT>(layout.pitch);
  lockedRect->pBits = memory.data() + offset;
  return S_OK;
}

bool FakeSurface::Unlock(const char* call) {
  if (!locked_) {
    FakePlatform::Current().ReportViolation(std::string(call) + " of a surface that is not locked");
    return false;
  }
  locked_ = false;
  owner_->RecordUnlock(lockIndex_);
  // The whole surface is compared, not just the locked rectangle, so a write outside the rectangle
  // is noticed too. It is reported, but the surface is unlocked all the same.
  if ((lockFlags_ & D3DLOCK_READONLY) != 0 && memory_ != readOnlyCopy_) {
    FakePlatform::Current().ReportViolation(std::string(call) + " after writing into a surface locked read-only");
  }
  readOnlyCopy_.clear();
  return true;
}

// The level is given this texture while the texture is still being constructed, which works
// because the surface's constructor only stores the pointer. The size and format come from the
// parameters for the same reason.
FakeTexture::FakeTexture(FakeDevice* owner, UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : FakeCom("texture"),
      owner_(owner),
      width_(width),
      height_(height),
      usage_(usage),
      format_(format),
      pool_(pool),
      level_(FakePlatform::Current().Make<FakeSurface>(owner, width, height, format, this)) {}

void* FakeTexture::Answer(REFIID riid) {
  if (platform::SameGuid(riid, platform::kIidDirect3DTexture9)) return static_cast<IDirect3DTexture9*>(this);
  return FakeCom::Answer(riid);
}

HRESULT FakeTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  if (const auto failed =
          FakePlatform::Current().Enter("GetSurfaceLevel", this, std::to_string(level), D3DERR_INVALIDCALL)) {
    return *failed;
  }
  if (surface == nullptr || level != 0) return D3DERR_INVALIDCALL;
  // This counts on the texture, since a level forwards its references there; the caller's Release
  // on the surface gives it back.
  level_->AddRef();
  *surface = level_;
  return S_OK;
}

HRESULT FakeTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
  if (const auto failed = FakePlatform::Current().Enter("LockRect", this,
                                                         std::to_string(level) + "," + LockArguments(rect, flags),
                                                         D3DERR_INVALIDCALL)) {
    return *failed;
  }
  if (level != 0) {
    FakePlatform::Current().ReportViolation("LockRect of a texture level that does not exist");
    return D3DERR_INVALIDCALL;
  }
  // Calls Lock rather than the level's own LockRect, so that the platform sees one call, made on
  // the texture.
  return level_->Lock("LockRect", lockedRect, rect, flags);
}

HRESULT FakeTexture::UnlockRect(UINT level) {
  // Unlocks before Enter, so a failure it returns still ends the lock. Any other level touches
  // nothing and is answered with D3DERR_INVALIDCALL.
  if (level == 0) level_->Unlock("UnlockRect");
  if (const auto failed = FakePlatform::Current().Enter("UnlockRect", this, std::to_string(level), D3DERR_INVALIDCALL)) {
    return *failed;
  }
  // Wine's Direct3D 9 and DXVK answer S_OK even for a level that is not locked;
  // the fake records that as a violation above.
  return level == 0 ? S_OK : D3DERR_INVALIDCALL;
}

FakeVertexBuffer::FakeVertexBuffer(FakeDevice* owner, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : FakeCom("vertex buffer"), owner_(owner), bytes_(length), usage_(usage), fvf_(fvf), pool_(pool) {}

HRESULT FakeVertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  if (const auto failed = FakePlatform::Current().Enter(
          "Lock", this, std::to_string(offset) + "," + std::to_string(size) + "," + std::to_string(flags),
          D3DERR_INVALIDCALL)) {
    return *failed;
  }
  if (data == nullptr || offset + size > bytes_.size() || locked_) return D3DERR_INVALIDCALL;
  if ((flags & D3DLOCK_DISCARD) != 0) {
    // Direct3D 9 allows a discarding lock on dynamic buffers only, and what it
    // then hands out holds anything: a caller must write every byte it draws.
    if ((usage_ & D3DUSAGE_DYNAMIC) == 0) {
      FakePlatform::Current().ReportViolation("Lock with D3DLOCK_DISCARD on a buffer that is not dynamic");
      return D3DERR_INVALIDCALL;
    }
    // The entire buffer is overwritten even if only a range was asked for, because a discard gives
    // up all the former contents.
    std::fill(bytes_.begin(), bytes_.end(), std::uint8_t{0xCD});
  }
  locked_ = true;
  *data = bytes_.data() + offset;
  return S_OK;
}

// The device records the whole buffer, not just the range that was locked. An Unlock without a
// lock records nothing and is not refused for it.
HRESULT FakeVertexBuffer::Unlock() {
  // The bytes are what the device would see, whether or not Unlock then reports a failure.
  if (locked_) owner_->RecordUpload(bytes_);
  locked_ = false;
  if (const auto failed = FakePlatform::Current().Enter("Unlock", this, {}, D3DERR_INVALIDCALL)) return *failed;
  return S_OK;
}

}  // namespace vexturn::fakes
