// Fake Direct3D resources: surfaces, textures and vertex buffers. Each records
// the device that made it, so a device can refuse another device's resource.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/fakes/fake_object.h"
#include "tests/fakes/surface_memory.h"

namespace vexturn::fakes {

class FakeDevice;
class FakeTexture;

// A side of a windowed back buffer, the device's or a chain's: one asked at 0
// takes the window's client side, and is never 0. For a client side of 0 DXVK
// takes 1 and Wine's Direct3D 8 (measured under Wine); the fakes take DXVK's.
inline UINT WindowedBackBufferSide(UINT asked, LONG clientSide) {
  if (asked != 0) return asked;
  return clientSide > 0 ? static_cast<UINT>(clientSide) : 1u;
}

class FakeSurface : public FakeCom<IDirect3DSurface9> {
 public:
  // A surface with a container is that texture's level: its count is the
  // texture's, as a real texture's levels keep the texture alive.
  FakeSurface(FakeDevice* owner, UINT width, UINT height, D3DFORMAT format, FakeTexture* container = nullptr,
              D3DPOOL pool = D3DPOOL_DEFAULT, DWORD usage = 0);

  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetContainer(REFIID riid, void** container) override;
  HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE UnlockRect() override;

  // The lock and unlock of a surface or of a texture's level: `call` names the
  // call in the log and in violations.
  HRESULT Lock(const char* call, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags);
  // Answers whether the surface was locked; a texture's UnlockRect of an
  // unlocked level answers S_OK (both Wine's Direct3D 9 and DXVK do), a
  // surface's D3DERR_INVALIDCALL.
  bool Unlock(const char* call);

  // Why the surface cannot be locked, or null: Direct3D 9 locks system-memory
  // and managed resources, default-pool offscreen surfaces and dynamic
  // textures, never a render target, back buffer or other default-pool texture.
  const char* WhyNotLockable() const;
  bool Locked() const { return locked_; }
  // The memory a lock hands out, in Direct3D 9's layout (made at first use).
  const SurfaceLayout& Layout();
  std::vector<std::uint8_t>& Memory();
  // A sample as the surface holds it (see SampleOffset), or nothing outside it.
  std::optional<BYTE> Sample(FramePlane plane, UINT x, UINT y);
  // Writes one sample; false outside the surface.
  bool SetSample(FramePlane plane, UINT x, UINT y, BYTE value);

  bool CountsOwnReferences() const override { return container_ == nullptr; }
  FakeDevice* Owner() const { return owner_; }
  FakeTexture* Container() const { return container_; }
  // Destroyed for COM purposes: its own count, or its texture's, reached zero.
  bool Gone() const;
  UINT Width() const { return width_; }
  UINT Height() const { return height_; }
  D3DFORMAT Format() const { return format_; }
  // A texture's level has the texture's pool and usage.
  D3DPOOL Pool() const;
  DWORD Usage() const;

 private:
  FakeDevice* owner_;
  UINT width_;
  UINT height_;
  D3DFORMAT format_;
  FakeTexture* container_;
  D3DPOOL pool_;
  DWORD usage_;
  SurfaceLayout layout_;  // taken from the device's knobs at first use
  bool laidOut_ = false;
  std::vector<std::uint8_t> memory_;  // empty until first used
  bool locked_ = false;
  DWORD lockFlags_ = 0;
  std::size_t lockIndex_ = 0;              // its record in the device's locks
  std::vector<std::uint8_t> readOnlyCopy_;  // the bytes at a D3DLOCK_READONLY lock
};

class FakeTexture : public FakeCom<IDirect3DTexture9> {
 public:
  FakeTexture(FakeDevice* owner, UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool);

  HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) override;

  FakeDevice* Owner() const { return owner_; }
  FakeSurface* Level() const { return level_; }
  UINT Width() const { return width_; }
  UINT Height() const { return height_; }
  DWORD Usage() const { return usage_; }
  D3DFORMAT Format() const { return format_; }
  D3DPOOL Pool() const { return pool_; }

 protected:
  void* Answer(REFIID riid) override;

 private:
  FakeDevice* owner_;
  UINT width_;
  UINT height_;
  DWORD usage_;
  D3DFORMAT format_;
  D3DPOOL pool_;
  FakeSurface* level_;
};

class FakeVertexBuffer : public FakeCom<IDirect3DVertexBuffer9> {
 public:
  FakeVertexBuffer(FakeDevice* owner, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);

  HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE Unlock() override;

  FakeDevice* Owner() const { return owner_; }
  UINT Length() const { return static_cast<UINT>(bytes_.size()); }
  DWORD Usage() const { return usage_; }
  DWORD Fvf() const { return fvf_; }
  D3DPOOL Pool() const { return pool_; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  bool Locked() const { return locked_; }

 private:
  FakeDevice* owner_;
  std::vector<std::uint8_t> bytes_;
  DWORD usage_;
  DWORD fvf_;
  D3DPOOL pool_;
  bool locked_ = false;
};

// A pixel shader made by one device, holding the tokens it was made from.
class FakePixelShader : public FakeCom<IDirect3DPixelShader9> {
 public:
  FakePixelShader(FakeDevice* owner, std::vector<DWORD> tokens)
      : FakeCom("pixel shader"), owner_(owner), tokens_(std::move(tokens)) {}

  FakeDevice* Owner() const { return owner_; }
  // Version token first, end token last.
  const std::vector<DWORD>& Tokens() const { return tokens_; }

 private:
  FakeDevice* owner_;
  std::vector<DWORD> tokens_;
};

}  // namespace vexturn::fakes
