// A transparent layer between a renderer and the presenter that the host attaches:
// it forwards every call both ways and counts the PresentImage answers.
//
// The host hands LoadVexturn a TapRenderer in place of the renderer. Its
// IVMRSurfaceAllocatorNotify9 forwards to the renderer's; when the presenter
// registers itself (AdviseSurfaceAllocator), the renderer is given a TapPresenter
// that forwards to the presenter and counts. Nothing is changed on the way; asked
// for IBaseFilter, the tap hands out the renderer's own.
//
// On the system's renderer (ReportSurfaces) it prints for the end-to-end checker,
// as the scripted renderer does itself, the platform's answers about each format the
// renderer asks for (probe/platform_probe.h) before the presenter is asked, and one
// line for every helper call and allocation:
//   helper flags=0x.. asked=N made=N hr=0x.. size=WxH pool=P made_pool=P
//   allocation flags=0x.. asked=N made=N hr=0x..   (the renderer's flags and count)
#pragma once

#include "common/windows_headers.h"

#include <atomic>

#include "common/com_ref.h"
#include "stand_ins/presenter_object.h"
#include "timing/call_spans.h"

namespace play {

// What the tap saw. Written on the renderer's threads, read by the host.
struct PresentStats {
  std::atomic<long> begun{0};           // PresentImage calls begun (answered or not yet)
  std::atomic<long> presented{0};       // PresentImage answered with success
  std::atomic<long> failed{0};          // PresentImage answered with failure
  std::atomic<long> lastResult{0};      // the last answer (HRESULT)
  std::atomic<long> recreations{0};     // ChangeD3DDevice calls
  std::atomic<long> dropped{0};         // PresentImage calls during which the device was re-created
  std::atomic<long> drawnSinceRecreation{0};  // successful frames since the last re-creation
  std::atomic<long> allocations{0};     // InitializeDevice calls answered with success
  std::atomic<bool> inPresent{false};
  std::atomic<bool> recreatedInPresent{false};
  std::atomic<bool> running{false};     // the graph was built and told to run
  HANDLE presentedEvent = nullptr;      // auto-reset, set after every PresentImage
  // When each PresentImage call began and ended, once a playback reserves room.
  CallSpanLog presentCalls;
};

// Adds one playback's counts to a total over several (windows, cycles); the total's
// last answer is the first failing playback's, else success.
void AddToTotal(PresentStats& total, const PresentStats& part);

class TapRenderer final : public IVMRSurfaceAllocatorNotify9 {
 public:
  // `renderer`: any interface of the renderer object. `stats` outlives the tap.
  static HRESULT Create(IUnknown* renderer, PresentStats* stats, TapRenderer** tap);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IVMRSurfaceAllocatorNotify9
  HRESULT STDMETHODCALLTYPE AdviseSurfaceAllocator(DWORD_PTR userId, IVMRSurfaceAllocator9* allocator) override;
  HRESULT STDMETHODCALLTYPE SetD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) override;
  HRESULT STDMETHODCALLTYPE ChangeD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) override;
  HRESULT STDMETHODCALLTYPE AllocateSurfaceHelper(VMR9AllocationInfo* allocInfo, DWORD* numBuffers,
                                                  IDirect3DSurface9** surface) override;
  HRESULT STDMETHODCALLTYPE NotifyEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2) override;

  // Lets go of the renderer, once its graph is torn down. The presenter keeps its
  // notification interface (this tap) until it is destroyed, and the renderer keeps
  // its presenter until it is destroyed itself: without this, each keeps the other
  // alive for good. Every call after it answers E_UNEXPECTED.
  void LetGoOfRenderer();

  // The renderer's own notification interface and identity.
  IVMRSurfaceAllocatorNotify9* Inner() const { return inner_.Get(); }
  IUnknown* InnerIdentity() const { return identity_.Get(); }
  // The presenter's device, as it was last handed to the renderer (null before).
  IDirect3DDevice9* Device() const { return device_; }
  // From now on the lines above are printed.
  void ReportSurfaces() { reports_ = true; }
  bool Reports() const { return reports_; }

 private:
  TapRenderer(PresentStats* stats) : stats_(stats) {}
  ~TapRenderer() = default;

  std::atomic<long> refs_{1};
  PresentStats* const stats_;
  ComRef<IVMRSurfaceAllocatorNotify9> inner_;
  ComRef<IUnknown> identity_;
  // As SetD3DDevice (or the last ChangeD3DDevice) handed it, without a reference of
  // the tap's own: only used while the presenter asks for surfaces on it, and a
  // reference here would keep each device past its presenter.
  IDirect3DDevice9* device_ = nullptr;
  bool reports_ = false;
};

class TapPresenter final : public PresenterObject {
 public:
  static HRESULT Create(IVMRSurfaceAllocator9* allocator, TapRenderer* renderer, PresentStats* stats,
                        TapPresenter** tap);

  // IVMRSurfaceAllocator9
  HRESULT STDMETHODCALLTYPE InitializeDevice(DWORD_PTR userId, VMR9AllocationInfo* allocInfo,
                                             DWORD* numBuffers) override;
  HRESULT STDMETHODCALLTYPE TerminateDevice(DWORD_PTR id) override;
  HRESULT STDMETHODCALLTYPE GetSurface(DWORD_PTR userId, DWORD surfaceIndex, DWORD surfaceFlags,
                                       IDirect3DSurface9** surface) override;
  HRESULT STDMETHODCALLTYPE AdviseNotify(IVMRSurfaceAllocatorNotify9* notify) override;

  // IVMRImagePresenter9
  HRESULT STDMETHODCALLTYPE StartPresenting(DWORD_PTR userId) override;
  HRESULT STDMETHODCALLTYPE StopPresenting(DWORD_PTR userId) override;
  HRESULT STDMETHODCALLTYPE PresentImage(DWORD_PTR userId, VMR9PresentationInfo* presInfo) override;

 private:
  TapPresenter(PresentStats* stats) : stats_(stats) {}
  ~TapPresenter() override = default;

  PresentStats* const stats_;
  ComRef<IVMRSurfaceAllocator9> allocator_;
  ComRef<IVMRImagePresenter9> presenter_;
  ComRef<TapRenderer> renderer_;
};

}  // namespace play
