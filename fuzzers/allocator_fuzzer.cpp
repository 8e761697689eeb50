// libFuzzer target: the input is read as a sequence of host and renderer calls
// with their arguments, and of changes to the fake platform (failures on demand,
// window sizes, monitors, lost devices, device capabilities), run against the
// allocator over the fakes, up to the host destroying its window while the
// renderer still presents.
//
// Out-of-order calls are part of it: PresentImage before InitializeDevice,
// GetSurface past the end, margins out of range, null pointers where the
// interfaces let a caller pass them, frames after a failed call. What no caller
// can do through the interfaces is not generated: no call on a released object,
// no GetSurface while InitializeDevice runs (one thread), no surface presented
// after the renderer was given a new device or let go of it. Values that only a
// renderer supplies stay within what a renderer asks: at most 16 buffers, video
// sides below 8192.
//
// A finding: any sanitizer report, a reference not given back, a resource
// handed to a device that did not make it, a call on a destroyed device, or the
// allocator's lock still held once the calls are over; once the window is gone,
// a frame answered with success or a device asked for.
//
// Input format, read from the front: one byte picks the operation (modulo the
// count), the bytes after it are its arguments, read whether or not the
// operation can run; a used-up input reads as zeros. fuzzers/make_seeds.py
// writes the seed corpus in this format.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/exports.h"
#include "platform/com_ptr.h"
#include "tests/fakes/fake_direct3d.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_renderer.h"
#include "tests/fakes/task_memory.h"
#include "tests/support/allocator_access.h"

namespace vexturn::fuzzing {
namespace {

using allocator::AllocatorTestAccess;
using fakes::FakeDevice;
using fakes::FakeDirect3D;
using fakes::FakePlatform;
using fakes::FakeRenderer;
using platform::ComPtr;

constexpr DWORD_PTR kUserId = 0xF022;
constexpr std::size_t kMostOperations = 512;
constexpr DWORD kMostBuffers = 16;
// The fakes hold every surface's memory, and converted YUV frames are copied
// each frame: sides up to 1024 keep a run fast and small (16 buffers of 1024 x
// 1024 YUY2 are 32 MB), with odd, even and power-of-two sides among them.
constexpr DWORD kVideoSides = 1024;
constexpr LONG kClientSides = 8192;
// Every margin a host may send, 0 to the largest.
constexpr auto kMarginValues = static_cast<std::uint32_t>(allocator::kLargestMargin) + 1;
constexpr std::size_t kMostHeldSurfaces = 32;
HMONITOR const kOtherMonitor = reinterpret_cast<HMONITOR>(std::uintptr_t{0x6000});

// Reads the input from the front; past its end every read is zero.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Empty() const { return offset_ >= size_; }
  std::uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }
  bool Flag() { return (Byte() & 1) != 0; }
  std::uint32_t Word() {
    std::uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= static_cast<std::uint32_t>(Byte()) << shift;
    return value;
  }
  std::int32_t Int32() { return static_cast<std::int32_t>(Word()); }
  // A value below `bound` (at most 65536), from two bytes.
  std::uint32_t Below(std::uint32_t bound) {
    const std::uint32_t value = static_cast<std::uint32_t>(Byte()) | (static_cast<std::uint32_t>(Byte()) << 8);
    return value % bound;
  }
  template <class T, std::size_t N>
  const T& Pick(const T (&choices)[N]) {
    return choices[Byte() % N];
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

constexpr const char* kFailableCalls[] = {
    "QueryInterface",  "IsWindow",           "GetClientRect",      "Direct3DCreate9",  "GetAdapterDisplayMode",
    "GetAdapterMonitor", "CreateDevice",     "TestCooperativeLevel", "GetDeviceCaps",  "GetDisplayMode",
    "GetCreationParameters", "Present",      "GetBackBuffer",      "CreateTexture",    "CreateVertexBuffer",
    "StretchRect",     "SetRenderTarget",    "GetRenderTarget",    "BeginScene",       "EndScene",
    "Clear",           "SetRenderState",     "SetTexture",       "SetTextureStageState",
    "SetSamplerState", "DrawPrimitive",      "SetFVF",             "SetStreamSource",  "GetContainer",
    "GetDesc",         "GetSurfaceLevel",    "Lock",               "Unlock",           "AdviseSurfaceAllocator",
    "SetD3DDevice",    "ChangeD3DDevice",    "AllocateSurfaceHelper", "CreatePixelShader", "SetPixelShader",
    "CreateAdditionalSwapChain", "EnumPins", "Next",         "QueryDirection",     "ConnectionMediaType",
    "LockRect",        "UnlockRect",         "UpdateSurface",      "CreateOffscreenPlainSurface",
    "SetPixelShaderConstantF", "CheckDeviceFormat", "GetRenderTargetData", "CoTaskMemAlloc",
};

// Failures a platform call may report; a call without an HRESULT fails its own way.
constexpr HRESULT kFailureCodes[] = {
    E_FAIL, E_OUTOFMEMORY, E_NOINTERFACE, D3DERR_INVALIDCALL, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET,
    D3DERR_NOTAVAILABLE, D3DERR_OUTOFVIDEOMEMORY,
};

constexpr D3DFORMAT kFormats[] = {
    D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_YUY2, D3DFMT_UYVY, D3DFMT_UNKNOWN,
    static_cast<D3DFORMAT>(MakeFourCc('N', 'V', '1', '2')), D3DFMT_R8G8B8,
};

constexpr std::int32_t kRotations[] = {0, 90, 180, 270, 45, -90, 360};

constexpr HRESULT kCooperativeLevels[] = {S_OK, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};

// VEXTURN_FUZZ_TRACE=1 prints every operation and its answer, to read a finding.
bool Tracing() {
  static const bool tracing = std::getenv("VEXTURN_FUZZ_TRACE") != nullptr;
  return tracing;
}

void Trace(const char* what, HRESULT hr = S_OK, long long detail = 0) {
  if (Tracing()) std::fprintf(stderr, "  %-24s hr=0x%08X %lld\n", what, static_cast<unsigned>(hr), detail);
}

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "finding: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// One input's world: the fake platform, a host window, the renderer (and a
// second renderer object a caller may advise instead), and what the host and
// the renderer hold.
class Session {
 public:
  Session() {
    platform_.KeepCallLog(Tracing());
    window_ = platform_.AddWindow(RECT{0, 0, 640, 480});
    renderers_.push_back(platform_.Make<FakeRenderer>());
    renderers_.push_back(platform_.Make<FakeRenderer>());
  }

  void Run(Input& input) {
    for (std::size_t count = 0; count < kMostOperations && !input.Empty(); ++count) Step(input);
    Finish();
  }

 private:
  FakeRenderer& Renderer() { return *renderers_.front(); }

  // The allocator the renderer drives, while it has not let go of it.
  IVMRSurfaceAllocator9* RendererAllocator() { return rendererActive_ ? Renderer().Allocator() : nullptr; }

  // Any reference that keeps the allocator alive, for calls that any holder may make.
  IVMRSurfaceAllocator9* AnyAllocator() {
    if (!hostAllocators_.empty()) return hostAllocators_.front();
    return RendererAllocator();
  }

  FakeDevice* CurrentDevice() {
    IVMRSurfaceAllocator9* const allocator = AnyAllocator();
    if (allocator == nullptr) return nullptr;
    return dynamic_cast<FakeDevice*>(AllocatorTestAccess::device(AllocatorTestAccess::Of(allocator)).Get());
  }

  void Step(Input& input) {
    switch (input.Byte() % 29) {
      case 0: return Attach(input);
      case 1: return Resize(input);
      case 2: return AdviseAgain(input);
      case 3: return InitializeDevice(input);
      case 4: return GetSurface(input);
      case 5:
      case 6: return PresentImage(input);
      case 7: return StartOrStopPresenting(input);
      case 8: return TerminateDevice();
      case 9: return QueryAndRelease(input);
      case 10: return FailCall(input);
      case 11: return FailLater(input);
      case 12: return platform_.ClearFailures();
      case 13: return ResizeWindow(input);
      case 14: return ChangeMonitor(input);
      case 15: return LoseDevice(input);
      case 16: return ChangeCapabilities(input);
      case 17: return RefuseFormat(input);
      case 18: return RendererLetsGo();
      case 19: return HostLetsGo(input);
      case 20: return ReallocateInsideChanges(input);
      case 21: return DestroyWindow();
      case 22: return Repaint(input);
      case 23: return Rotate(input);
      case 24: return SetLayout(input);
      case 25: return LeaveScalingToPresent(input);
      case 26: return SetColorSpace(input);
      case 27: return ChangeConversionCapabilities(input);
      default: return Capture(input);
    }
  }

  // What the library's own YUV conversion needs of the device, offered or not to
  // the next allocation: pixel shader 2.0, dynamic textures, dynamic filterable L8
  // textures; and rows wider than their pixels in the surfaces made from now on.
  void ChangeConversionCapabilities(Input& input) {
    const DWORD shader = input.Flag() ? D3DPS_VERSION(3, 0) : D3DPS_VERSION(1, 4);
    const DWORD caps2 = input.Flag() ? D3DCAPS2_DYNAMICTEXTURES : 0;
    const bool filterable = input.Flag();
    const UINT padding = 4u * (input.Byte() % 4);
    if (FakeDevice* const device = CurrentDevice()) {
      device->pixelShaderVersion = shader;
      device->caps2 = caps2;
      device->lockPitchPadding = padding;
    }
    for (FakeDirect3D* const direct3d : platform_.Direct3DObjects()) {
      direct3d->deviceCaps2 = caps2;
      direct3d->deviceLockPitchPadding = padding;
      direct3d->formatAnswers[{D3DUSAGE_DYNAMIC | D3DUSAGE_QUERY_FILTER, D3DRTYPE_TEXTURE, D3DFMT_L8}] =
          filterable ? S_OK : D3DERR_NOTAVAILABLE;
    }
    Trace("conversion capabilities", S_OK, static_cast<int>(caps2 != 0) * 4 + static_cast<int>(filterable) * 2 +
                                               static_cast<int>(shader >= D3DPS_VERSION(2, 0)));
  }

  // Whether the next allocation leaves scaled upright pictures to Present, from
  // a chain of the video's size: a choice the library's own callers never make,
  // taken here so that the chain's calls meet the failures and the orders too.
  void LeaveScalingToPresent(Input& input) {
    const bool leave = input.Flag();
    IVMRSurfaceAllocator9* const allocator = AnyAllocator();
    if (allocator == nullptr) return;
    AllocatorTestAccess::presentScales(AllocatorTestAccess::Of(allocator)) = leave;
    Trace("scaling left to Present", S_OK, leave ? 1 : 0);
  }

  // --- the host -----------------------------------------------------------------

  void Attach(Input& input) {
    HWND const window = input.Flag() ? window_ : reinterpret_cast<HWND>(std::uintptr_t{0xBAD0});
    const std::int32_t rotation = input.Flag() ? input.Pick(kRotations) : input.Int32();
    const std::int32_t margin = input.Flag() ? static_cast<std::int32_t>(input.Below(kMarginValues)) : input.Int32();
    IUnknown* const renderer = input.Byte() % 8 == 0 ? nullptr : Renderer().Identity();
    const bool keep = input.Byte() % 8 != 0;
    // One allocator per input: attach again only once the first is gone.
    if (!hostAllocators_.empty() || Renderer().Allocator() != nullptr || !rendererActive_) return;
    IVMRSurfaceAllocator9* attached = nullptr;
    const HRESULT hr = LoadVexturn(window, rotation, margin, renderer, keep ? &attached : nullptr);
    Trace("LoadVexturn", hr, rotation);
    if (SUCCEEDED(hr) && keep) {
      if (attached == nullptr) Finding("LoadVexturn succeeded without an allocator");
      hostAllocators_.push_back(attached);
    } else if (attached != nullptr) {
      Finding("LoadVexturn failed and still handed out an allocator");
    }
  }

  void Resize(Input& input) {
    const std::int32_t margin = input.Flag() ? static_cast<std::int32_t>(input.Below(kMarginValues)) : input.Int32();
    const bool withoutAllocator = input.Byte() % 16 == 0;
    IVMRSurfaceAllocator9* const allocator =
        hostAllocators_.empty() || withoutAllocator ? nullptr : hostAllocators_.front();
    const HRESULT hr = VexturnResize(allocator, margin);
    Trace("VexturnResize", hr, margin);
    if (allocator == nullptr && hr != E_FAIL) Finding("VexturnResize without an allocator did not answer E_FAIL");
  }

  // A repaint draws only a frame the allocator still holds, and never makes a device.
  void Repaint(Input& input) {
    const bool withoutAllocator = input.Byte() % 16 == 0;
    IVMRSurfaceAllocator9* const allocator =
        hostAllocators_.empty() || withoutAllocator ? nullptr : hostAllocators_.front();
    const bool holdsFrame =
        allocator != nullptr && AllocatorTestAccess::lastFrame(AllocatorTestAccess::Of(allocator));
    const std::size_t devices = DevicesMade();
    const int callsBefore = platform_.FailableCallCount();
    const HRESULT hr = VexturnRepaint(allocator);
    Trace("VexturnRepaint", hr);
    if (allocator == nullptr && hr != E_FAIL) Finding("VexturnRepaint without an allocator did not answer E_FAIL");
    if (allocator != nullptr && !holdsFrame && (hr != S_FALSE || platform_.FailableCallCount() != callsBefore)) {
      Finding("VexturnRepaint without a frame did more than answer S_FALSE");
    }
    if (DevicesMade() != devices) Finding("VexturnRepaint made a device");
  }

  void Rotate(Input& input) {
    const std::int32_t rotation = input.Flag() ? input.Pick(kRotations) : input.Int32();
    const bool withoutAllocator = input.Byte() % 16 == 0;
    IVMRSurfaceAllocator9* const allocator =
        hostAllocators_.empty() || withoutAllocator ? nullptr : hostAllocators_.front();
    const HRESULT hr = VexturnRotate(allocator, rotation);
    Trace("VexturnRotate", hr, rotation);
    const bool drawn = rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270;
    const HRESULT expected = allocator == nullptr ? E_FAIL : drawn ? S_OK : E_INVALIDARG;
    if (hr != expected) Finding("VexturnRotate answered another code than its argument calls for");
  }

  // A layout is only recorded: it answers as its record calls for, asks nothing of
  // the platform and makes no device.
  void SetLayout(Input& input) {
    VexturnLayout layout{};
    const bool plausible = input.Flag();
    layout.size = plausible ? host::kLayoutSize : input.Word();
    layout.fit = plausible ? input.Byte() % 4 : input.Word();
    layout.margin = plausible ? input.Byte() % 3 : input.Word();
    layout.mirror = plausible ? input.Byte() % 3 : input.Word();
    layout.background = input.Word();
    const bool withoutLayout = input.Byte() % 16 == 0;
    const bool withoutAllocator = input.Byte() % 16 == 0;
    IVMRSurfaceAllocator9* const allocator =
        hostAllocators_.empty() || withoutAllocator ? nullptr : hostAllocators_.front();
    const std::size_t devices = DevicesMade();
    const int callsBefore = platform_.FailableCallCount();
    const HRESULT hr = VexturnSetLayout(allocator, withoutLayout ? nullptr : &layout);
    Trace("VexturnSetLayout", hr, layout.fit);
    const bool valid = layout.size == host::kLayoutSize && layout.fit <= 2 && layout.margin <= 1 && layout.mirror <= 1;
    const HRESULT expected = allocator == nullptr ? E_FAIL : withoutLayout ? E_POINTER : valid ? S_OK : E_INVALIDARG;
    if (hr != expected) Finding("VexturnSetLayout answered another code than its record calls for");
    if (platform_.FailableCallCount() != callsBefore) Finding("VexturnSetLayout called the platform");
    if (DevicesMade() != devices) Finding("VexturnSetLayout made a device");
  }

  // A colour space is only recorded, as a pair: it answers as its values call
  // for, asks nothing of the platform, makes no device, and a refused one leaves
  // the record as it was.
  // A host's capture, of either kind or of none, with or without an out pointer:
  // a DIB handed over is whole (its header says the size it holds) and is freed;
  // a failure hands over none. The platform's leak report sees any block kept.
  void Capture(Input& input) {
    const std::uint32_t what = input.Flag() ? input.Byte() % 3 : input.Word();
    const bool nullOut = input.Byte() % 16 == 0;
    const bool withoutAllocator = input.Byte() % 16 == 0;
    IVMRSurfaceAllocator9* const allocator =
        hostAllocators_.empty() || withoutAllocator ? nullptr : hostAllocators_.front();
    BYTE* dib = reinterpret_cast<BYTE*>(std::uintptr_t{0x1});
    const HRESULT hr = VexturnCapture(allocator, what, nullOut ? nullptr : &dib);
    Trace("VexturnCapture", hr, what);
    if (nullOut) {
      if (SUCCEEDED(hr)) Finding("VexturnCapture succeeded without an out pointer");
      return;
    }
    if (FAILED(hr)) {
      if (dib != nullptr) Finding("a failed VexturnCapture left a DIB or a stale pointer");
      return;
    }
    if (what > allocator::kCaptureFrame) Finding("VexturnCapture took an unknown kind");
    BITMAPINFOHEADER header{};
    std::memcpy(&header, dib, sizeof header);
    const std::optional<std::size_t> size = fakes::TaskMemorySize(dib);
    const std::size_t image = static_cast<std::size_t>(header.biWidth) * static_cast<std::size_t>(header.biHeight) * 4;
    if (header.biSize != 40 || header.biBitCount != 32 || header.biWidth < 1 || header.biHeight < 1 ||
        header.biSizeImage != image || !size || *size != 40 + image) {
      Finding("VexturnCapture handed over a DIB whose header does not say what it holds");
    }
    CoTaskMemFree(dib);
  }

  void SetColorSpace(Input& input) {
    const bool plausible = input.Flag();
    const std::uint32_t matrix = plausible ? input.Byte() % 4 : input.Word();
    const std::uint32_t range = plausible ? input.Byte() % 4 : input.Word();
    const bool withoutAllocator = input.Byte() % 16 == 0;
    IVMRSurfaceAllocator9* const allocator =
        hostAllocators_.empty() || withoutAllocator ? nullptr : hostAllocators_.front();
    const allocator::HostRequestRecord before =
        allocator == nullptr ? allocator::HostRequestRecord{}
                             : AllocatorTestAccess::requested(AllocatorTestAccess::Of(allocator));
    const std::size_t devices = DevicesMade();
    const int callsBefore = platform_.FailableCallCount();
    const HRESULT hr = VexturnSetColorSpace(allocator, matrix, range);
    Trace("VexturnSetColorSpace", hr, static_cast<long long>(matrix) * 16 + range);
    const bool valid = matrix <= scene::kMatrixBt709 && range <= scene::kRangeFull;
    const HRESULT expected = allocator == nullptr ? E_FAIL : valid ? S_OK : E_INVALIDARG;
    if (hr != expected) Finding("VexturnSetColorSpace answered another code than its values call for");
    if (platform_.FailableCallCount() != callsBefore) Finding("VexturnSetColorSpace called the platform");
    if (DevicesMade() != devices) Finding("VexturnSetColorSpace made a device");
    if (allocator == nullptr) return;
    const allocator::HostRequestRecord after = AllocatorTestAccess::requested(AllocatorTestAccess::Of(allocator));
    const bool recorded = after.colourSpaceSerial == before.colourSpaceSerial + 1 && after.colourMatrix == matrix &&
                          after.colourRange == range;
    const bool unchanged = after.colourSpaceSerial == before.colourSpaceSerial &&
                           after.colourMatrix == before.colourMatrix && after.colourRange == before.colourRange;
    if (hr == S_OK ? !recorded : !unchanged) {
      Finding("VexturnSetColorSpace recorded another colour space than it answered");
    }
  }

  std::size_t DevicesMade() const {
    std::size_t made = 0;
    for (const FakeDirect3D* const direct3d : platform_.Direct3DObjects()) made += direct3d->devices.size();
    return made;
  }

  // AdviseNotify made again: the same renderer, the other renderer object, or a
  // margin request through the interface itself.
  void AdviseAgain(Input& input) {
    const std::uint8_t kind = input.Byte();
    const auto margin = static_cast<std::intptr_t>(input.Below(kMarginValues));
    IVMRSurfaceAllocator9* const allocator = AnyAllocator();
    if (allocator == nullptr) return;
    switch (kind % 3) {
      case 0:
        Trace("AdviseNotify(renderer)", allocator->AdviseNotify(Renderer().Notify()));
        return;
      case 1:
        Trace("AdviseNotify(other)", allocator->AdviseNotify(renderers_.back()->Notify()));
        return;
      default: {
        Trace("AdviseNotify(margin)", allocator->AdviseNotify(reinterpret_cast<IVMRSurfaceAllocatorNotify9*>(margin)),
              margin);
        return;
      }
    }
  }

  void QueryAndRelease(Input& input) {
    static constexpr GUID kOther = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    static constexpr GUID kIids[] = {platform::kIidSurfaceAllocator9, platform::kIidImagePresenter9,
                                     platform::kIidUnknown, platform::kIidSurfaceAllocatorNotify9, kOther};
    const GUID& iid = input.Pick(kIids);
    const bool nullOut = input.Byte() % 8 == 0;
    IVMRSurfaceAllocator9* const allocator = AnyAllocator();
    if (allocator == nullptr) return;
    if (nullOut) {
      if (allocator->QueryInterface(iid, nullptr) != E_POINTER) Finding("QueryInterface took a null out pointer");
      return;
    }
    IUnknown* answer = nullptr;
    if (SUCCEEDED(allocator->QueryInterface(iid, reinterpret_cast<void**>(&answer)))) {
      if (answer == nullptr) Finding("QueryInterface succeeded with nothing");
      answer->Release();
    } else if (answer != nullptr) {
      Finding("QueryInterface failed and still answered an interface");
    }
  }

  void HostLetsGo(Input& input) {
    const bool extra = input.Flag();
    if (hostAllocators_.empty()) return;
    if (extra) {
      // An extra reference taken and given back.
      hostAllocators_.front()->AddRef();
      hostAllocators_.front()->Release();
      return;
    }
    hostAllocators_.front()->Release();
    hostAllocators_.erase(hostAllocators_.begin());
  }

  // --- the renderer ---------------------------------------------------------------

  // The renderer lets go of what it holds of the surfaces whenever it learns of a
  // new device; it never presents one of the old device's surfaces.
  void NoticeDeviceChanges() {
    int changes = 0;
    for (FakeRenderer* const renderer : renderers_) changes += renderer->changeDeviceCalls;
    if (changes == changesSeen_) return;
    changesSeen_ = changes;
    heldSurfaces_.clear();
  }

  IVMRImagePresenter9* Presenter() {
    IVMRSurfaceAllocator9* const allocator = RendererAllocator();
    if (allocator == nullptr) return nullptr;
    if (!presenter_) {
      if (FAILED(allocator->QueryInterface(platform::kIidImagePresenter9,
                                           reinterpret_cast<void**>(presenter_.ReleaseAndGetAddressOf())))) {
        Finding("the allocator offers no IVMRImagePresenter9");
      }
    }
    return presenter_.Get();
  }

  void InitializeDevice(Input& input) {
    VMR9AllocationInfo info{};
    info.dwFlags = input.Byte() & 0xFu;
    info.dwWidth = input.Below(kVideoSides);
    info.dwHeight = input.Below(kVideoSides);
    info.Format = input.Pick(kFormats);
    info.Pool = D3DPOOL_DEFAULT;
    info.MinBuffers = 1;
    info.szAspectRatio = SIZE{static_cast<LONG>(info.dwWidth), static_cast<LONG>(info.dwHeight)};
    info.szNativeSize = info.szAspectRatio;
    DWORD count = input.Byte() % (kMostBuffers + 1);
    const std::uint8_t nulls = input.Byte();
    VMR9AllocationInfo* const record = nulls % 16 == 1 ? nullptr : &info;
    DWORD* const buffers = nulls % 16 == 2 ? nullptr : &count;
    IVMRSurfaceAllocator9* const allocator = RendererAllocator();
    if (allocator == nullptr) return;
    // The renderer does not use its surfaces while it allocates anew.
    heldSurfaces_.clear();
    if (record != nullptr && buffers != nullptr) {
      lastRequest_ = info;
      lastCount_ = count;
      hasRequest_ = true;
    }
    const DWORD asked = count;
    const HRESULT hr = allocator->InitializeDevice(kUserId, record, buffers);
    Trace("InitializeDevice", hr, count);
    if ((record == nullptr || buffers == nullptr) && hr != E_POINTER) {
      Finding("InitializeDevice took a null pointer");
    }
    if (SUCCEEDED(hr)) CheckAllocation(allocator, info, asked, count);
    NoticeDeviceChanges();
  }

  // A successful allocation made every surface asked for, and surfaces that are
  // not textures come with a copy texture to convert each frame into.
  static void CheckAllocation(IVMRSurfaceAllocator9* allocator, const VMR9AllocationInfo& info, DWORD asked,
                              DWORD made) {
    if (made != asked) Finding("InitializeDevice succeeded with another count than asked for");
    const bool offscreen = (info.dwFlags & VMR9AllocFlag_OffscreenSurface) != 0 &&
                           (info.dwFlags & VMR9AllocFlag_TextureSurface) == 0;
    allocator::CAllocator& allocated = AllocatorTestAccess::Of(allocator);
    // Offscreen surfaces are drawn from a copy texture, or, for YUV frames the
    // library converts itself, from its planes: then in system memory, where the
    // CPU reads them.
    const bool converted = AllocatorTestAccess::yuvPicture(allocated).Available();
    if (offscreen && !AllocatorTestAccess::copyTexture(allocated) && !converted) {
      Finding("offscreen surfaces without a copy texture or the conversion");
    }
    if (converted && (!offscreen || info.Pool != D3DPOOL_SYSTEMMEM)) {
      Finding("YUV frames converted by the library outside system-memory offscreen surfaces");
    }
  }

  void GetSurface(Input& input) {
    const DWORD index = input.Byte() % 24;  // past the end included
    const bool nullOut = input.Byte() % 16 == 0;
    IVMRSurfaceAllocator9* const allocator = RendererAllocator();
    if (allocator == nullptr) return;
    if (nullOut) {
      if (allocator->GetSurface(kUserId, index, 0, nullptr) != E_POINTER) Finding("GetSurface took a null out pointer");
      return;
    }
    ComPtr<IDirect3DSurface9> surface;
    const HRESULT hr = allocator->GetSurface(kUserId, index, 0, surface.ReleaseAndGetAddressOf());
    Trace("GetSurface", hr, index);
    if (FAILED(hr)) {
      if (surface) Finding("GetSurface failed and still handed out a surface");
      return;
    }
    if (!surface) Finding("GetSurface succeeded with no surface");
    if (heldSurfaces_.size() < kMostHeldSurfaces) heldSurfaces_.push_back(std::move(surface));
  }

  void PresentImage(Input& input) {
    const std::uint8_t which = input.Byte();
    const SIZE aspectRatio = input.Flag() ? SIZE{input.Int32(), input.Int32()} : SIZE{16, 9};
    const bool noRecord = input.Byte() % 16 == 0;
    IVMRImagePresenter9* const presenter = Presenter();
    if (presenter == nullptr) return;
    VMR9PresentationInfo info{};
    if (!heldSurfaces_.empty() && which % 8 != 0) info.lpSurf = heldSurfaces_[which % heldSurfaces_.size()].Get();
    info.szAspectRatio = aspectRatio;
    const HRESULT hr = presenter->PresentImage(kUserId, noRecord ? nullptr : &info);
    Trace("PresentImage", hr, info.lpSurf != nullptr);
    if (windowGone_ && SUCCEEDED(hr)) Finding("a frame for a window that is gone answered success");
    NoticeDeviceChanges();
  }

  void StartOrStopPresenting(Input& input) {
    const bool start = input.Flag();
    IVMRImagePresenter9* const presenter = Presenter();
    if (presenter == nullptr) return;
    if (start) {
      Trace("StartPresenting", presenter->StartPresenting(kUserId));
    } else if (presenter->StopPresenting(kUserId) != S_OK) {
      Finding("StopPresenting did not answer S_OK");
    }
  }

  void TerminateDevice() {
    IVMRSurfaceAllocator9* const allocator = RendererAllocator();
    if (allocator == nullptr) return;
    heldSurfaces_.clear();  // no longer used
    Trace("TerminateDevice");
    if (allocator->TerminateDevice(kUserId) != S_OK) Finding("TerminateDevice did not answer S_OK");
  }

  // From now on (or no longer) the renderer allocates its surfaces again from
  // inside ChangeD3DDevice, on the same thread, as the system's renderer does.
  void ReallocateInsideChanges(Input& input) {
    const bool inside = input.Flag();
    for (FakeRenderer* const renderer : renderers_) {
      if (inside) {
        renderer->onChangeD3DDevice = [this] { ReallocateForNewDevice(); };
      } else {
        renderer->onChangeD3DDevice = nullptr;
      }
    }
    Trace(inside ? "allocate inside changes" : "allocate after changes");
  }

  void ReallocateForNewDevice() {
    IVMRSurfaceAllocator9* const allocator = RendererAllocator();
    if (allocator == nullptr || !hasRequest_) return;
    NoticeDeviceChanges();  // the old surfaces go; the new ones are kept
    VMR9AllocationInfo info = lastRequest_;
    DWORD count = lastCount_;
    const HRESULT hr = allocator->InitializeDevice(kUserId, &info, &count);
    Trace("  InitializeDevice inside", hr, count);
    if (FAILED(hr)) return;
    for (DWORD index = 0; index < count && heldSurfaces_.size() < kMostHeldSurfaces; ++index) {
      ComPtr<IDirect3DSurface9> surface;
      if (SUCCEEDED(allocator->GetSurface(kUserId, index, 0, surface.ReleaseAndGetAddressOf()))) {
        heldSurfaces_.push_back(std::move(surface));
      }
    }
  }

  // The renderer's graph ends: it lets go of the surfaces, the presenter, the
  // allocator and the device, and makes no call after that.
  void RendererLetsGo() {
    if (!rendererActive_) return;
    heldSurfaces_.clear();
    presenter_.Reset();
    for (FakeRenderer* const renderer : renderers_) renderer->ReleaseHeld();
    rendererActive_ = false;
    Trace("renderer lets go");
  }

  // --- the platform ---------------------------------------------------------------

  void FailCall(Input& input) {
    const char* const name = input.Pick(kFailableCalls);
    const int nth = 1 + input.Byte() % 4;
    const HRESULT code = input.Pick(kFailureCodes);
    const bool once = input.Flag();
    if (once) {
      platform_.FailNth(name, nth, code);
    } else {
      platform_.FailFrom(name, nth, code);
    }
    if (Tracing()) std::fprintf(stderr, "  fail %s %s %d with 0x%08X\n", name, once ? "once at" : "from", nth, static_cast<unsigned>(code));
  }

  // The k-th failable call from now fails with its natural code.
  void FailLater(Input& input) {
    const int later = 1 + input.Byte() % 64;
    platform_.FailGlobalCall(platform_.FailableCallCount() + later);
    Trace("fail a later call", S_OK, later);
  }

  void ResizeWindow(Input& input) {
    const auto width = static_cast<LONG>(input.Below(kClientSides));
    const auto height = static_cast<LONG>(input.Below(kClientSides));
    if (windowGone_) return;
    platform_.SetClientRect(window_, RECT{0, 0, width, height});
    Trace("resize window", S_OK, width * 100000LL + height);
  }

  // The host destroys its window while the graph runs; it never comes back.
  void DestroyWindow() {
    if (windowGone_) return;
    platform_.RemoveWindow(window_);
    windowGone_ = true;
    devicesAskedBeforeWindowGone_ = DevicesAsked();
    Trace("window destroyed");
  }

  std::size_t DevicesAsked() const {
    std::size_t asked = 0;
    for (const FakeDirect3D* const direct3d : platform_.Direct3DObjects()) asked += direct3d->creations.size();
    return asked;
  }

  // An adapter shows on another monitor from now on, or on one the platform
  // cannot name (null); the device is always on the default adapter.
  void ChangeMonitor(Input& input) {
    const UINT adapter = input.Byte() % 2;
    HMONITOR const monitors[] = {fakes::DefaultMonitor(), kOtherMonitor, nullptr};
    HMONITOR const monitor = input.Pick(monitors);
    for (FakeDirect3D* const direct3d : platform_.Direct3DObjects()) direct3d->monitors[adapter] = monitor;
    Trace("change monitor", S_OK, adapter);
  }

  void LoseDevice(Input& input) {
    std::vector<HRESULT> levels(1 + input.Byte() % 4);
    for (HRESULT& level : levels) level = input.Pick(kCooperativeLevels);
    const int nthPresent = 1 + input.Byte() % 3;
    const int answers = static_cast<int>(levels.size());
    if (FakeDevice* const device = CurrentDevice()) device->cooperativeLevels = std::move(levels);
    platform_.FailNth("Present", nthPresent, D3DERR_DEVICELOST);
    Trace("lose device", S_OK, answers);
  }

  void ChangeCapabilities(Input& input) {
    const DWORD caps = input.Flag() ? D3DPTEXTURECAPS_POW2 : 0;
    const bool currentDevice = input.Flag();
    const bool toggleDirect3D = input.Byte() % 8 == 0;
    const bool toggleNotify = input.Byte() % 8 == 0;
    if (currentDevice) {
      if (FakeDevice* const device = CurrentDevice()) device->textureCaps = caps;
    } else {
      for (FakeDirect3D* const direct3d : platform_.Direct3DObjects()) direct3d->deviceTextureCaps = caps;
      platform_.onDirect3DCreated = [caps](FakeDirect3D& made) { made.deviceTextureCaps = caps; };
    }
    if (toggleDirect3D) platform_.SetDirect3DCreateFails(!platform_.Direct3DCreateFails());
    if (toggleNotify) Renderer().offersNotify = !Renderer().offersNotify;
    // The copy of upright frames onto the back buffer: offered by devices made from
    // now on, or not (read by the next allocation). A device's own capabilities never
    // change while it lives, so the current device keeps what it was made with.
    const bool copies = input.Flag();
    const DWORD devCaps2 = copies ? D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES : 0;
    const DWORD filterCaps = copies ? D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR : 0;
    for (FakeDirect3D* const direct3d : platform_.Direct3DObjects()) {
      direct3d->deviceDevCaps2 = devCaps2;
      direct3d->deviceStretchRectFilterCaps = filterCaps;
    }
    const auto previous = platform_.onDirect3DCreated;
    platform_.onDirect3DCreated = [previous, devCaps2, filterCaps](FakeDirect3D& made) {
      if (previous) previous(made);
      made.deviceDevCaps2 = devCaps2;
      made.deviceStretchRectFilterCaps = filterCaps;
    };
  }

  void RefuseFormat(Input& input) {
    const D3DFORMAT format = input.Pick(kFormats);
    for (FakeRenderer* const renderer : renderers_) {
      if (input.Flag()) {
        renderer->formatsRefusedAsTextures.insert(format);
      } else {
        renderer->formatsRefusedAsTextures.erase(format);
      }
    }
  }

  // --- the end ------------------------------------------------------------------

  void Finish() {
    if (windowGone_ && DevicesAsked() != devicesAskedBeforeWindowGone_) {
      Finding("a device was asked for after the window was gone");
    }
    platform_.ClearFailures();
    heldSurfaces_.clear();
    presenter_.Reset();
    if (IVMRSurfaceAllocator9* const allocator = AnyAllocator()) {
      if (!AllocatorTestAccess::LockIsFree(AllocatorTestAccess::Of(allocator))) {
        Finding("the allocator's lock is held once the calls are over");
      }
    }
    for (IVMRSurfaceAllocator9* const allocator : hostAllocators_) allocator->Release();
    hostAllocators_.clear();
    for (FakeRenderer* const renderer : renderers_) {
      renderer->ReleaseHeld();
      renderer->Release();
    }
    Trace("finished");
    if (Tracing()) {
      for (const fakes::CallRecord& call : platform_.Calls()) {
        if (call.name == "AddRef" || call.name == "Release") continue;
        std::fprintf(stderr, "    %s(%s) on %p\n", call.name.c_str(), call.arguments.c_str(), call.target);
      }
    }
    std::string problems;
    for (const std::string& leak : platform_.LeakReport()) problems += "\n  not released: " + leak;
    for (const std::string& violation : platform_.Violations()) problems += "\n  violation: " + violation;
    if (!problems.empty()) Finding("the platform is not clean:" + problems);
  }

  FakePlatform platform_;
  HWND window_ = nullptr;
  std::vector<FakeRenderer*> renderers_;
  bool rendererActive_ = true;
  std::vector<IVMRSurfaceAllocator9*> hostAllocators_;
  ComPtr<IVMRImagePresenter9> presenter_;
  std::vector<ComPtr<IDirect3DSurface9>> heldSurfaces_;
  int changesSeen_ = 0;
  VMR9AllocationInfo lastRequest_{};  // the renderer's last allocation request, asked again after a change
  DWORD lastCount_ = 0;
  bool hasRequest_ = false;
  bool windowGone_ = false;
  std::size_t devicesAskedBeforeWindowGone_ = 0;
};

}  // namespace
}  // namespace vexturn::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vexturn::fuzzing::Input input(data, size);
  vexturn::fuzzing::Session session;
  session.Run(input);
  return 0;
}
