// The system's renderer as both playbacks (the test pattern and a file) set it up
// and tear it down, and what they do after the host destroyed its window.
#include <cstdio>

#include "common/log.h"
#include "playback/session.h"

namespace play {

HRESULT OpenVmr9(Session& session, Vmr9Graph& graph, ComRef<IVMRSurfaceAllocator9>& allocator) {
  const Options& options = session.options;
  // The renderer's own presenter draws in windowless mode; every other one is
  // attached to the renderer in renderless mode.
  HRESULT hr = S_OK;
  if (options.presenter == PresenterKind::Builtin) {
    hr = graph.CreateWindowless(session.window.Handle());
  } else {
    hr = graph.Create();
    if (FAILED(hr)) return hr;
    IUnknown* const renderer = options.renderer == RendererKind::None ? nullptr : graph.Renderer();
    hr = options.presenter == PresenterKind::Null ? AttachNullPresenter(session, renderer, allocator.Put())
                                                  : AttachPresenter(session, renderer, allocator.Put());
    if (SUCCEEDED(hr)) session.schedule.SetAllocator(allocator.Get());
  }
  if (SUCCEEDED(hr)) session.schedule.SetGraph(&graph);
  return hr;
}

bool CloseVmr9(Session& session, Vmr9Graph& graph, ComRef<IVMRSurfaceAllocator9>& allocator) {
  session.schedule.Abandon();
  session.schedule.SetGraph(nullptr);
  session.schedule.SetAllocator(nullptr);
  graph.TearDown();
  // The presenter holds the tap as its notification interface until it is
  // destroyed, and the renderer keeps the presenter until it is destroyed itself:
  // the tap lets go of the renderer, which then ends and releases the presenter.
  if (session.tap) session.tap->LetGoOfRenderer();
  session.tap.Reset();
  // The renderer has let go of the presenter with the graph: the player's reference
  // is the last one, and the presenter (its device, its surfaces) goes with it.
  const ULONG left = allocator.ResetCounted();
  if (left != 0) {
    Log("the presenter is still referenced %lu time(s) after the teardown", static_cast<unsigned long>(left));
    return false;
  }
  return true;
}

// After the host destroyed its window the graph still runs: the frames on their
// way reach the presenter (at least one begun after the window went, for at most
// two seconds) before the teardown. Prints "window_closed frame=F
// presented_before=N failed_before=N begun_by_close=N": the answers before the
// window went and the frames begun once it was gone; no frame begun later may be
// answered with success.
void LetFramesArriveAfterClose(Session& session) {
  const PresentStats& stats = session.stats;
  const HostSchedule::CloseCounts& atClose = session.schedule.AtClose();
  std::printf("window_closed frame=%d presented_before=%ld failed_before=%ld begun_by_close=%ld\n",
              session.schedule.ClosedAtFrame(), atClose.presentedBefore, atClose.failedBefore, atClose.begunByClose);
  std::fflush(stdout);
  const ULONGLONG deadline = GetTickCount64() + 2000u;
  while (stats.presented + stats.failed <= atClose.begunByClose) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    const HANDLE handles[2] = {stats.presentedEvent, session.schedule.RequestEvent()};
    if (WaitPumping(handles, 2, static_cast<DWORD>(deadline - now)) == 1) session.schedule.ServeRequest();
  }
}

}  // namespace play
