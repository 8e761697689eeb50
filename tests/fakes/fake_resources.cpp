/*
 * Models Direct3D resources closely enough to count references and capture vertex data. A texture
 * makes one level surface, and that level forwards its count, pool and usage to the texture, so
 * the two live and die as one COM object. A vertex buffer keeps its bytes in memory between Lock
 * and Unlock and passes them to its device on Unlock. Owner pointers are plain and hold no
 * reference on the device.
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

D3DPOOL FakeSurface::Pool() const { return container_ != nullptr ? container_->Pool() : pool_; }

DWORD FakeSurface::Usage() const { return container_ != nullptr ? container_->Usage() : usage_; }

ULONG FakeSurface::AddRef() { return container_ != nullptr ? container_->AddRef() : FakeCom::AddRef(); }

ULONG FakeSurface::Release() { return container_ != nullptr ? container_->Release() : FakeCom::Release(); }

bool FakeSurface::Gone() const { return container_ != nullptr ? container_->Destroyed() : Destroyed(); }

HRESULT FakeSurface::GetContainer(REFIID riid, void** container) {
  if (const auto failed = FakePlatform::Current().Enter("GetContainer", this, {}, E_NOINTERFACE)) return *failed;
  if (container == nullptr) return E_POINTER;
  // A surface that stands alone has no container to give, and a texture's level answers only to
  // the texture interface.
  if (container_ == nullptr || !platform::SameGuid(riid, platform::kIidDirect3DTexture9)) {
    *container = nullptr;
    return E_NOINTERFACE;
  }
  // This reference belongs to the caller, who must release it.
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
  // The getters are used because a level's own pool_ and usage_ keep the constructor's defaults.
  // The level of a D3DPOOL_SYSTEMMEM texture stores D3DPOOL_DEFAULT but reports D3DPOOL_SYSTEMMEM.
  desc->Usage = Usage();
  desc->Pool = Pool();
  desc->Width = width_;
  desc->Height = height_;
  return S_OK;
}

// The level receives this texture while it is still being built, which works because the surface's
// constructor only stores the pointer. Make hands the level to the platform, so the texture does
// not delete it.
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
  // There is a single level, so any index but 0 is refused.
  if (surface == nullptr || level != 0) return D3DERR_INVALIDCALL;
  // The level passes this on to the texture's count, so a caller holding only the level keeps the
  // texture alive.
  level_->AddRef();
  *surface = level_;
  return S_OK;
}

FakeVertexBuffer::FakeVertexBuffer(FakeDevice* owner, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : FakeCom("vertex buffer"), owner_(owner), bytes_(length), usage_(usage), fvf_(fvf), pool_(pool) {}

HRESULT FakeVertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  if (const auto failed = FakePlatform::Current().Enter(
          "Lock", this, std::to_string(offset) + "," + std::to_string(size) + "," + std::to_string(flags),
          D3DERR_INVALIDCALL)) {
    return *failed;
  }
  // Locks do not nest: a second one before Unlock is refused. In a 64-byte buffer, offset 48 with
  // size 16 just fits, and size 17 is refused.
  if (data == nullptr || offset + size > bytes_.size() || locked_) return D3DERR_INVALIDCALL;
  if ((flags & D3DLOCK_DISCARD) != 0) {
    // Direct3D 9 allows a discarding lock on dynamic buffers only, and what it
    // then hands out holds anything: a caller must write every byte it draws.
    if ((usage_ & D3DUSAGE_DYNAMIC) == 0) {
      FakePlatform::Current().ReportViolation("Lock with D3DLOCK_DISCARD on a buffer that is not dynamic");
      return D3DERR_INVALIDCALL;
    }
    // The whole buffer is overwritten, even when only part is locked, so vertices left over from
    // an earlier lock cannot pass for fresh ones.
    std::fill(bytes_.begin(), bytes_.end(), std::uint8_t{0xCD});
  }
  locked_ = true;
  *data = bytes_.data() + offset;
  return S_OK;
}

HRESULT FakeVertexBuffer::Unlock() {
  // The bytes are what the device would see, whether or not Unlock then reports a failure.
  if (locked_) owner_->RecordUpload(bytes_);
  // Cleared before the planned failure is looked up, so the buffer can be locked again even after
  // a failed Unlock. Unlocking a buffer that is not locked uploads nothing and can still succeed.
  locked_ = false;
  if (const auto failed = FakePlatform::Current().Enter("Unlock", this, {}, D3DERR_INVALIDCALL)) return *failed;
  return S_OK;
}

}  // namespace vexturn::fakes
