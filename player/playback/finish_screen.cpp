// What a playback does after its last frame: the screenshot, the hold.
#include "playback/session.h"
#include "window/screenshot.h"

namespace play {

bool FinishScreen(Session& session) {
  const Options& options = session.options;
  // Nothing to show (a playlist's cycles, a timing run): no time spent on it.
  if (options.screenshot.empty() && options.hold <= 0.0) return true;
  bool ok = true;
  if (options.screenshot.empty() || options.pausedScreenshot) {
    SleepPumping(200);
  } else {
    ok = SaveShownScreenshot(session.window, options.screenshot);
  }
  if (options.hold > 0.0) SleepPumping(static_cast<DWORD>(options.hold * 1000.0));
  return ok;
}

}  // namespace play
