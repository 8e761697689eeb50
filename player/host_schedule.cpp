/*
 * Carries out resizes and margin requests at their frames on the thread that owns the window, even
 * when frames come from another thread. That source blocks in BeforeFrame, which stores the frame
 * number and signals a request; the host's thread answers through ServeRequest, which runs the
 * events and signals back. The two share one atomic frame number, so one request is outstanding at
 * a time.
 */
#include "host_schedule.h"

#include "com_ref.h"

namespace play {

HostSchedule::HostSchedule(const Options& options, PlayerWindow& window, const PresenterLibrary& library)
    : options_(options), window_(window), library_(library) {
  request_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  served_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Manual-reset, unlike the other two: once set it stays set, so later waits end at once as well.
  abandoned_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

HostSchedule::~HostSchedule() {
  CloseHandle(request_);
  CloseHandle(served_);
  CloseHandle(abandoned_);
}

namespace {

// The margin of a periodic request: 0..96 in turn, always a valid margin.
constexpr int kPeriodicMargins = 97;

bool PeriodicRequestAt(const Options& options, int frame) {
  return options.marginRequestEvery > 0 && frame > 0 && frame % options.marginRequestEvery == 0;
}

}  // namespace

bool HostSchedule::HasEvents(int frame) const {
  if (PeriodicRequestAt(options_, frame)) return true;
  for (const auto& event : options_.resizes) {
    if (event.frame == frame) return true;
  }
  for (const auto& event : options_.marginRequests) {
    if (event.frame == frame) return true;
  }
  return false;
}

bool HostSchedule::RunEvents(int frame) {
  bool ok = true;
  // Resizes first, then margin requests: a host resizes its window, then tells the
  // presenter how much room its controls now take.
  for (const auto& event : options_.resizes) {
    if (event.frame != frame) continue;
    const bool resized = window_.SetClientSize(event.client.width, event.client.height);
    const SIZE now = window_.ClientSize();
    Log("frame %d: window resized to %ldx%ld%s", frame, static_cast<long>(now.cx), static_cast<long>(now.cy),
        resized ? "" : " (not the size asked for)");
    ok = ok && resized;
  }
  for (const auto& event : options_.marginRequests) {
    if (event.frame != frame) continue;
    const HRESULT hr = library_.Resize(allocator_, event.margin);
    Log("frame %d: VexturnResize(%d) -> %s", frame, event.margin, HexResult(hr).c_str());
    ok = ok && SUCCEEDED(hr);
  }
  if (PeriodicRequestAt(options_, frame)) {
    // With a request every 10 frames, frame 10 asks for margin 1, frame 960 for 96 and frame 970
    // for 0 again.
    const int margin = (frame / options_.marginRequestEvery) % kPeriodicMargins;
    const HRESULT hr = library_.Resize(allocator_, margin);
    if (FAILED(hr)) {
      Log("frame %d: VexturnResize(%d) -> %s", frame, margin, HexResult(hr).c_str());
      ok = false;
    }
  }
  // Kept for Failed(), since ServeRequest drops the return value.
  if (!ok) failed_ = true;
  return ok;
}

bool HostSchedule::BeforeFrame(int frame, HANDLE stopEvent) {
  if (!HasEvents(frame)) return true;
  // Stored before the signal, so that the woken host finds the frame number in place.
  requestedFrame_ = frame;
  SetEvent(request_);
  const HANDLE handles[3] = {served_, stopEvent, abandoned_};
  return WaitForMultipleObjects(3, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
}

void HostSchedule::ServeRequest() {
  // Taking the number and leaving -1 keeps a second call from running the same events twice.
  const int frame = requestedFrame_.exchange(-1);
  if (frame >= 0) RunEvents(frame);
  SetEvent(served_);
}

void HostSchedule::Abandon() { SetEvent(abandoned_); }

}  // namespace play
