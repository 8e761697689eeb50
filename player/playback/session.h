// What one run of the player shares between its parts.
#pragma once

#include "graph/vmr9_graph.h"
#include "playback/host_schedule.h"
#include "playback/options.h"
#include "stand_ins/presenter_library.h"
#include "stand_ins/presenter_tap.h"
#include "timing/frame_timer.h"
#include "window/player_window.h"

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
  // --timing over several windows: the timer they share and this one's index; null
  // for a playback that times itself.
  FrameTimer* sharedTimer = nullptr;
  int windowIndex = 0;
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
// The system's renderer in `graph` and who presents on it (--presenter): the
// renderer's own presenter in windowless mode, else vexturn or the null presenter
// attached in renderless mode (the schedule gets the allocator and the graph).
HRESULT OpenVmr9(Session& session, Vmr9Graph& graph, ComRef<IVMRSurfaceAllocator9>& allocator);
// The end of a playback on the system's renderer: the schedule let go, the graph torn
// down, the tap and then the presenter released. False if the presenter outlived it.
bool CloseVmr9(Session& session, Vmr9Graph& graph, ComRef<IVMRSurfaceAllocator9>& allocator);
// After the host destroyed its window (--close-window): prints "window_closed frame=F
// presented_before=N failed_before=N begun_by_close=N" (the counts then) and lets the
// frames on their way arrive.
void LetFramesArriveAfterClose(Session& session);
// After the last frame: the window on top, the screenshot, the hold. False if the
// screenshot could not be made.
bool FinishScreen(Session& session);

// The ways of playing; each returns an exit code. PlayWithVmr9: the test pattern on
// the system's renderer; PlayFile: a video file (--file) on it; PlayScripted: the
// test pattern on the player's scripted renderer.
int PlayWithVmr9(Session& session);
int PlayFile(Session& session);
int PlayScripted(Session& session);

// One playback in a new window at the options' position and size; an exit code.
int PlayInWindow(const Options& options, PresenterLibrary& library, PresentStats& stats,
                 FrameTimer* sharedTimer = nullptr, int windowIndex = 0);
// "timing windows=W frames=N ..." (--timing) from the timer, before the last line;
// false when the timed frames were not all taken.
bool PrintTiming(const FrameTimer& timer, std::size_t baseWorkingSet);
// --windows N: N playbacks at once, each in its own window and thread, tiled in a
// grid on the virtual screen; prints "window=K presented=N failed=N last_hr=0x... status=S"
// for each and adds them up in `total`.
int PlayWindows(const Options& options, PresenterLibrary& library, PresentStats& total);
// --cycles N: PlayInWindow N times, printing "cycle=K status=S presented=N private_kb=N" after each.
int PlayPlaylist(const Options& options, PresenterLibrary& library, PresentStats& stats);

}  // namespace play
