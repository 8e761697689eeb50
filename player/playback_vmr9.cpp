// Playing through the system's VMR-9: the player's source filter feeds the
// renderer, which drives the presenter from its own threads.
#include <cstdio>

#include "frame_timer.h"
#include "session.h"
#include "source_filter.h"
#include "vmr9_graph.h"

namespace play {
namespace {

// "timing windows=W frames=N seconds=S fps=F slowest_fps=F cpu_ms_per_frame=C
// working_set_kb=K base_working_set_kb=K", before the last line: fps over all
// windows, that of the slowest, the process's resident memory after the warm-up
// and before any graph was built.
bool PrintTiming(const FrameTimer& timer, std::size_t baseWorkingSet) {
  FrameTiming timing;
  if (!timer.Result(timing) || timing.seconds <= 0.0 || timing.frames <= 0) {
    Log("no timing: the timed frames were not all taken while every window played");
    return false;
  }
  std::printf("timing windows=%d frames=%d seconds=%.4f fps=%.2f slowest_fps=%.2f cpu_ms_per_frame=%.3f "
              "working_set_kb=%zu base_working_set_kb=%zu\n",
              timing.windows, timing.frames, timing.seconds, timing.frames / timing.seconds,
              timing.slowestFrames / timing.seconds, timing.cpuSeconds * 1000.0 / timing.frames,
              timing.workingSetBytes / 1024, baseWorkingSet / 1024);
  std::fflush(stdout);
  return true;
}

// After the host destroyed its window the graph still runs: the frames on their
// way reach the presenter (at least one, for at most two seconds) before the
// teardown. Prints "window_closed frame=F presented_after=N failed_after=N".
void LetFramesArriveAfterClose(Session& session) {
  const PresentStats& stats = session.stats;
  const long presented = stats.presented, failed = stats.failed;
  const ULONGLONG deadline = GetTickCount64() + 2000u;
  constexpr long kFramesAfterClose = 1;
  while (stats.presented + stats.failed - presented - failed < kFramesAfterClose) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    const HANDLE handles[2] = {stats.presentedEvent, session.schedule.RequestEvent()};
    if (WaitPumping(handles, 2, static_cast<DWORD>(deadline - now)) == 1) session.schedule.ServeRequest();
  }
  std::printf("window_closed frame=%d presented_after=%ld failed_after=%ld\n", session.schedule.ClosedAtFrame(),
              stats.presented - presented, stats.failed - failed);
  std::fflush(stdout);
}

}  // namespace

int PlayWithVmr9(Session& session) {
  const Options& options = session.options;
  // The renderer's own presenter draws in windowless mode; every other one is
  // attached to the renderer in renderless mode.
  const bool builtin = options.presenter == PresenterKind::Builtin;
  const std::size_t baseWorkingSet = ProcessWorkingSetBytes();
  Vmr9Graph graph;
  HRESULT hr = builtin ? graph.CreateWindowless(session.window.Handle()) : graph.Create();
  if (FAILED(hr)) return kExitFailed;

  ComRef<IVMRSurfaceAllocator9> allocator;
  if (!builtin) {
    IUnknown* const renderer = options.renderer == RendererKind::None ? nullptr : graph.Renderer();
    hr = options.presenter == PresenterKind::Null ? AttachNullPresenter(session, renderer, allocator.Put())
                                                  : AttachPresenter(session, renderer, allocator.Put());
    if (options.renderer == RendererKind::None || options.invalidWindow) return kExitOk;  // the attach tests
    if (FAILED(hr)) return kExitFailed;
    session.schedule.SetAllocator(allocator.Get());
  }
  session.schedule.SetGraph(&graph);
  FrameTimer timer(1, options.warmup, options.frames);

  SourceSettings settings;
  settings.width = options.video.width;
  settings.height = options.video.height;
  settings.fps = options.fps;
  settings.frames = options.frames;
  settings.gate = &session.schedule;
  if (options.timing) settings.timer = &timer;
  ComRef<PushSource> source = ComRef<PushSource>::Adopt(PushSource::Create(settings));
  hr = graph.Connect(source.Get(), source->OutputPin());
  if (SUCCEEDED(hr)) {
    if (builtin) {
      hr = graph.FitVideoToWindow(session.window.Handle());
    } else {
      graph.HideRendererWindow();
    }
  }
  if (SUCCEEDED(hr)) hr = graph.Run(options.fps > 0.0);

  int status = SUCCEEDED(hr) ? kExitOk : kExitFailed;
  if (SUCCEEDED(hr)) {
    ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(options.timeoutSeconds) * 1000u;
    bool done = false;
    bool complete = false;
    while (!(done && complete) && !session.window.Closed()) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) break;
      const HANDLE handles[3] = {session.schedule.RequestEvent(), source->DoneEvent(), graph.EventHandle()};
      const int signalled = WaitPumping(handles, 3, static_cast<DWORD>(deadline - now));
      if (signalled == 0) {
        session.schedule.ServeRequest();
      } else if (signalled == 1 && !done) {
        done = true;
        if (source->FramesDelivered() < options.frames) break;  // the stream ended early
        // After the last frame the renderer reports EC_COMPLETE once it has shown it.
        const ULONGLONG completion = GetTickCount64() + 10000u;
        if (completion < deadline) deadline = completion;
      } else if (signalled == 2) {
        complete = graph.TakeEvents();
      } else if (signalled == 1) {
        // The done event stays set; wait for the graph's events alone.
        const HANDLE events[1] = {graph.EventHandle()};
        const ULONGLONG left = deadline > GetTickCount64() ? deadline - GetTickCount64() : 0;
        if (WaitPumping(events, 1, static_cast<DWORD>(left)) == 0) complete = graph.TakeEvents();
      }
    }
    if (session.window.Closed()) {
      LetFramesArriveAfterClose(session);
    } else if (source->FramesDelivered() < options.frames) {
      Log("only %d of %d frames delivered", source->FramesDelivered(), options.frames);
      status = kExitFailed;
    } else if (!done) {
      Log("timed out after %d s", options.timeoutSeconds);
      status = kExitFailed;
    } else if (!complete) {
      Log("the renderer did not report the end of the stream (EC_COMPLETE)");
      status = kExitFailed;
    }
    if (session.stats.recreations > 0) {
      Log("the presenter re-created its device; this renderer does not allocate its surfaces again");
    }
    if (status == kExitOk && options.timing && !PrintTiming(timer, baseWorkingSet)) status = kExitFailed;
    if (status == kExitOk && !session.window.Closed() && !FinishScreen(session)) status = kExitFailed;
  }

  session.schedule.Abandon();
  session.schedule.SetGraph(nullptr);
  session.schedule.SetAllocator(nullptr);
  graph.TearDown();
  // The presenter holds the tap as its notification interface until it is
  // destroyed, and the renderer keeps the presenter until it is destroyed itself:
  // the tap lets go of the renderer, which then ends and releases the presenter.
  if (session.tap) session.tap->LetGoOfRenderer();
  session.tap.Reset();
  source.Reset();
  // The renderer has let go of the presenter with the graph: the player's reference
  // is the last one, and the presenter (its device, its surfaces) goes with it.
  const ULONG left = allocator.ResetCounted();
  if (left != 0) {
    Log("the presenter is still referenced %lu time(s) after the teardown", static_cast<unsigned long>(left));
    status = kExitFailed;
  }
  return status;
}

}  // namespace play
