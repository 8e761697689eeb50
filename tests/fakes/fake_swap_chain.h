// A fake additional swap chain, as IDirect3DDevice9::CreateAdditionalSwapChain
// makes it: one back buffer of its own, presented with or without rectangles.
#pragma once

#include <vector>

#include "tests/fakes/fake_object.h"
#include "tests/fakes/fake_resources.h"

namespace vexturn::fakes {

class FakeDevice;

// One Present of the chain: the rectangles given (or the whole back buffer and
// the whole client area for none), and whether any was given.
struct ChainPresentRecord {
  bool rectangles;
  RECT source;
  RECT dest;
};

class FakeSwapChain : public FakeCom<IDirect3DSwapChain9> {
 public:
  FakeSwapChain(FakeDevice* owner, const D3DPRESENT_PARAMETERS& parameters, UINT width, UINT height);

  HRESULT STDMETHODCALLTYPE Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                    const RGNDATA* dirtyRegion, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                          IDirect3DSurface9** surface) override;

  FakeDevice* Owner() const { return owner_; }
  FakeSurface* BackBuffer() const { return backBuffer_; }
  // As the device completed them: sizes of 0 made the window's client size.
  const D3DPRESENT_PARAMETERS& Parameters() const { return parameters_; }
  std::vector<ChainPresentRecord> presents;

 protected:
  void OnFinalRelease() override;

 private:
  // Which of Direct3D 9's rules for a chain's Present a call breaks, or null.
  const char* BrokenPresentRule(const RECT* sourceRect, const RECT* destRect) const;

  FakeDevice* owner_;
  D3DPRESENT_PARAMETERS parameters_;
  FakeSurface* backBuffer_;
};

}  // namespace vexturn::fakes
