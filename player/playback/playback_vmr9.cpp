// Playing through the system's VMR-9: the player's source filter feeds the
// renderer, which drives the presenter from its own threads.
#include <algorithm>
#include <cstdio>

#include "common/log.h"
#include "graph/source_filter.h"
#include "graph/vmr9_graph.h"
#include "playback/request_storm.h"
#include "playback/session.h"
#include "probe/platform_probe.h"
#include "timing/frame_timer.h"

namespace play {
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

int PlayWithVmr9(Session& session) {
  const Options& options = session.options;
  const bool builtin = options.presenter == PresenterKind::Builtin;
  const std::size_t baseWorkingSet = ProcessWorkingSetBytes();
  Vmr9Graph graph;
  ComRef<IVMRSurfaceAllocator9> allocator;
  HRESULT hr = OpenVmr9(session, graph, allocator);
  if (options.renderer == RendererKind::None || options.invalidWindow) {
    // The attach tests: LoadVexturn refused, no device was made; one of the player's
    // own answers for the pattern's format, so that the run still shows the platform.
    ReportPlatformOnOwnDevice(session.window.Handle(), D3DFMT_X8R8G8B8);
    return kExitOk;
  }
  if (FAILED(hr)) return kExitFailed;
  FrameTimer ownTimer(1, options.warmup, options.frames);
  FrameTimer& timer = session.sharedTimer != nullptr ? *session.sharedTimer : ownTimer;

  SourceSettings settings;
  settings.width = options.video.width;
  settings.height = options.video.height;
  settings.fps = options.fps;
  settings.frames = options.frames;
  settings.gate = &session.schedule;
  if (options.timing) settings.timer = &timer;
  settings.timerWindow = session.windowIndex;
  ComRef<PushSource> source = ComRef<PushSource>::Adopt(PushSource::Create(settings));
  hr = graph.Connect(source.Get(), source->OutputPin());
  if (SUCCEEDED(hr)) {
    if (builtin) {
      const RECT* const shown = options.sourceRectGiven ? &options.sourceRect : nullptr;
      hr = graph.FitVideoToWindow(session.window.Handle(), shown);
    } else {
      graph.HideRendererWindow();
    }
  }
  if (SUCCEEDED(hr)) hr = graph.Run(options.fps > 0.0);
  if (SUCCEEDED(hr)) session.stats.running = true;

  int status = SUCCEEDED(hr) ? kExitOk : kExitFailed;
  if (SUCCEEDED(hr)) {
    ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(options.timeoutSeconds) * 1000u;
    bool done = false;
    bool complete = false;
    // --request-storm: until every frame has been presented, the window's thread
    // sends its requests between its waits, which then last no longer than the
    // next round is due.
    RequestStorm storm(session.library, session.schedule);
    const auto storming = [&] {
      return options.requestStorm && session.stats.presented + session.stats.failed < options.frames;
    };
    const auto waitFor = [&](ULONGLONG milliseconds) {
      const DWORD wait = static_cast<DWORD>(milliseconds);
      return storming() ? std::min(wait, storm.MillisecondsToRound()) : wait;
    };
    while (!(done && complete) && !session.window.Closed()) {
      if (storming() && !storm.RunRoundIfDue(allocator.Get())) status = kExitFailed;
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) break;
      const HANDLE handles[3] = {session.schedule.RequestEvent(), source->DoneEvent(), graph.EventHandle()};
      const int signalled = WaitPumping(handles, 3, waitFor(deadline - now));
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
        if (WaitPumping(events, 1, waitFor(left)) == 0) complete = graph.TakeEvents();
      }
    }
    if (options.requestStorm) storm.Print();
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
    // Several windows are timed together once all have played (window_grid).
    const bool timesItself = options.timing && session.sharedTimer == nullptr;
    if (status == kExitOk && timesItself && !PrintTiming(timer, baseWorkingSet)) status = kExitFailed;
    if (status == kExitOk && !session.window.Closed() && !FinishScreen(session)) status = kExitFailed;
  }

  if (!CloseVmr9(session, graph, allocator)) status = kExitFailed;
  source.Reset();
  return status;
}

}  // namespace play
