// Several windows at once (--windows N), as a signage host shows several videos:
// the windows tiled in a grid on the virtual screen, each played by a thread of
// its own with its own window, graph, presenter and schedule (a window belongs to
// the thread that made it, and each thread pumps its own window's messages). The
// windows start one after another and then play side by side.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/log.h"
#include "playback/session.h"
#include "timing/process_clock.h"

namespace play {
namespace {

struct WindowRun {
  Options options;
  PresenterLibrary* library = nullptr;
  FrameTimer* timer = nullptr;  // --timing: shared by all windows
  int index = 0;
  PresentStats stats;
  int status = kExitFailed;
};

DWORD WINAPI PlayWindowThread(void* parameter) {
  auto* const run = static_cast<WindowRun*>(parameter);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  run->status = PlayInWindow(run->options, *run->library, run->stats, run->timer, run->index);
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

// The next window's graph is built once this one runs (its graph built and told to
// run, or its first frame presented), has ended, or after 5 seconds: Wine's VMR-9
// once failed to be made (E_FAIL) while four threads made theirs at the same
// moment, and Wine's heap was once corrupted while 16 threads made their devices.
// (A frame presented alone cannot show that the renderer's own presenter plays.)
void WaitUntilPlaying(HANDLE thread, const PresentStats& stats) {
  const ULONGLONG deadline = GetTickCount64() + 5000u;
  while (!stats.running && stats.presented + stats.failed == 0 && GetTickCount64() < deadline) {
    if (WaitForSingleObject(thread, 10) == WAIT_OBJECT_0) return;
  }
}

// "shot.bmp" -> "shot-2.bmp"
std::string NumberedPath(const std::string& path, int number) {
  const std::size_t slash = path.find_last_of("\\/");
  std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
  return path.substr(0, dot) + "-" + std::to_string(number) + path.substr(dot);
}

}  // namespace

int PlayWindows(const Options& options, PresenterLibrary& library, PresentStats& total) {
  const int count = options.windows;
  const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  const int rows = (count + columns - 1) / columns;
  const SIZE outer = PlayerWindow::OuterSize(options.window.width, options.window.height);
  const RECT screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                    GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                    GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  const long left = screen.left + options.positionX, top = screen.top + options.positionY;
  if (left + columns * outer.cx > screen.right || top + rows * outer.cy > screen.bottom) {
    Log("%d windows of %dx%d (%ldx%ld with their frames) in %d x %d do not fit the virtual screen %ldx%ld", count,
        options.window.width, options.window.height, static_cast<long>(outer.cx), static_cast<long>(outer.cy),
        columns, rows, static_cast<long>(screen.right - screen.left), static_cast<long>(screen.bottom - screen.top));
    return kExitFailed;
  }

  const std::size_t baseWorkingSet = ProcessWorkingSetBytes();
  FrameTimer timer(count, options.warmup, options.frames);
  std::vector<std::unique_ptr<WindowRun>> runs;
  std::vector<HANDLE> threads;
  for (int index = 0; index < count; ++index) {
    auto run = std::make_unique<WindowRun>();
    run->options = options;
    run->options.windows = 1;
    run->options.positionX = static_cast<int>(left + (index % columns) * outer.cx);
    run->options.positionY = static_cast<int>(top + (index / columns) * outer.cy);
    run->options.title = options.title + " " + std::to_string(index + 1);
    if (!options.files.empty()) run->options.file = options.files[static_cast<std::size_t>(index) % options.files.size()];
    if (!options.screenshot.empty()) run->options.screenshot = NumberedPath(options.screenshot, index + 1);
    run->library = &library;
    run->index = index;
    if (options.timing) run->timer = &timer;
    run->stats.presentedEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const HANDLE thread = CreateThread(nullptr, 0, PlayWindowThread, run.get(), 0, nullptr);
    if (thread == nullptr) {
      Log("no thread for window %d", index + 1);
      CloseHandle(run->stats.presentedEvent);
      break;
    }
    threads.push_back(thread);
    runs.push_back(std::move(run));
    WaitUntilPlaying(thread, runs.back()->stats);
  }
  // The threads pump their own windows; this one only waits.
  for (const HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }

  int status = static_cast<int>(runs.size()) == count ? kExitOk : kExitFailed;
  for (std::size_t index = 0; index < runs.size(); ++index) {
    const WindowRun& run = *runs[index];
    const HRESULT last = static_cast<HRESULT>(run.stats.lastResult.load());
    std::printf("window=%zu presented=%ld failed=%ld last_hr=%s status=%d\n", index + 1, run.stats.presented.load(),
                run.stats.failed.load(), HexResult(last).c_str(), run.status);
    AddToTotal(total, run.stats);
    if (run.status != kExitOk && status == kExitOk) status = run.status;
    CloseHandle(run.stats.presentedEvent);
  }
  if (status == kExitOk && options.timing && !PrintTiming(timer, baseWorkingSet)) status = kExitFailed;
  std::fflush(stdout);
  return status;
}

}  // namespace play
