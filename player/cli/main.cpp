// vexturn-play: a small host application for vexturn.dll. It creates its window,
// builds a DirectShow graph with the VMR-9 in renderless mode (or drives the
// presenter with its own scripted renderer), attaches the presenter with
// LoadVexturn, plays the built-in test pattern or a video file and can save what
// the window shows.
#include <objbase.h>

#include <cstdio>
#include <string>

#include "cli/option_table.h"
#include "playback/session.h"
#include "window/screenshot.h"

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
      hr = session.library.Attach(window, options.rotation, options.margin, tap, allocator);
      session.tap = ComRef<TapRenderer>::Adopt(tap);
    }
  }
  std::printf("load_hr=%s\n", HexResult(hr).c_str());
  std::fflush(stdout);
  return hr;
}

bool FinishScreen(Session& session) {
  const Options& options = session.options;
  // Nothing to show (a playlist's cycles, a timing run): no time spent on it.
  if (options.screenshot.empty() && options.hold <= 0.0) return true;
  bool ok = true;
  if (options.screenshot.empty() || options.pausedScreenshot) {
    session.window.BringToFront();
    SleepPumping(200);
  } else {
    ok = SaveShownScreenshot(session.window, options.screenshot);
  }
  if (options.hold > 0.0) SleepPumping(static_cast<DWORD>(options.hold * 1000.0));
  return ok;
}

}  // namespace play

int main(int argc, char** argv) {
  using namespace play;
  Options options;
  bool help = false;
  std::string error;
  if (!ParseOptions(argc, argv, options, help, error)) {
    std::fprintf(stderr, "vexturn-play: %s\n%s", error.c_str(), UsageText());
    return kExitUsage;
  }
  if (help) {
    std::fputs(UsageText(), stdout);
    return kExitOk;
  }
  SetVerbose(options.verbose);

  int status = kExitFailed;
  PresentStats stats;
  stats.presentedEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  {
    PresenterLibrary library;
    if (!library.Load(options.library, error)) {
      Log("%s", error.c_str());
    } else {
      const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      if (options.cycles > 0) {
        status = PlayPlaylist(options, library, stats);
      } else if (options.windows > 1) {
        status = PlayWindows(options, library, stats);
      } else {
        status = PlayInWindow(options, library, stats);
      }
      if (SUCCEEDED(com)) CoUninitialize();
      library.Unload();
    }
  }
  CloseHandle(stats.presentedEvent);
  std::printf("presented=%ld failed=%ld last_hr=%s\n", stats.presented.load(), stats.failed.load(),
              HexResult(static_cast<HRESULT>(stats.lastResult.load())).c_str());
  std::fflush(stdout);
  return status;
}
