// What one run of the player shares between its parts.
#pragma once

#include "host_schedule.h"
#include "options.h"
#include "player_window.h"
#include "presenter_library.h"
#include "presenter_tap.h"

namespace play {

struct Session {
  const Options& options;
  PlayerWindow& window;
  PresenterLibrary& library;
  HostSchedule& schedule;
  PresentStats& stats;
  // The layer between the presenter and the system's renderer, once attached: the
  // playback has it let go of the renderer after the teardown.
  ComRef<TapRenderer> tap;
};

// Exit codes of the player.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Attaches the presenter to `renderer` through the tap (LoadVexturn) and prints
// "load_hr=0x...". For the attach tests (--invalid-window, --renderer none) the
// attach is made with the argument the test asks for.
HRESULT AttachPresenter(Session& session, IUnknown* renderer, IVMRSurfaceAllocator9** allocator);
// The same for the player's null presenter (--presenter null), in place of vexturn.dll.
HRESULT AttachNullPresenter(Session& session, IUnknown* renderer, IVMRSurfaceAllocator9** allocator);
// After the last frame: the window on top, the screenshot, the hold. False if the
// screenshot could not be made.
bool FinishScreen(Session& session);

// The two ways of playing; each returns an exit code.
int PlayWithVmr9(Session& session);
int PlayScripted(Session& session);

// One playback in a new window at the options' position and size; an exit code.
int PlayInWindow(const Options& options, PresenterLibrary& library, PresentStats& stats);
// --windows N: N playbacks at once, each in its own window and thread, tiled in a
// grid on the virtual screen; prints "window=K presented=N failed=N last_hr=0x... status=S"
// for each and adds them up in `total`.
int PlayWindows(const Options& options, PresenterLibrary& library, PresentStats& total);
// --cycles N: PlayInWindow N times, printing "cycle=K status=S presented=N private_kb=N" after each.
int PlayPlaylist(const Options& options, PresenterLibrary& library, PresentStats& stats);

}  // namespace play
