// The playlist (--cycles N): the whole playback built, played and torn down N
// times in one process, as a signage host plays one file after another. Each
// cycle must leave nothing of itself: the presenter is destroyed with its graph
// (the playback checks that its own reference was the last), and the process's
// private memory is printed after every cycle, so that growth shows.
#include <cstdio>

#include "playback/session.h"
#include "timing/process_clock.h"

namespace play {

int PlayPlaylist(const Options& options, PresenterLibrary& library, PresentStats& total) {
  int status = kExitOk;
  for (int cycle = 1; cycle <= options.cycles; ++cycle) {
    // Each cycle counts its own frames (a file's playback ends at its own --frames).
    PresentStats stats;
    stats.presentedEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const int cycleStatus = PlayInWindow(options, library, stats);
    CloseHandle(stats.presentedEvent);
    AddToTotal(total, stats);
    std::printf("cycle=%d status=%d presented=%ld private_kb=%zu\n", cycle, cycleStatus, stats.presented.load(),
                ProcessPrivateBytes() / 1024);
    std::fflush(stdout);
    if (cycleStatus != kExitOk) {
      status = cycleStatus;
      break;  // a cycle that failed says why; the ones after it would only repeat it
    }
  }
  return status;
}

}  // namespace play
