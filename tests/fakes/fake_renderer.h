// A fake VMR-9 renderer object. Its notification interface is a pointer of its
// own that shares the renderer object's IUnknown, and its allocation service
// makes fake textures or offscreen surfaces on the device it was told of. As a
// filter it lists one input pin, connected with the type a test sets.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "tests/fakes/fake_direct3d.h"
#include "tests/fakes/fake_object.h"
#include "tests/fakes/fake_renderer_pin.h"

namespace vexturn::fakes {

// Stands for the renderer filter's own interface: the pointer a host holds.
struct IFakeRendererFilter : IBaseFilter {
 protected:
  ~IFakeRendererFilter() = default;
};

class FakeRenderer : public FakeObject, public IFakeRendererFilter, public IVMRSurfaceAllocatorNotify9 {
 public:
  FakeRenderer();

  // --- knobs --------------------------------------------------------------
  bool offersNotify = true;
  // Formats the service cannot make as textures; it then fails, as the system's
  // renderer does for YUY2 or for 24-bit RGB, which no Direct3D 9 texture holds.
  std::set<DWORD> formatsRefusedAsTextures{D3DFMT_R8G8B8};
  // Run inside a successful ChangeD3DDevice, once the new device is held: a
  // renderer that calls back into the allocator on the same thread.
  std::function<void()> onChangeD3DDevice;
  // Whether QueryInterface answers IBaseFilter, and the input pin's connection
  // type (none: not connected, as the system's renderer answers while it
  // allocates for a connection it has not completed).
  bool offersFilter = true;
  std::optional<FakeConnection> connection;
  // The filter lists an unconnected output pin before its input pin; or its
  // enumerator never ends, unconnected output pins after the input pin.
  bool outputPinFirst = false;
  bool pinsNeverEnd = false;

  // --- what it saw ----------------------------------------------------------
  std::vector<DWORD_PTR> userIds;
  std::vector<VMR9AllocationInfo> allocationRequests;  // as handed to the service
  std::vector<DWORD> bufferCountsAsked;                // *lpNumBuffers as handed to the service
  std::vector<FakeSurface*> surfacesMade;
  int setDeviceCalls = 0;
  int changeDeviceCalls = 0;
  std::vector<IDirect3DDevice9*> devicesSeen;
  std::vector<HMONITOR> monitorsSeen;

  // The pointers a host and the allocator see.
  IUnknown* Identity() { return static_cast<IFakeRendererFilter*>(this); }
  IVMRSurfaceAllocatorNotify9* Notify() { return this; }
  IVMRSurfaceAllocator9* Allocator() const { return allocator_; }
  IDirect3DDevice9* Device() const { return device_; }

  // The renderer lets go of the allocator and the device, as when its graph ends.
  void ReleaseHeld();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return CountAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return CountRelease(); }

  // IBaseFilter
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;

  HRESULT STDMETHODCALLTYPE AdviseSurfaceAllocator(DWORD_PTR userId, IVMRSurfaceAllocator9* allocator) override;
  HRESULT STDMETHODCALLTYPE SetD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) override;
  HRESULT STDMETHODCALLTYPE ChangeD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) override;
  HRESULT STDMETHODCALLTYPE AllocateSurfaceHelper(VMR9AllocationInfo* allocInfo, DWORD* numBuffers,
                                                  IDirect3DSurface9** surface) override;
  HRESULT STDMETHODCALLTYPE NotifyEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2) override;

 protected:
  void OnFinalRelease() override { ReleaseHeld(); }

 private:
  void HoldDevice(IDirect3DDevice9* device);
  void TakeDevice(IDirect3DDevice9* device, HMONITOR monitor);

  IVMRSurfaceAllocator9* allocator_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
};

}  // namespace vexturn::fakes
