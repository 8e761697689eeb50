// Playing through the scripted renderer, on the host's thread: one PresentImage a
// frame, the host's events before their frames, the frame rate kept by sleeping.
#include "common/log.h"
#include "playback/session.h"
#include "stand_ins/scripted_renderer.h"

namespace play {

int PlayScripted(Session& session) {
  const Options& options = session.options;
  ScriptedSettings settings;
  settings.width = options.video.width;
  settings.height = options.video.height;
  settings.format = options.format;
  settings.mixing = options.mixing;
  settings.refuseRenderTargets = options.refuseRenderTargets;
  settings.buffers = static_cast<DWORD>(options.buffers);
  settings.minBuffers = static_cast<DWORD>(options.minBuffers);
  settings.aspect = SIZE{options.aspect.width, options.aspect.height};
  ComRef<ScriptedRenderer> renderer = ComRef<ScriptedRenderer>::Adopt(ScriptedRenderer::Create(settings));

  ComRef<IVMRSurfaceAllocator9> allocator;
  const HRESULT attached = options.presenter == PresenterKind::Null
                               ? AttachNullPresenter(session, renderer.Get(), allocator.Put())
                               : AttachPresenter(session, renderer.Get(), allocator.Put());
  if (options.invalidWindow) {
    renderer->Detach();
    return kExitOk;
  }
  if (FAILED(attached)) {
    renderer->Detach();
    return kExitFailed;
  }
  session.schedule.SetAllocator(allocator.Get());

  int status = kExitOk;
  HRESULT hr = renderer->Begin();
  if (FAILED(hr)) {
    Log("the presenter did not take the scripted renderer's start: %s", HexResult(hr).c_str());
    status = kExitFailed;
  }
  const ULONGLONG start = GetTickCount64();
  const ULONGLONG deadline = start + static_cast<ULONGLONG>(options.timeoutSeconds) * 1000u;
  // The frames asked for, and then, if the last of them re-created the device
  // (that frame is dropped), more until one is drawn on the new device.
  const int mostFrames = options.frames + 3;
  for (int index = 0; status == kExitOk && index < mostFrames; ++index) {
    const bool extra = index >= options.frames;
    if (extra && (session.stats.recreations == 0 || session.stats.drawnSinceRecreation > 0)) break;
    if (GetTickCount64() >= deadline) {
      Log("timed out after %d s", options.timeoutSeconds);
      status = kExitFailed;
      break;
    }
    if (!extra) session.schedule.RunEvents(index);
    if (options.fps > 0.0) {
      const ULONGLONG due = start + static_cast<ULONGLONG>(index * 1000.0 / options.fps);
      const ULONGLONG now = GetTickCount64();
      if (due > now) SleepPumping(static_cast<DWORD>(due - now));
    }
    PumpMessages();
    hr = renderer->PresentFrame(index, options.fps);
    if (FAILED(hr) && session.stats.failed == 0) {
      Log("the scripted renderer could not go on after frame %d: %s", index, HexResult(hr).c_str());
      status = kExitFailed;
    }
  }
  if (status == kExitOk && !FinishScreen(session)) status = kExitFailed;
  renderer->End();
  renderer->Detach();  // the renderer's teardown: it lets go of the presenter
  session.schedule.SetAllocator(nullptr);
  allocator.Reset();
  renderer.Reset();
  return status;
}

}  // namespace play
