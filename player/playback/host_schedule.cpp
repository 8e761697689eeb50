// Running the host's schedule: its resizes, margin requests, turns, layouts,
// colour spaces, captures, graph and window actions and repaints, each before the
// frame it names.
#include "playback/host_schedule.h"

#include <cstdio>

#include "common/com_ref.h"
#include "common/log.h"
#include "playback/capture_file.h"
#include "graph/vmr9_graph.h"
#include "stand_ins/presenter_tap.h"
#include "timing/capture_wait.h"
#include "window/screenshot.h"

namespace play {

HostSchedule::HostSchedule(const Options& options, PlayerWindow& window, const PresenterLibrary& library,
                           const PresentStats& stats)
    : options_(options),
      window_(window),
      library_(library),
      layout_(options.layout),
      margin_(options.margin),
      rotation_(options.rotation),
      colourSpace_(options.colourSpace),
      stats_(stats) {
  request_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  served_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  abandoned_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

HostSchedule::~HostSchedule() {
  CloseHandle(request_);
  CloseHandle(served_);
  CloseHandle(abandoned_);
}

namespace {

// How long a pause is left to settle before the resizes made in it.
constexpr DWORD kPauseSettleMs = 300;

// The margin of a periodic request: 0..96 in turn, always a valid margin.
constexpr int kPeriodicMargins = 97;

bool PeriodicRequestAt(const Options& options, int frame) {
  return options.marginRequestEvery > 0 && frame > 0 && frame % options.marginRequestEvery == 0;
}

const char* ActionName(HostAction action) {
  switch (action) {
    case HostAction::StopRun:
      return "stop and run";
    case HostAction::Pause:
      return "pause";
    case HostAction::SeekStart:
      return "seek to the start";
    case HostAction::Minimize:
      return "minimise";
    case HostAction::CloseWindow:
      return "destroy the window";
  }
  return "?";
}

}  // namespace

bool HostSchedule::HasEvents(int frame) const {
  if (frame <= ranThrough_) return false;
  if (PeriodicRequestAt(options_, frame)) return true;
  for (const auto& event : options_.resizes) {
    if (event.frame == frame) return true;
  }
  for (const auto& event : options_.marginRequests) {
    if (event.frame == frame) return true;
  }
  for (const auto& event : options_.actions) {
    if (event.frame == frame) return true;
    if (event.action == HostAction::Minimize && event.frame + kMinimizedFrames == frame) return true;
  }
  for (const auto& event : options_.rotations) {
    if (event.frame == frame) return true;
  }
  for (const auto& event : options_.layouts) {
    if (event.frame == frame) return true;
  }
  for (const auto& event : options_.colourSpaces) {
    if (event.frame == frame) return true;
  }
  for (const auto& event : options_.captures) {
    if (event.frame == frame) return true;
  }
  return false;
}

void HostSchedule::SetAllocator(IVMRSurfaceAllocator9* allocator) {
  allocator_ = allocator;
  if (!options_.repaint) return;
  if (allocator == nullptr) {
    window_.SetPaintHandler(nullptr);
  } else {
    window_.SetPaintHandler([this] { Repaint("WM_PAINT"); });
  }
}

HRESULT HostSchedule::Repaint(const char* why) {
  const HRESULT hr = library_.Repaint(allocator_);
  lastRepaint_ = hr;
  if (hr == S_OK) {
    ++repaintsDrawn_;
  } else if (SUCCEEDED(hr)) {
    ++repaintsEmpty_;
  } else {
    // While frames come, the renderer may be writing the next one into the very
    // surface (Wine then answers DDERR_SURFACEBUSY); that frame draws the window.
    ++repaintsFailed_;
  }
  if (Verbose() || FAILED(hr)) Log("VexturnRepaint (%s) -> %s", why, HexResult(hr).c_str());
  return hr;
}

void HostSchedule::PrintRepaints() const {
  if (!options_.repaint) return;
  std::printf("repaints drawn=%d nothing=%d failed=%d last_hr=%s\n", repaintsDrawn_, repaintsEmpty_, repaintsFailed_,
              HexResult(lastRepaint_).c_str());
  std::fflush(stdout);
}

void HostSchedule::PrintCaptureWaits() const {
  if (!options_.timing || !stats_.presentCalls.Enabled()) return;
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  const std::vector<CallSpan> presents = stats_.presentCalls.Spans();
  std::vector<CallSpan> all = pictureCalls_;
  all.insert(all.end(), frameCalls_.begin(), frameCalls_.end());
  const struct {
    const char* name;
    const std::vector<CallSpan>& calls;
  } kinds[] = {{"picture", pictureCalls_}, {"frame", frameCalls_}};
  for (const auto& kind : kinds) {
    if (kind.calls.empty()) continue;
    const CaptureWait wait = FramesBesideCaptures(presents, kind.calls, all, frequency.QuadPart);
    std::printf(
        "capture_wait what=%s captures=%zu overlapped=%zu median_us=%.0f worst_us=%.0f begun_inside=%zu "
        "begun_inside_median_us=%.0f begun_inside_worst_us=%.0f others=%zu "
        "others_median_us=%.0f others_worst_us=%.0f dropped=%ld\n",
        kind.name, wait.captures, wait.overlapped.count, wait.overlapped.medianUs, wait.overlapped.worstUs,
        wait.begunInside.count, wait.begunInside.medianUs, wait.begunInside.worstUs, wait.others.count, wait.others.medianUs, wait.others.worstUs, stats_.presentCalls.Dropped());
  }
  std::fflush(stdout);
}

bool HostSchedule::RunEvents(int frame) {
  // A source that is stopped and run again delivers the frame it had not delivered
  // yet: its events ran already.
  if (frame <= ranThrough_) return true;
  ranThrough_ = frame;
  if (window_.Closed()) return true;  // the host is ending the playback
  bool ok = true;
  // Resizes first, then margin requests: a host resizes its window, then tells the
  // presenter how much room its controls now take. With --paused-screenshot the
  // resizes of the last pause's frame are made in the pause.
  if (!ResizesInPause(frame)) ok = RunResizes(frame, false);
  bool turned = false;
  for (const auto& event : options_.rotations) {
    if (event.frame != frame) continue;
    const HRESULT hr = library_.Rotate(allocator_, event.rotation);
    Log("frame %d: VexturnRotate(%d) -> %s", frame, event.rotation, HexResult(hr).c_str());
    if (SUCCEEDED(hr)) rotation_ = event.rotation;
    ok = ok && SUCCEEDED(hr);
    turned = true;
  }
  // The turn shown at once, also when no frame follows (a paused graph, or a file
  // whose frames have all been presented before the host got round to it).
  if (options_.repaint && turned) Repaint("after the turn");
  // The layouts likewise; those of the screenshot's pause are made in it.
  if (!ResizesInPause(frame) && RunLayouts(frame, ok) && options_.repaint) Repaint("after the layout");
  bool converted = false;
  for (const auto& event : options_.colourSpaces) {
    if (event.frame != frame) continue;
    const HRESULT hr = library_.SetColorSpace(allocator_, event.space.matrix, event.space.range);
    Log("frame %d: VexturnSetColorSpace(%u, %u) -> %s", frame, static_cast<unsigned>(event.space.matrix),
        static_cast<unsigned>(event.space.range), HexResult(hr).c_str());
    if (SUCCEEDED(hr)) colourSpace_ = event.space;
    ok = ok && SUCCEEDED(hr);
    converted = true;
  }
  if (options_.repaint && converted) Repaint("after the colour space");
  for (const auto& event : options_.marginRequests) {
    if (event.frame != frame) continue;
    const HRESULT hr = library_.Resize(allocator_, event.margin);
    Log("frame %d: VexturnResize(%d) -> %s", frame, event.margin, HexResult(hr).c_str());
    if (SUCCEEDED(hr)) margin_ = event.margin;
    ok = ok && SUCCEEDED(hr);
  }
  if (PeriodicRequestAt(options_, frame)) {
    const int margin = (frame / options_.marginRequestEvery) % kPeriodicMargins;
    const HRESULT hr = library_.Resize(allocator_, margin);
    if (SUCCEEDED(hr)) {
      margin_ = margin;
    } else {
      Log("frame %d: VexturnResize(%d) -> %s", frame, margin, HexResult(hr).c_str());
      ok = false;
    }
  }
  // The captures see what the frames and requests so far have left on screen; those
  // of a pause's frame are made in the pause.
  if (!CapturesInPause(frame)) RunCaptures(frame);
  // The graph and window actions last: a stop, a pause or a seek takes the state
  // that the resizes and requests above have left.
  ok = RunActions(frame) && ok;
  if (!ok) failed_ = true;
  return ok;
}

bool HostSchedule::CapturesInPause(int frame) const {
  for (const auto& event : options_.actions) {
    if (event.action == HostAction::Pause && event.frame == frame) return true;
  }
  return false;
}

void HostSchedule::RunCaptures(int frame) {
  for (const auto& event : options_.captures) {
    if (event.frame != frame) continue;
    const CaptureResult result = CaptureToFile(library_, allocator_, event.what, event.file);
    (event.what == VEXTURN_CAPTURE_FRAME ? frameCalls_ : pictureCalls_).push_back(result.call);
    std::printf("capture frame=%d what=%s hr=%s width=%ld height=%ld us=%.0f\n", frame,
                event.what == VEXTURN_CAPTURE_FRAME ? "frame" : "picture", HexResult(result.hr).c_str(), result.width,
                result.height, result.microseconds);
    std::fflush(stdout);
  }
}

bool HostSchedule::ResizesInPause(int frame) const {
  return options_.pausedScreenshot && frame == LastPauseFrame(options_);
}

bool HostSchedule::RunResizes(int frame, bool paused) {
  bool ok = true;
  bool resizedAny = false;
  for (const auto& event : options_.resizes) {
    if (event.frame != frame) continue;
    const bool resized = window_.SetClientSize(event.client.width, event.client.height);
    const SIZE now = window_.ClientSize();
    Log("frame %d: window resized to %ldx%ld%s", frame, static_cast<long>(now.cx), static_cast<long>(now.cy),
        resized ? "" : " (not the size asked for)");
    ok = ok && resized;
    resizedAny = true;
  }
  const bool laidOut = paused && RunLayouts(frame, ok);
  // The window at its new size (or layout) shows the last frame again at once, not
  // only when the next one comes (which a paused graph does not send). In a pause
  // nothing else can draw it: that repaint must draw.
  if (options_.repaint && (resizedAny || laidOut)) {
    const HRESULT hr = Repaint(paused ? "after the resize or layout, paused" : "after the resize");
    if (paused && hr != S_OK) {
      Log("frame %d: the repaint in the pause drew nothing (%s)", frame, HexResult(hr).c_str());
      ok = false;
    }
  }
  return ok;
}

bool HostSchedule::RunLayouts(int frame, bool& ok) {
  bool any = false;
  for (const auto& event : options_.layouts) {
    if (event.frame != frame) continue;
    event.ApplyTo(layout_);
    const HRESULT hr = library_.SetLayout(allocator_, layout_);
    Log("frame %d: VexturnSetLayout(fit %u, margin %u, mirror %u, background 0x%08X) -> %s", frame,
        static_cast<unsigned>(layout_.fit), static_cast<unsigned>(layout_.margin),
        static_cast<unsigned>(layout_.mirror), static_cast<unsigned>(layout_.background), HexResult(hr).c_str());
    ok = ok && SUCCEEDED(hr);
    any = true;
  }
  return any;
}

bool HostSchedule::RunActions(int frame) {
  bool ok = true;
  for (const auto& event : options_.actions) {
    if (event.action == HostAction::Minimize && event.frame + kMinimizedFrames == frame) {
      const bool restored = window_.Restore();
      Log("frame %d: window restored%s", frame, restored ? "" : " (not at its size)");
      ok = ok && restored;
    }
    if (event.frame != frame) continue;
    HRESULT hr = S_OK;
    switch (event.action) {
      case HostAction::StopRun:
        hr = graph_ != nullptr ? graph_->Stop() : E_UNEXPECTED;
        if (SUCCEEDED(hr)) hr = graph_->Resume();
        break;
      case HostAction::Pause:
        hr = graph_ != nullptr ? graph_->Pause() : E_UNEXPECTED;
        if (SUCCEEDED(hr) && (ResizesInPause(frame) || CapturesInPause(frame))) {
          // A renderer may present one more frame as it pauses: it is on screen
          // before the window changes. From then on nothing presents, and what the
          // window shows after the resize is the presenter's repaint of the last frame.
          SleepPumping(kPauseSettleMs);
        }
        if (SUCCEEDED(hr) && ResizesInPause(frame)) {
          ok = RunResizes(frame, true) && ok;
          if (!options_.screenshot.empty()) ok = SaveShownScreenshot(window_, options_.screenshot) && ok;
        }
        // The captures of the pause see the picture the screenshot saw.
        if (SUCCEEDED(hr)) RunCaptures(frame);
        if (SUCCEEDED(hr)) {
          SleepPumping(static_cast<DWORD>(event.seconds * 1000.0));
          hr = graph_->Resume();
        }
        break;
      case HostAction::SeekStart:
        hr = graph_ != nullptr ? graph_->SeekToStart() : E_UNEXPECTED;
        break;
      case HostAction::Minimize:
        hr = window_.Minimize() ? S_OK : E_FAIL;
        break;
      case HostAction::CloseWindow:
        atClose_.presentedBefore = stats_.presented;
        atClose_.failedBefore = stats_.failed;
        window_.Close();
        atClose_.begunByClose = stats_.begun;
        closedAtFrame_ = frame;
        break;
    }
    Log("frame %d: %s -> %s", frame, ActionName(event.action), HexResult(hr).c_str());
    ok = ok && SUCCEEDED(hr);
  }
  return ok;
}

bool HostSchedule::BeforeFrame(int frame, HANDLE stopEvent) {
  if (!HasEvents(frame)) return true;
  requestedFrame_ = frame;
  SetEvent(request_);
  const HANDLE handles[3] = {served_, stopEvent, abandoned_};
  // A stop and run served on the host's thread starts a new streaming thread whose
  // request may come before the old one's answer: only this frame's answer counts.
  for (;;) {
    if (WaitForMultipleObjects(3, handles, FALSE, INFINITE) != WAIT_OBJECT_0) return false;
    if (servedFrame_ == frame) return true;
  }
}

void HostSchedule::ServeRequest() {
  const int frame = requestedFrame_.exchange(-1);
  if (frame < 0) return;
  RunEvents(frame);
  servedFrame_ = frame;
  SetEvent(served_);
}

void HostSchedule::Abandon() { SetEvent(abandoned_); }

}  // namespace play
