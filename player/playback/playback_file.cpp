// Playing a video file (--file) through the system's VMR-9: the graph builder
// picks the splitter and the decoders; the player counts the frames presented and
// ends at the end of the stream, after --frames presented frames, or at --timeout.
#include <cstdio>

#include "common/log.h"
#include "graph/file_graph.h"
#include "playback/session.h"

namespace play {
namespace {

// How a file's playback ended.
enum class FileEnd { FramesReached, Complete, Aborted, TimedOut, WindowClosed };

class FileCounter {
 public:
  FileCounter(Session& session, IBaseFilter* renderer) : session_(session), renderer_(renderer) {
    // Without the player's layer (the renderer's own presenter, or vexturn attached
    // to the renderer itself) the renderer's own figure is all there is.
    polled_ = session.options.presenter == PresenterKind::Builtin || session.options.direct;
    if (polled_) {
      int drawn = 0;
      counted_ = RendererFramesDrawn(renderer_, drawn);
    }
  }

  // Whether frames are counted at all: without the player's layer only where the
  // renderer gives its frames-drawn figure.
  bool Counted() const { return counted_; }
  int Presented() const {
    if (!polled_) return static_cast<int>(session_.stats.presented.load());
    int drawn = 0;
    return counted_ && RendererFramesDrawn(renderer_, drawn) ? drawn : 0;
  }
  // Signalled after every PresentImage through the tap; without it the renderer's
  // figure is polled instead.
  HANDLE PresentedEvent() const { return polled_ ? nullptr : session_.stats.presentedEvent; }

 private:
  Session& session_;
  IBaseFilter* const renderer_;
  bool polled_ = false;
  bool counted_ = true;
};

// Runs the host's events for every frame up to `presented` (an event "before
// frame F" runs once F frames have been presented), on the host's thread.
void RunDueEvents(HostSchedule& schedule, int presented, int& next) {
  for (; next <= presented; ++next) {
    if (schedule.HasEvents(next)) schedule.RunEvents(next);
  }
}

FileEnd WaitForEnd(Session& session, Vmr9Graph& graph, const FileCounter& counter) {
  const Options& options = session.options;
  const bool limited = options.framesGiven && counter.Counted();
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(options.timeoutSeconds) * 1000u;
  int nextEvents = 0;
  for (;;) {
    const int presented = counter.Presented();
    RunDueEvents(session.schedule, presented, nextEvents);
    if (session.window.Closed()) return FileEnd::WindowClosed;
    if (limited && presented >= options.frames) return FileEnd::FramesReached;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return FileEnd::TimedOut;
    const HANDLE presentedEvent = counter.PresentedEvent();
    const HANDLE handles[2] = {graph.EventHandle(), presentedEvent};
    // Polled counts are looked at every 10 ms.
    const DWORD wait = presentedEvent == nullptr ? 10u : static_cast<DWORD>(deadline - now);
    if (WaitPumping(handles, presentedEvent == nullptr ? 1 : 2, wait) == 0) {
      const bool complete = graph.TakeEvents();
      if (graph.Aborted()) return FileEnd::Aborted;
      if (complete) {
        // The frames presented just before the end count towards --frames.
        RunDueEvents(session.schedule, counter.Presented(), nextEvents);
        return limited && counter.Presented() >= options.frames ? FileEnd::FramesReached : FileEnd::Complete;
      }
    }
  }
}

// "timing stream seconds=S cpu_ms=C presented=N working_set_kb=K base_working_set_kb=K":
// the wall and CPU time from Run to the end of the playback (a renderer that cannot
// count its frames plays the whole file, so the caller divides by the file's
// frames), the process's resident memory at the end and before the graph was built.
void PrintStreamTiming(const ProcessReading& started, const ProcessReading& ended, int presented,
                       std::size_t baseWorkingSet) {
  std::printf("timing stream seconds=%.4f cpu_ms=%.1f presented=%d working_set_kb=%zu base_working_set_kb=%zu\n",
              WallSeconds(started, ended), CpuSeconds(started, ended) * 1000.0, presented,
              ProcessWorkingSetBytes() / 1024, baseWorkingSet / 1024);
}

}  // namespace

int PlayFile(Session& session) {
  const Options& options = session.options;
  const bool builtin = options.presenter == PresenterKind::Builtin;
  // Timed captures: every frame's PresentImage is timed too, to show how long the
  // frames beside a capture waited (the room is kept before the memory is read).
  if (options.timing && !options.captures.empty() && !builtin) {
    session.stats.presentCalls.Reserve(options.framesGiven ? static_cast<std::size_t>(options.frames) + 64u : 65536u);
  }
  const std::size_t baseWorkingSet = ProcessWorkingSetBytes();
  Vmr9Graph graph;
  ComRef<IVMRSurfaceAllocator9> allocator;
  HRESULT hr = OpenVmr9(session, graph, allocator);
  if (FAILED(hr)) return kExitFailed;

  int status = kExitFailed;
  ProcessReading started;
  const FileRenderOutcome rendered = RenderFileTo(graph.Builder(), graph.Renderer(), options.file);
  if (!rendered.playable) {
    // One line that says what went wrong, with the graph builder's answer.
    std::printf("cannot play %s: %s (%s)\n", options.file.c_str(), rendered.problem, HexResult(rendered.hr).c_str());
    std::fflush(stdout);
  } else {
    if (Verbose()) Log("file: RenderFile(%s) -> %s", options.file.c_str(), HexResult(rendered.hr).c_str());
    const RECT* const shown = options.sourceRectGiven ? &options.sourceRect : nullptr;
    hr = builtin ? graph.FitVideoToWindow(session.window.Handle(), shown) : S_OK;
    if (!builtin) graph.HideRendererWindow();
    started = ReadProcessClock();
    if (SUCCEEDED(hr)) hr = graph.Run(options.realtime);
    if (SUCCEEDED(hr)) session.stats.running = true;
  }
  if (rendered.playable && SUCCEEDED(hr)) {
    const FileCounter counter(session, graph.Renderer());
    if (!counter.Counted()) Log("file: the renderer gives no frame count; playing to the end of the stream");
    const FileEnd end = WaitForEnd(session, graph, counter);
    const ProcessReading ended = ReadProcessClock();
    const int presented = counter.Presented();
    if (builtin && counter.Counted()) std::printf("frames_drawn=%d\n", presented);
    switch (end) {
      case FileEnd::FramesReached:
        status = kExitOk;
        break;
      case FileEnd::Complete:
        status = kExitOk;
        if (counter.Counted() && presented == 0) {
          Log("the stream ended before any frame was presented");
          status = kExitFailed;
        }
        break;
      case FileEnd::Aborted:
        std::printf("cannot play %s: playback stopped with an error (%s)\n", options.file.c_str(),
                    HexResult(graph.AbortResult()).c_str());
        break;
      case FileEnd::TimedOut:
        Log("timed out after %d s (%d frames presented)", options.timeoutSeconds, presented);
        break;
      case FileEnd::WindowClosed:
        LetFramesArriveAfterClose(session);
        status = kExitOk;
        break;
    }
    if (status == kExitOk && options.timing && (end == FileEnd::Complete || end == FileEnd::FramesReached)) {
      PrintStreamTiming(started, ended, presented, baseWorkingSet);
    }
    std::fflush(stdout);
    if (session.stats.recreations > 0) {
      Log("the presenter re-created its device; this renderer does not allocate its surfaces again");
    }
    // The screenshot while the graph still runs: a stopped renderless renderer draws nothing more.
    if (status == kExitOk && !session.window.Closed() && !FinishScreen(session)) status = kExitFailed;
  }

  if (!CloseVmr9(session, graph, allocator)) status = kExitFailed;
  return status;
}

}  // namespace play
