// The host's own doings before given frames: resizing its window, sending margin
// requests (VexturnResize), turns (VexturnRotate), layouts (VexturnSetLayout) and
// colour spaces (VexturnSetColorSpace) and captures (VexturnCapture, the DIB
// written to a file),
// the everyday actions on its graph and its window (stop and run, pause, seek to
// the start, minimise, destroy the window), and with --repaint having the presenter
// draw its last frame again (VexturnRepaint) on WM_PAINT and after every resize,
// turn, layout and colour space, always on the host's (the window's) thread.
#pragma once

#include "common/windows_headers.h"

#include <atomic>
#include <vector>

#include "graph/frame_gate.h"
#include "playback/options.h"
#include "stand_ins/presenter_library.h"
#include "timing/call_spans.h"
#include "window/player_window.h"

namespace play {

class Vmr9Graph;
struct PresentStats;

class HostSchedule final : public FrameGate {
 public:
  // `stats`: the playback's counts, read when the window is destroyed.
  HostSchedule(const Options& options, PlayerWindow& window, const PresenterLibrary& library,
               const PresentStats& stats);
  HostSchedule(const HostSchedule&) = delete;
  HostSchedule& operator=(const HostSchedule&) = delete;
  ~HostSchedule() override;

  // The presenter the events go to; null once it is let go (the window's
  // repaints stop then too).
  void SetAllocator(IVMRSurfaceAllocator9* allocator);
  // The graph that the actions stop, pause, run and seek; may stay null (scripted renderer).
  void SetGraph(Vmr9Graph* graph) { graph_ = graph; }
  // Whether `frame` has events that have not run yet (each frame's run once, even
  // when a source delivers it again after a stop).
  bool HasEvents(int frame) const;
  // Runs the events of `frame` now; on the host's thread. False if one failed.
  bool RunEvents(int frame);

  // For a source with a thread of its own: BeforeFrame hands the frame's events to
  // the host's thread and waits until they are done.
  bool BeforeFrame(int frame, HANDLE stopEvent) override;
  // Signalled when a source waits for the host; the host then calls ServeRequest.
  HANDLE RequestEvent() const { return request_; }
  void ServeRequest();
  // Releases a waiting source for good (the host gives up).
  void Abandon();
  bool Failed() const { return failed_; }
  // The frame before which the window was destroyed (--close-window), or -1.
  int ClosedAtFrame() const { return closedAtFrame_; }
  // The renderer's thread presents while the host destroys the window: the frames
  // answered before the window went, and how many had begun once it was gone (a
  // frame under way meanwhile may find the window either way; every later one
  // finds it gone).
  struct CloseCounts {
    long presentedBefore = 0;
    long failedBefore = 0;
    long begunByClose = 0;
  };
  const CloseCounts& AtClose() const { return atClose_; }
  // "repaints drawn=N nothing=N failed=N last_hr=0x...": what VexturnRepaint answered.
  void PrintRepaints() const;
  // With --timing, where the tap timed the frames (a file's playback): for each kind
  // of capture "capture_wait what=W captures=N overlapped=N median_us=U worst_us=U
  // begun_inside=N begun_inside_median_us=U begun_inside_worst_us=U others=N
  // others_median_us=U others_worst_us=U dropped=N": the PresentImage calls that
  // overlapped a capture of that kind (and of them those that began during it)
  // against those that overlapped none.
  void PrintCaptureWaits() const;
  // What the host has asked the presenter for so far (at first LoadVexturn's margin
  // and turn and the options' layout and colour space): the margin, turn and colour
  // space last accepted, the layout last sent.
  int Margin() const { return margin_; }
  int Rotation() const { return rotation_; }
  const VexturnLayout& Layout() const { return layout_; }
  const ColourSpaceArg& ColourSpace() const { return colourSpace_; }

 private:
  const Options& options_;
  PlayerWindow& window_;
  const PresenterLibrary& library_;
  VexturnLayout layout_;  // the layout last asked for (--layout keys left out keep it)
  int margin_;
  int rotation_;
  ColourSpaceArg colourSpace_;
  bool RunActions(int frame);
  // The resizes before `frame` (and in a pause its layouts), then (--repaint) a
  // repaint, which must draw when `paused`. False if one failed.
  bool RunResizes(int frame, bool paused);
  // The layouts before `frame`, each applied to the layout as it stands; whether
  // there was one. `ok` turns false if one failed.
  bool RunLayouts(int frame, bool& ok);
  bool ResizesInPause(int frame) const;
  // Whether a pause comes before `frame`: its captures are made in the pause.
  bool CapturesInPause(int frame) const;
  // VexturnCapture for each --capture of `frame`, each answer printed as
  // "capture frame=F what=W hr=0x... width=W height=H us=U".
  void RunCaptures(int frame);
  // When each successful or failed VexturnCapture call ran, by kind.
  std::vector<CallSpan> pictureCalls_;
  std::vector<CallSpan> frameCalls_;

  IVMRSurfaceAllocator9* allocator_ = nullptr;
  Vmr9Graph* graph_ = nullptr;
  HANDLE request_ = nullptr;  // auto-reset
  HANDLE served_ = nullptr;   // auto-reset
  HANDLE abandoned_ = nullptr;
  std::atomic<int> requestedFrame_{-1};
  std::atomic<int> servedFrame_{-1};
  std::atomic<int> ranThrough_{-1};  // the last frame whose events ran
  int closedAtFrame_ = -1;
  const PresentStats& stats_;
  CloseCounts atClose_;
  std::atomic<bool> failed_{false};
  // VexturnRepaint's answers: S_OK, S_FALSE (nothing to draw just then), failures
  // (reported; while frames come they are no fault of the host's).
  HRESULT Repaint(const char* why);
  int repaintsDrawn_ = 0;
  int repaintsEmpty_ = 0;
  int repaintsFailed_ = 0;
  HRESULT lastRepaint_ = S_OK;
};

}  // namespace play
