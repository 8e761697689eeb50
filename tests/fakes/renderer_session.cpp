/*
 * Plays the host and the VMR-9 renderer against the allocator, so a test can script both sides and
 * read every result. Attach comes first: it yields the host's pointer and the presenter. Allocate
 * then fetches the surfaces that PresentFrame hands over in turn. A new device or a failed
 * allocation sets reallocationPending_, which makes the next PresentFrame repeat the last request.
 * Teardown undoes it all.
 */
#include "tests/fakes/renderer_session.h"

#include "host/exports.h"
#include "tests/fakes/fake_resources.h"

namespace vexturn::fakes {

VMR9AllocationInfo AllocationInfo(DWORD width, DWORD height, D3DFORMAT format, DWORD flags) {
  VMR9AllocationInfo info{};
  info.dwFlags = flags;
  info.dwWidth = width;
  info.dwHeight = height;
  info.Format = format;
  info.Pool = D3DPOOL_DEFAULT;
  info.MinBuffers = 1;
  // The frame size doubles as its aspect ratio: 720 by 576 gives 720:576, so pixels count as
  // square.
  info.szAspectRatio = SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
  info.szNativeSize = info.szAspectRatio;
  return info;
}

BYTE TestPatternSample(FramePlane plane, UINT x, UINT y) {
  switch (plane) {
    case FramePlane::kY:
      // The remainder keeps each sum inside a byte: Y stays within 16 to 235, U 32 to 221, V 48 to
      // 217. At (1, 2) they are 16 + 33 = 49, 32 + 11 = 43 and 48 + 25 = 73.
      return static_cast<BYTE>(16 + (x * 7 + y * 13) % 220);
    case FramePlane::kU:
      return static_cast<BYTE>(32 + (x * 5 + y * 3) % 190);
    case FramePlane::kV:
      return static_cast<BYTE>(48 + (x * 3 + y * 11) % 170);
  }
  return 0;
}

HRESULT WriteFrame(IDirect3DSurface9* surface, const FrameSampler& sample) {
  auto* const fake = dynamic_cast<FakeSurface*>(surface);
  // The cast also gives null for a null surface, so both that and a surface of another class end
  // here, before any lock.
  if (fake == nullptr) return E_POINTER;
  D3DLOCKED_RECT locked{};
  if (const HRESULT hr = surface->LockRect(&locked, nullptr, 0); FAILED(hr)) return hr;
  // The lock hands out the surface's memory from its start; each plane's sample
  // sits where the layout puts it.
  auto* const base = static_cast<BYTE*>(locked.pBits);
  const SurfaceLayout& layout = fake->Layout();
  const D3DFORMAT format = fake->Format();
  const UINT width = fake->Width();
  const UINT height = fake->Height();
  const bool yuv = IsPlanarYuv(format) || IsPackedYuv(format);
  // Without YUV a column is a byte: 4 pixels of X8R8G8B8 make 16 columns.
  const UINT lumaWidth = yuv ? width : width * BytesPerPixel(format);
  const auto fill = [&](FramePlane plane, UINT columns, UINT rows) {
    for (UINT y = 0; y < rows; ++y) {
      for (UINT x = 0; x < columns; ++x) {
        const auto offset =
            yuv ? SampleOffset(layout, format, width, height, plane, x, y) : std::optional<std::size_t>(y * layout.pitch + x);
        // Positions that SampleOffset places outside the plane are skipped, not written.
        if (offset) base[*offset] = sample(plane, x, y);
      }
    }
  };
  fill(FramePlane::kY, lumaWidth, height);
  if (yuv) {
    // Planar chroma rows come from the layout, which has already settled how an odd height rounds;
    // packed formats carry chroma in every row.
    const UINT chromaRows = IsPlanarYuv(format) ? layout.chromaRows : height;
    fill(FramePlane::kU, (width + 1) / 2, chromaRows);
    fill(FramePlane::kV, (width + 1) / 2, chromaRows);
  }
  return surface->UnlockRect();
}

template <class Call>
HRESULT RendererSession::Observed(const char* name, Call&& call) {
  // With no listener the call runs bare. Otherwise the platform's counter is read on both sides of
  // it, so anything another thread does meanwhile would fall into the same range.
  if (!onCall) return call();
  FakePlatform& platform = FakePlatform::Current();
  const int before = platform.FailableCallCount();
  const HRESULT hr = call();
  onCall(SessionCall{name, before, platform.FailableCallCount(), hr});
  return hr;
}

RendererSession::RendererSession(FakePlatform& platform, HWND window)
    : window_(window), renderer_(platform.Make<FakeRenderer>()) {}

RendererSession::~RendererSession() { Teardown(); }

HRESULT RendererSession::Attach(std::int32_t rotation, std::int32_t bottomMargin) {
  IVMRSurfaceAllocator9* attached = nullptr;
  const HRESULT hr = Observed("LoadVexturn", [&] {
    return LoadVexturn(window_, rotation, bottomMargin, renderer_->Identity(), &attached);
  });
  if (FAILED(hr)) return hr;
  allocator_ = attached;
  // Stands for the reference LoadVexturn handed over; HostRelease or Teardown gives it back.
  hostReferences_ = 1;
  // The renderer keeps the presenter interface of the allocator it was advised.
  if (IVMRSurfaceAllocator9* const advised = renderer_->Allocator()) {
    // While presenter_ is null, StartPresenting, PresentFrame and StopPresenting answer E_FAIL.
    advised->QueryInterface(platform::kIidImagePresenter9, reinterpret_cast<void**>(presenter_.ReleaseAndGetAddressOf()));
  }
  return hr;
}

// allocator_ keeps its value after the last HostRelease, so the count decides, not the pointer.
IVMRSurfaceAllocator9* RendererSession::HostPointer() const {
  // A host that has let go of the allocator has no pointer left to pass.
  return hostReferences_.load() > 0 ? allocator_ : nullptr;
}

// Like the five host calls below, this passes on whatever HostPointer gives, null included, and
// the export itself answers.
HRESULT RendererSession::Resize(std::int32_t bottomMargin) {
  IVMRSurfaceAllocator9* const allocator = HostPointer();
  return Observed("VexturnResize", [&] { return VexturnResize(allocator, bottomMargin); });
}

HRESULT RendererSession::Repaint() {
  IVMRSurfaceAllocator9* const allocator = HostPointer();
  return Observed("VexturnRepaint", [&] { return VexturnRepaint(allocator); });
}

HRESULT RendererSession::Rotate(std::int32_t rotation) {
  IVMRSurfaceAllocator9* const allocator = HostPointer();
  return Observed("VexturnRotate", [&] { return VexturnRotate(allocator, rotation); });
}

HRESULT RendererSession::SetLayout(const VexturnLayout& layout) {
  IVMRSurfaceAllocator9* const allocator = HostPointer();
  return Observed("VexturnSetLayout", [&] { return VexturnSetLayout(allocator, &layout); });
}

HRESULT RendererSession::SetColorSpace(std::uint32_t matrix, std::uint32_t range) {
  IVMRSurfaceAllocator9* const allocator = HostPointer();
  return Observed("VexturnSetColorSpace", [&] { return VexturnSetColorSpace(allocator, matrix, range); });
}

HRESULT RendererSession::Capture(std::uint32_t what, BYTE** dib) {
  IVMRSurfaceAllocator9* const allocator = HostPointer();
  return Observed("VexturnCapture", [&] { return VexturnCapture(allocator, what, dib); });
}

ULONG RendererSession::HostAddRef() {
  if (allocator_ == nullptr || hostReferences_.load() <= 0) return 0;
  ++hostReferences_;
  return allocator_->AddRef();
}

ULONG RendererSession::HostRelease() {
  if (allocator_ == nullptr) return 0;
  int held = hostReferences_.load();
  // The count drops only while it is above 0. If two threads both see 1, one exchange succeeds and
  // the other reloads 0 and answers 0, so the allocator gets a single Release.
  while (held > 0 && !hostReferences_.compare_exchange_weak(held, held - 1)) {
  }
  if (held <= 0) return 0;
  return allocator_->Release();
}

HRESULT RendererSession::Allocate(const VMR9AllocationInfo& info, DWORD count) {
  IVMRSurfaceAllocator9* const allocator = renderer_->Allocator();
  if (allocator == nullptr) return E_FAIL;
  // The renderer stops using its old surfaces before it asks for new ones.
  DropSurfaces();
  // Called for its effect: changes up to now are marked as seen, or the next PresentFrame would
  // drop the new surfaces. Later changes still count.
  DeviceChanged();
  // When PresentFrame calls, info is request_ itself, so nothing before this line may alter
  // request_. InitializeDevice gets the copy in allocated_, which leaves the request as it was
  // asked.
  request_ = info;
  requestCount_ = count;
  allocated_ = info;
  DWORD made = count;
  // Counts attempts, failed ones included.
  ++allocations_;
  const HRESULT hr =
      Observed("InitializeDevice", [&] { return allocator->InitializeDevice(kUserId, &allocated_, &made); });
  if (FAILED(hr)) {
    reallocationPending_ = true;
    return hr;
  }
  // Runs to the count InitializeDevice left in made, which may differ from the one asked for.
  for (DWORD index = 0; index < made; ++index) {
    platform::ComPtr<IDirect3DSurface9> surface;
    if (const HRESULT fetched = Observed(
            "GetSurface", [&] { return allocator->GetSurface(kUserId, index, 0, surface.ReleaseAndGetAddressOf()); });
        FAILED(fetched)) {
      surface.Detach();  // A failed fetch hands out nothing.
      // All or nothing: if the third fetch fails, the first two surfaces are released as well.
      DropSurfaces();
      reallocationPending_ = true;
      return fetched;
    }
    surfaces_.push_back(std::move(surface));
  }
  reallocationPending_ = false;
  nextSurface_ = 0;
  return hr;
}

HRESULT RendererSession::StartPresenting() {
  if (!presenter_) return E_FAIL;
  return Observed("StartPresenting", [&] { return presenter_->StartPresenting(kUserId); });
}

HRESULT RendererSession::PresentFrame(SIZE aspectRatio) {
  if (!presenter_) return E_FAIL;
  // Catches a device change made between frames, for instance during a host call.
  if (DeviceChanged()) {
    DropSurfaces();
    reallocationPending_ = true;
  }
  // A count of 0 means there is no request to repeat; the frame then goes out with no surface.
  if (reallocationPending_ && requestCount_ != 0) {
    if (const HRESULT hr = Allocate(request_, requestCount_); FAILED(hr)) return hr;
  }

  VMR9PresentationInfo info{};
  if (!surfaces_.empty()) {
    // The remainder walks the surfaces in a ring: three of them give 0, 1, 2, 0.
    info.lpSurf = surfaces_[nextSurface_ % surfaces_.size()].Get();
    ++nextSurface_;
    if (frameSamples) {
      // A failed write ends the frame before PresentImage; it is not counted, though the turn has
      // already moved on.
      if (const HRESULT written = WriteFrame(info.lpSurf, frameSamples); FAILED(written)) return written;
    }
  }
  info.szAspectRatio = aspectRatio;
  const HRESULT hr = Observed("PresentImage", [&] { return presenter_->PresentImage(kUserId, &info); });
  // Counts each PresentImage made, whatever it answered.
  ++framesPresented_;

  // A new device makes the old surfaces useless; they are given up at once.
  if (DeviceChanged()) {
    DropSurfaces();
    reallocationPending_ = true;
  }
  return hr;
}

HRESULT RendererSession::PresentFrames(int frames, SIZE aspectRatio) {
  // Stays the answer when no frames are asked for.
  HRESULT last = S_OK;
  for (int frame = 0; frame < frames; ++frame) {
    last = PresentFrame(aspectRatio);
    if (FAILED(last)) return last;
  }
  return last;
}

HRESULT RendererSession::StopPresenting() {
  if (!presenter_) return E_FAIL;
  return Observed("StopPresenting", [&] { return presenter_->StopPresenting(kUserId); });
}

HRESULT RendererSession::Terminate() {
  IVMRSurfaceAllocator9* const allocator = renderer_->Allocator();
  if (allocator == nullptr) return E_FAIL;
  // The request is kept but no re-allocation is marked as pending here.
  DropSurfaces();
  return Observed("TerminateDevice", [&] { return allocator->TerminateDevice(kUserId); });
}

// Surfaces and presenter go first, then the host's references, and the renderer last, since the
// earlier steps may still need it alive.
void RendererSession::Teardown() {
  DropSurfaces();
  presenter_.Reset();
  while (hostReferences_.load() > 0) HostRelease();
  allocator_ = nullptr;
  // renderer_ is not cleared, so this flag is what stops a second run from releasing it twice.
  if (!rendererHeld_) return;
  rendererHeld_ = false;
  renderer_->ReleaseHeld();
  renderer_->Release();
}

bool RendererSession::DeviceChanged() {
  const int changes = renderer_->changeDeviceCalls;
  // Several changes since the last look count as one: from 2 to 4 answers true once, then false.
  if (changes == changesSeen_) return false;
  changesSeen_ = changes;
  return true;
}

void RendererSession::DropSurfaces() {
  // Clearing the vector releases each surface through its ComPtr.
  surfaces_.clear();
  nextSurface_ = 0;
}

}  // namespace vexturn::fakes
