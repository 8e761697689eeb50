/*
 * Plays an additional swap chain with one back buffer, and checks how it is presented. Present
 * reports misuse as violations, refuses rectangles that break the rules, and otherwise adds the
 * rectangles in effect to its list before it runs the device's onPresent hook. The chain depends
 * on the device that made it: it reads that device's scene and destroyed states at each call. The
 * back buffer belongs to the chain, which releases it when its own count runs out.
 */
#include "tests/fakes/fake_swap_chain.h"

#include <string>

#include "tests/fakes/fake_device.h"

namespace vexturn::fakes {
namespace {

std::string Describe(const RECT* rect) {
  if (rect == nullptr) return "null";
  return std::to_string(rect->left) + " " + std::to_string(rect->top) + " " + std::to_string(rect->right) + " " +
         std::to_string(rect->bottom);
}

// A rectangle needs width and height of at least 1; one with equal or reversed edges counts as
// empty.
bool HoldsPixels(const RECT& rect) { return rect.left < rect.right && rect.top < rect.bottom; }

}  // namespace

FakeSwapChain::FakeSwapChain(FakeDevice* owner, const D3DPRESENT_PARAMETERS& parameters, UINT width, UINT height)
    : FakeCom("swap chain"),
      owner_(owner),
      parameters_(parameters),
      backBuffer_(FakePlatform::Current().Make<FakeSurface>(owner, width, height, parameters.BackBufferFormat, nullptr,
                                                            D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET)) {
  // The size arguments replace what the parameters asked for, so the stored copy always agrees
  // with the back buffer that was made.
  parameters_.BackBufferWidth = width;
  parameters_.BackBufferHeight = height;
}

// Drops only the chain's own reference: a back buffer that a caller got from GetBackBuffer and
// still holds outlives the chain.
void FakeSwapChain::OnFinalRelease() { backBuffer_->Release(); }

HRESULT FakeSwapChain::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                               const RGNDATA* dirtyRegion, DWORD flags) {
  FakePlatform& platform = FakePlatform::Current();
  // These two checks come before Enter, so they are recorded even when Enter then makes the call
  // fail. Neither ends the call.
  if (Destroyed()) platform.ReportViolation("Present on a released swap chain");
  if (owner_->Destroyed()) platform.ReportViolation("Present on a swap chain of a destroyed device");
  if (const auto failed = platform.Enter("Present", this, Describe(sourceRect) + "," + Describe(destRect),
                                         D3DERR_DEVICELOST)) {
    return *failed;
  }
  // From here on the call is known to go through Enter, so a Present that was made to fail adds
  // none of the violations below. These too are recorded without refusing the call.
  if (owner_->inScene) platform.ReportViolation("Present inside a scene");
  if (backBuffer_->Locked()) platform.ReportViolation("Present with its back buffer locked");
  if (destWindowOverride != nullptr || dirtyRegion != nullptr || flags != 0) {
    platform.ReportViolation("a swap chain's Present with a window override, a dirty region or flags");
  }
  // Unlike the violations above, a broken rectangle rule ends the call: nothing is added to
  // presents and the hook does not run.
  if (const char* const broken = BrokenPresentRule(sourceRect, destRect)) {
    platform.ReportViolation(std::string("a swap chain's Present ") + broken);
    return D3DERR_INVALIDCALL;
  }
  const RECT whole{0, 0, static_cast<LONG>(backBuffer_->Width()), static_cast<LONG>(backBuffer_->Height())};
  const std::optional<RECT> client = platform.ClientRectOf(parameters_.hDeviceWindow);
  // The client area is moved to start at 0,0, as destination rectangles are relative to the
  // window: 10,20 to 330,260 becomes 0,0 to 320,240. Without a client rectangle it stays empty.
  const RECT wholeClient = client ? RECT{0, 0, client->right - client->left, client->bottom - client->top} : RECT{};
  // The first value tells whether the caller gave any rectangle; the other two hold the rectangles
  // in effect, with the whole back buffer or client area in place of a null.
  presents.push_back({sourceRect != nullptr || destRect != nullptr, sourceRect != nullptr ? *sourceRect : whole,
                      destRect != nullptr ? *destRect : wholeClient});
  // Runs after the entry is added, so the hook already finds this Present in the list.
  if (owner_->onPresent) owner_->onPresent();
  return S_OK;
}

// Rectangles only on a chain that copies; a source within the back buffer, and
// both holding pixels.
const char* FakeSwapChain::BrokenPresentRule(const RECT* sourceRect, const RECT* destRect) const {
  // Checked first, so on a chain that does not copy the answer is the same whatever the rectangles
  // hold. The text returned completes the sentence begun in Present.
  if ((sourceRect != nullptr || destRect != nullptr) && parameters_.SwapEffect != D3DSWAPEFFECT_COPY) {
    return "with rectangles on a chain that does not copy";
  }
  if (sourceRect != nullptr) {
    if (!HoldsPixels(*sourceRect)) return "with an empty source rectangle";
    if (sourceRect->left < 0 || sourceRect->top < 0 ||
        sourceRect->right > static_cast<LONG>(backBuffer_->Width()) ||
        sourceRect->bottom > static_cast<LONG>(backBuffer_->Height())) {
      return "with a source rectangle outside the back buffer";
    }
  }
  // A destination is checked for emptiness only; it may reach beyond the window's client area.
  if (destRect != nullptr && !HoldsPixels(*destRect)) return "with an empty destination rectangle";
  return nullptr;
}

HRESULT FakeSwapChain::GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) {
  FakePlatform& platform = FakePlatform::Current();
  if (owner_->Destroyed()) platform.ReportViolation("GetBackBuffer on a swap chain of a destroyed device");
  if (const auto failed = platform.Enter("GetBackBuffer", this,
                                         std::to_string(backBuffer) + "," + std::to_string(type), D3DERR_INVALIDCALL)) {
    return *failed;
  }
  // The chain has a single back buffer, so index 0 is the only one there is.
  if (surface == nullptr || backBuffer != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
  // The caller's reference, counted apart from the one the chain keeps until its end.
  backBuffer_->AddRef();
  *surface = backBuffer_;
  return S_OK;
}

}  // namespace vexturn::fakes
