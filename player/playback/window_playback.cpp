// One playback in a window of its own: the window at its first client size, the
// host's schedule, and the graph (or the scripted renderer) that plays into it.
#include "common/log.h"
#include "playback/session.h"

namespace play {

int PlayInWindow(const Options& options, PresenterLibrary& library, PresentStats& stats, FrameTimer* sharedTimer,
                 int windowIndex) {
  PlayerWindow window;
  if (!window.Create(options.title, options.positionX, options.positionY, options.window.width,
                     options.window.height)) {
    const SIZE size = window.ClientSize();
    Log("the window does not take the client size %dx%d (it has %ldx%ld)", options.window.width,
        options.window.height, static_cast<long>(size.cx), static_cast<long>(size.cy));
    return kExitFailed;
  }
  HostSchedule schedule(options, window, library, stats);
  Session session{options, window, library, schedule, stats, {}, sharedTimer, windowIndex};
  int status = kExitFailed;
  if (options.renderer == RendererKind::Scripted) {
    status = PlayScripted(session);
  } else {
    status = options.file.empty() ? PlayWithVmr9(session) : PlayFile(session);
  }
  if (schedule.Failed()) status = kExitFailed;
  schedule.PrintRepaints();
  schedule.PrintCaptureWaits();
  return status;
}

}  // namespace play
