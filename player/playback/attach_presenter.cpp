// Attaching a presenter to a renderer. vexturn.dll (LoadVexturn): through the
// counting layer, or with the renderer itself (--direct) or a null one; the handle it
// is given can be one that names no window (--invalid-window). The host's layout
// and colour space follow at once when asked for (VexturnSetLayout,
// VexturnSetColorSpace). The player's null
// presenter (--presenter null) goes through the counting layer the same way, on
// the system's renderer and on the scripted one.
#include <cstdio>

#include "common/log.h"
#include "playback/session.h"
#include "stand_ins/null_presenter.h"

namespace play {

HRESULT AttachPresenter(Session& session, IUnknown* renderer, IVMRSurfaceAllocator9** allocator) {
  const Options& options = session.options;
  HWND window = session.window.Handle();
  if (options.invalidWindow) {
    // A handle that names no window: an unused, aligned value.
    window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x7FFF0F00u));
    if (IsWindow(window)) window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x6FFF0E00u));
  }
  HRESULT hr = E_FAIL;
  if (renderer == nullptr || options.direct) {
    // --direct: the renderer itself, as a host without the player's layer hands it.
    hr = session.library.Attach(window, options.rotation, options.margin, renderer, allocator);
  } else {
    TapRenderer* tap = nullptr;
    hr = TapRenderer::Create(renderer, &session.stats, &tap);
    if (FAILED(hr)) {
      Log("the renderer offers no IVMRSurfaceAllocatorNotify9: %s", HexResult(hr).c_str());
    } else {
      // The scripted renderer prints its own surface lines.
      if (options.renderer != RendererKind::Scripted) tap->ReportSurfaces();
      hr = session.library.Attach(window, options.rotation, options.margin, tap, allocator);
      session.tap = ComRef<TapRenderer>::Adopt(tap);
    }
  }
  std::printf("load_hr=%s\n", HexResult(hr).c_str());
  // The host's layout before the first frame, only when it asks for one: without
  // the call the library keeps its own.
  if (SUCCEEDED(hr) && options.layoutGiven) {
    hr = session.library.SetLayout(*allocator, options.layout);
    std::printf("layout_hr=%s\n", HexResult(hr).c_str());
  }
  if (SUCCEEDED(hr) && options.colourSpaceGiven) {
    hr = session.library.SetColorSpace(*allocator, options.colourSpace.matrix, options.colourSpace.range);
    std::printf("color_space_hr=%s\n", HexResult(hr).c_str());
  }
  std::fflush(stdout);
  return hr;
}

HRESULT AttachNullPresenter(Session& session, IUnknown* renderer, IVMRSurfaceAllocator9** allocator) {
  TapRenderer* tap = nullptr;
  HRESULT hr = TapRenderer::Create(renderer, &session.stats, &tap);
  if (SUCCEEDED(hr)) {
    // Surfaces asked for in a pool are a measurement: the system's renderer's
    // requests and the platform's answers are printed beside it (the scripted
    // renderer prints its own).
    const Options& options = session.options;
    if (options.surfacePool && options.renderer != RendererKind::Scripted) tap->ReportSurfaces();
    hr = NullPresenter::Attach(session.window.Handle(), tap, options.surfacePool, allocator);
    session.tap = ComRef<TapRenderer>::Adopt(tap);
  }
  std::printf("load_hr=%s\n", HexResult(hr).c_str());
  std::fflush(stdout);
  return hr;
}

}  // namespace play
