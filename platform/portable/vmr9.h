// The part of the VMR-9 renderless interfaces that the system uses, for builds
// without Windows headers.
#pragma once

#include "platform/portable/d3d9.h"

// Declares the calls by which a VMR-9 renderer leaves surfaces and presentation to its host. The
// renderer passes its wishes to the allocator's InitializeDevice, fetches surfaces by index with
// GetSurface and hands finished frames to PresentImage. In the other direction the allocator uses
// the notify interface to name its Direct3D device and to have surfaces made.
enum VMR9SurfaceAllocationFlags : DWORD {
  VMR9AllocFlag_3DRenderTarget = 0x1,
  VMR9AllocFlag_DXVATarget = 0x2,
  VMR9AllocFlag_TextureSurface = 0x4,
  VMR9AllocFlag_OffscreenSurface = 0x8,
};

struct VMR9AllocationInfo {
  DWORD dwFlags;
  DWORD dwWidth;
  DWORD dwHeight;
  D3DFORMAT Format;
  D3DPOOL Pool;
  DWORD MinBuffers;
  SIZE szAspectRatio;
  SIZE szNativeSize;
};

struct VMR9PresentationInfo {
  DWORD dwFlags;
  // Lent for the length of the call; a presenter that keeps the surface longer needs its own
  // AddRef.
  IDirect3DSurface9* lpSurf;
  // Times count units of 100 nanoseconds, so a 40 ms frame spans 400000.
  REFERENCE_TIME rtStart;
  REFERENCE_TIME rtEnd;
  SIZE szAspectRatio;
  RECT rcSrc;
  RECT rcDst;
  DWORD dwReserved1;
  DWORD dwReserved2;
};

struct IVMRSurfaceAllocatorNotify9;

struct IVMRSurfaceAllocator9 : IUnknown {
  // numBuffers goes both ways: the count wanted comes in, and the count provided goes out.
  virtual HRESULT STDMETHODCALLTYPE InitializeDevice(DWORD_PTR userId, VMR9AllocationInfo* allocInfo,
                                                     DWORD* numBuffers) = 0;
  virtual HRESULT STDMETHODCALLTYPE TerminateDevice(DWORD_PTR id) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSurface(DWORD_PTR userId, DWORD surfaceIndex, DWORD surfaceFlags,
                                               IDirect3DSurface9** surface) = 0;
  virtual HRESULT STDMETHODCALLTYPE AdviseNotify(IVMRSurfaceAllocatorNotify9* notify) = 0;

 protected:
  ~IVMRSurfaceAllocator9() = default;
};

struct IVMRImagePresenter9 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE StartPresenting(DWORD_PTR userId) = 0;
  virtual HRESULT STDMETHODCALLTYPE StopPresenting(DWORD_PTR userId) = 0;
  virtual HRESULT STDMETHODCALLTYPE PresentImage(DWORD_PTR userId, VMR9PresentationInfo* presInfo) = 0;

 protected:
  ~IVMRImagePresenter9() = default;
};

struct IVMRSurfaceAllocatorNotify9 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AdviseSurfaceAllocator(DWORD_PTR userId, IVMRSurfaceAllocator9* allocator) = 0;
  // Has to precede AllocateSurfaceHelper, which creates its surfaces on the device named here.
  virtual HRESULT STDMETHODCALLTYPE SetD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) = 0;
  virtual HRESULT STDMETHODCALLTYPE ChangeD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) = 0;
  virtual HRESULT STDMETHODCALLTYPE AllocateSurfaceHelper(VMR9AllocationInfo* allocInfo, DWORD* numBuffers,
                                                          IDirect3DSurface9** surface) = 0;
  virtual HRESULT STDMETHODCALLTYPE NotifyEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2) = 0;

 protected:
  ~IVMRSurfaceAllocatorNotify9() = default;
};
