// The host's own doings before given frames: resizing its window and sending
// margin requests (VexturnResize), always on the host's (the window's) thread.
#pragma once

#include "windows_headers.h"


#include <atomic>

#include "frame_gate.h"
#include "options.h"
#include "player_window.h"
#include "presenter_library.h"

namespace play {

class HostSchedule final : public FrameGate {
 public:
  HostSchedule(const Options& options, PlayerWindow& window, const PresenterLibrary& library);
  HostSchedule(const HostSchedule&) = delete;
  HostSchedule& operator=(const HostSchedule&) = delete;
  ~HostSchedule() override;

  void SetAllocator(IVMRSurfaceAllocator9* allocator) { allocator_ = allocator; }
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

 private:
  const Options& options_;
  PlayerWindow& window_;
  const PresenterLibrary& library_;
  IVMRSurfaceAllocator9* allocator_ = nullptr;
  HANDLE request_ = nullptr;  // auto-reset
  HANDLE served_ = nullptr;   // auto-reset
  HANDLE abandoned_ = nullptr;
  std::atomic<int> requestedFrame_{-1};
  std::atomic<bool> failed_{false};
};

}  // namespace play
