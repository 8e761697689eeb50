// The counting layer's two halves: the renderer side and the presenter side.
#include "stand_ins/presenter_tap.h"

#include <cstdio>

#include "common/log.h"
#include "common/surface_text.h"
#include "probe/platform_probe.h"
#include "vexturn.h"

namespace play {
namespace {

// Whether `pointer` is an interface of the object `identity`.
bool SameObject(IUnknown* pointer, IUnknown* identity) {
  // COM promises one fixed pointer per object only for IUnknown, while its other interfaces may
  // have different addresses. So `pointer` is first asked for IUnknown, and `identity` must itself
  // come from such a query. A null on either side matches nothing.
  if (pointer == nullptr || identity == nullptr) return false;
  ComRef<IUnknown> other;
  if (FAILED(pointer->QueryInterface(__uuidof(IUnknown), other.PutVoid()))) return false;
  return other.Get() == identity;
}

}  // namespace

// Merges only the presented and failed counts and the result; the other figures in `total` stay as
// they were.
void AddToTotal(PresentStats& total, const PresentStats& part) {
  total.presented += part.presented;
  total.failed += part.failed;
  // The first failure added is kept. With a total that starts at S_OK, parts ending in S_OK,
  // E_FAIL and E_POINTER leave E_FAIL.
  const auto last = static_cast<HRESULT>(part.lastResult.load());
  if (FAILED(last) && SUCCEEDED(static_cast<HRESULT>(total.lastResult.load()))) total.lastResult = last;
}

// ---- TapRenderer ----

HRESULT TapRenderer::Create(IUnknown* renderer, PresentStats* stats, TapRenderer** tap) {
  *tap = nullptr;
  if (renderer == nullptr) return E_POINTER;
  // Two references to the renderer are taken: inner_ receives the forwarded calls, while identity_
  // serves for comparing objects and for reaching the filter. If either query fails, Release drops
  // the half-built tap together with what it already holds.
  auto* const created = new TapRenderer(stats);
  HRESULT hr = renderer->QueryInterface(__uuidof(IVMRSurfaceAllocatorNotify9), created->inner_.PutVoid());
  if (SUCCEEDED(hr)) hr = renderer->QueryInterface(__uuidof(IUnknown), created->identity_.PutVoid());
  if (FAILED(hr)) {
    created->Release();
    return hr;
  }
  *tap = created;
  return S_OK;
}

HRESULT TapRenderer::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  // IUnknown is answered with the tap itself and not the renderer's, so whoever is given the tap
  // and asks for the notification interface again still gets the tap.
  if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(IVMRSurfaceAllocatorNotify9))) {
    *object = static_cast<IVMRSurfaceAllocatorNotify9*>(this);
    AddRef();
    return S_OK;
  }
  // The renderer's filter itself, through which the presenter reads the
  // connection's colours; the tap stands only between the allocation calls.
  if (IsEqualIID(riid, __uuidof(IBaseFilter)) && identity_) return identity_->QueryInterface(riid, object);
  *object = nullptr;
  // IBaseFilter ends here as well once LetGoOfRenderer has emptied identity_.
  return E_NOINTERFACE;
}

ULONG TapRenderer::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG TapRenderer::Release() {
  // The count is kept in a local because refs_ no longer exists after the delete.
  const long left = --refs_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

// Breaks a ring of references: the renderer holds the TapPresenter, which holds this tap, which
// holds the renderer. It belongs after the teardown, because from then on the forwarded calls
// answer E_UNEXPECTED.
void TapRenderer::LetGoOfRenderer() {
  inner_.Reset();
  identity_.Reset();
  device_ = nullptr;
}

// Puts a TapPresenter between the renderer and the presenter, so that the renderer's allocation
// and presenting calls pass through the counters. A null allocator is passed on unwrapped, as
// there is nothing to count.
HRESULT TapRenderer::AdviseSurfaceAllocator(DWORD_PTR userId, IVMRSurfaceAllocator9* allocator) {
  if (!inner_) return E_UNEXPECTED;
  if (allocator == nullptr) return inner_->AdviseSurfaceAllocator(userId, nullptr);
  TapPresenter* tap = nullptr;
  HRESULT hr = TapPresenter::Create(allocator, this, stats_, &tap);
  if (FAILED(hr)) return hr;
  hr = inner_->AdviseSurfaceAllocator(userId, tap);
  if (Verbose()) Log("AdviseSurfaceAllocator(0x%lX) -> %s", static_cast<unsigned long>(userId), HexResult(hr).c_str());
  tap->Release();  // The renderer holds what it needs.
  return hr;
}

HRESULT TapRenderer::SetD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) {
  if (!inner_) return E_UNEXPECTED;
  // Stored before the call is forwarded, so that an InitializeDevice made from inside it would
  // already report on this device.
  device_ = device;
  const HRESULT hr = inner_->SetD3DDevice(device, monitor);
  if (Verbose()) Log("SetD3DDevice(%p) -> %s", static_cast<void*>(device), HexResult(hr).c_str());
  return hr;
}

HRESULT TapRenderer::ChangeD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) {
  if (!inner_) return E_UNEXPECTED;
  // Counted before the renderer answers, so a change it refuses counts too.
  ++stats_->recreations;
  // inPresent is set by TapPresenter::PresentImage around its forwarded call. A change arriving in
  // that span marks the current frame, which PresentImage then counts as dropped.
  if (stats_->inPresent) stats_->recreatedInPresent = true;
  device_ = device;
  const HRESULT hr = inner_->ChangeD3DDevice(device, monitor);
  Log("ChangeD3DDevice(%p) -> %s (the presenter made a new device)", static_cast<void*>(device),
      HexResult(hr).c_str());
  return hr;
}

HRESULT TapRenderer::AllocateSurfaceHelper(VMR9AllocationInfo* allocInfo, DWORD* numBuffers,
                                           IDirect3DSurface9** surface) {
  if (!inner_) return E_UNEXPECTED;
  // The helper writes the number of surfaces made over the number asked for, so the request is
  // saved first. If 4 are asked for and 0 are written back, the line gets asked 4, made 0 and a
  // null surface, and the surface array is not read.
  const unsigned long asked = numBuffers != nullptr ? static_cast<unsigned long>(*numBuffers) : 0ul;
  const HRESULT hr = inner_->AllocateSurfaceHelper(allocInfo, numBuffers, surface);
  if (reports_ && allocInfo != nullptr) {
    const DWORD made = numBuffers != nullptr ? *numBuffers : 0;
    PrintHelperLine(*allocInfo, static_cast<DWORD>(asked), made, hr, surface != nullptr && made > 0 ? surface[0] : nullptr);
  }
  if (Verbose() && allocInfo != nullptr) {
    Log("AllocateSurfaceHelper(flags %s, %lux%lu, %s, pool %d, buffers %lu) -> %s",
        AllocationFlagsText(allocInfo->dwFlags), static_cast<unsigned long>(allocInfo->dwWidth),
        static_cast<unsigned long>(allocInfo->dwHeight), FormatText(allocInfo->Format),
        static_cast<int>(allocInfo->Pool), numBuffers != nullptr ? static_cast<unsigned long>(*numBuffers) : 0ul,
        HexResult(hr).c_str());
  }
  return hr;
}

HRESULT TapRenderer::NotifyEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2) {
  if (!inner_) return E_UNEXPECTED;
  const HRESULT hr = inner_->NotifyEvent(eventCode, param1, param2);
  if (Verbose()) Log("NotifyEvent(0x%lX) -> %s", static_cast<unsigned long>(eventCode), HexResult(hr).c_str());
  return hr;
}

// ---- TapPresenter ----

HRESULT TapPresenter::Create(IVMRSurfaceAllocator9* allocator, TapRenderer* renderer, PresentStats* stats,
                             TapPresenter** tap) {
  *tap = nullptr;
  // `allocator` must not be null; AdviseSurfaceAllocator has already dealt with that case. The
  // object must also offer IVMRImagePresenter9, since the renderer's presenting calls are
  // forwarded through that second interface. A refusal fails the attach.
  auto* const created = new TapPresenter(stats);
  created->allocator_ = ComRef<IVMRSurfaceAllocator9>::Retain(allocator);
  created->renderer_ = ComRef<TapRenderer>::Retain(renderer);
  const HRESULT hr = allocator->QueryInterface(__uuidof(IVMRImagePresenter9), created->presenter_.PutVoid());
  if (FAILED(hr)) {
    created->Release();
    return hr;
  }
  *tap = created;
  return S_OK;
}

HRESULT TapPresenter::InitializeDevice(DWORD_PTR userId, VMR9AllocationInfo* allocInfo, DWORD* numBuffers) {
  if (Verbose() && allocInfo != nullptr) {
    Log("InitializeDevice(flags %s, %lux%lu, %s, pool %d, min %lu, aspect %ldx%ld, native %ldx%ld, buffers %lu)",
        AllocationFlagsText(allocInfo->dwFlags), static_cast<unsigned long>(allocInfo->dwWidth),
        static_cast<unsigned long>(allocInfo->dwHeight), FormatText(allocInfo->Format),
        static_cast<int>(allocInfo->Pool), static_cast<unsigned long>(allocInfo->MinBuffers),
        static_cast<long>(allocInfo->szAspectRatio.cx), static_cast<long>(allocInfo->szAspectRatio.cy),
        static_cast<long>(allocInfo->szNativeSize.cx), static_cast<long>(allocInfo->szNativeSize.cy),
        numBuffers != nullptr ? static_cast<unsigned long>(*numBuffers) : 0ul);
  }
  // Copied before forwarding because the presenter may alter both in place; the null presenter,
  // for example, adds VMR9AllocFlag_TextureSurface. The line printed below thus shows the
  // renderer's own request beside the count that came back.
  const DWORD flags = allocInfo != nullptr ? allocInfo->dwFlags : 0;
  const unsigned long asked = numBuffers != nullptr ? static_cast<unsigned long>(*numBuffers) : 0ul;
  const bool reports = renderer_->Reports();
  if (reports && allocInfo != nullptr) {
    const bool renderTargets = (flags & VMR9AllocFlag_3DRenderTarget) != 0;
    // The usage follows the kind of surface requested: render target if the renderer asks for 3D
    // render targets, dynamic otherwise.
    ReportPlatform(renderer_->Device(), allocInfo->Format, renderTargets ? D3DUSAGE_RENDERTARGET : D3DUSAGE_DYNAMIC,
                   false);
  }
  const HRESULT hr = allocator_->InitializeDevice(userId, allocInfo, numBuffers);
  // Only successful allocations count, including those repeated after a device change.
  if (SUCCEEDED(hr)) ++stats_->allocations;
  if (reports) {
    std::printf("allocation flags=0x%lX asked=%lu made=%lu hr=%s\n", static_cast<unsigned long>(flags), asked,
                numBuffers != nullptr ? static_cast<unsigned long>(*numBuffers) : 0ul, HexResult(hr).c_str());
    // Redirected stdout is block-buffered, so without the flush a program reading the output would
    // get the line late.
    std::fflush(stdout);
  }
  if (Verbose()) Log("InitializeDevice -> %s", HexResult(hr).c_str());
  return hr;
}

HRESULT TapPresenter::TerminateDevice(DWORD_PTR id) {
  const HRESULT hr = allocator_->TerminateDevice(id);
  if (Verbose()) Log("TerminateDevice -> %s", HexResult(hr).c_str());
  return hr;
}

HRESULT TapPresenter::GetSurface(DWORD_PTR userId, DWORD surfaceIndex, DWORD surfaceFlags,
                                 IDirect3DSurface9** surface) {
  const HRESULT hr = allocator_->GetSurface(userId, surfaceIndex, surfaceFlags, surface);
  if (Verbose()) Log("GetSurface(%lu) -> %s", static_cast<unsigned long>(surfaceIndex), HexResult(hr).c_str());
  return hr;
}

HRESULT TapPresenter::AdviseNotify(IVMRSurfaceAllocatorNotify9* notify) {
  // The renderer may tell the presenter its notification interface itself: the
  // presenter is then given the tap's, so that the tap keeps seeing every call. A
  // value in the margins' range is no interface (the library takes it as a margin
  // request) and is passed on as it stands.
  const auto value = reinterpret_cast<INT_PTR>(notify);
  // Zero is in the range, so null is passed on too. The test must come before SameObject, which
  // would call through a small integer as if it were an object. The signed type keeps 32-bit
  // addresses above 2 GB, negative here, out of the range.
  const bool marginSized = value >= 0 && value <= VEXTURN_LARGEST_MARGIN;
  IVMRSurfaceAllocatorNotify9* passed = notify;
  // An interface belonging to some other object is handed over unchanged.
  if (!marginSized && SameObject(notify, renderer_->InnerIdentity())) passed = renderer_.Get();
  const HRESULT hr = allocator_->AdviseNotify(passed);
  if (Verbose()) Log("AdviseNotify from the renderer -> %s", HexResult(hr).c_str());
  return hr;
}

HRESULT TapPresenter::StartPresenting(DWORD_PTR userId) {
  const HRESULT hr = presenter_->StartPresenting(userId);
  if (Verbose()) Log("StartPresenting -> %s", HexResult(hr).c_str());
  return hr;
}

HRESULT TapPresenter::StopPresenting(DWORD_PTR userId) {
  const HRESULT hr = presenter_->StopPresenting(userId);
  if (Verbose()) Log("StopPresenting -> %s", HexResult(hr).c_str());
  return hr;
}

HRESULT TapPresenter::PresentImage(DWORD_PTR userId, VMR9PresentationInfo* presInfo) {
  // Raised before the call, while presented or failed is raised after it, so begun is one ahead
  // while a frame is inside the presenter.
  ++stats_->begun;
  // Cleared before inPresent is set, so that a mark left by the previous frame is not charged to
  // this one and a change during this call is not wiped out.
  stats_->recreatedInPresent = false;
  stats_->inPresent = true;
  // Read once, so that a span is recorded only if its start was taken.
  const bool timed = stats_->presentCalls.Enabled();
  const LONGLONG start = timed ? CounterNow() : 0;
  const HRESULT hr = presenter_->PresentImage(userId, presInfo);
  if (timed) stats_->presentCalls.Record(CallSpan{start, CounterNow()});
  stats_->inPresent = false;
  if (SUCCEEDED(hr)) {
    ++stats_->presented;
  } else {
    ++stats_->failed;
  }
  // Overwritten by each frame, so a success replaces an earlier failure here, unlike in
  // AddToTotal.
  stats_->lastResult = static_cast<long>(hr);
  // Dropped is counted apart from presented and failed. If three frames are drawn and the fourth
  // recreates the device but returns S_OK, presented is 4, dropped 1 and drawnSinceRecreation 0;
  // the next good frame makes the last one 1. A failed frame without a recreation changes neither
  // dropped nor drawnSinceRecreation.
  if (stats_->recreatedInPresent) {
    ++stats_->dropped;
    stats_->drawnSinceRecreation = 0;
  } else if (SUCCEEDED(hr)) {
    ++stats_->drawnSinceRecreation;
  }
  // Failures are logged even when not verbose. The frame number includes this frame, so it starts
  // at 1.
  if (Verbose() || FAILED(hr)) {
    Log("PresentImage #%ld (aspect %ldx%ld) -> %s", stats_->presented + stats_->failed,
        presInfo != nullptr ? static_cast<long>(presInfo->szAspectRatio.cx) : 0L,
        presInfo != nullptr ? static_cast<long>(presInfo->szAspectRatio.cy) : 0L, HexResult(hr).c_str());
  }
  // Signalled last, and for failed frames too, so that a thread woken by it finds this frame
  // already counted.
  if (stats_->presentedEvent != nullptr) SetEvent(stats_->presentedEvent);
  return hr;
}

}  // namespace play
