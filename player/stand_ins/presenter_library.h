// vexturn.dll, loaded by name at run time as hosts do, and its exports.
#pragma once

#include <string>

#include "vexturn.h"

namespace play {

class PresenterLibrary {
 public:
  PresenterLibrary() = default;
  PresenterLibrary(const PresenterLibrary&) = delete;
  PresenterLibrary& operator=(const PresenterLibrary&) = delete;
  ~PresenterLibrary();

  bool Load(const std::string& path, std::string& error);
  HRESULT Attach(HWND window, int rotation, int bottomMargin, IUnknown* renderer,
                 IVMRSurfaceAllocator9** allocator) const;
  HRESULT Resize(IVMRSurfaceAllocator9* allocator, int bottomMargin) const;
  HRESULT Repaint(IVMRSurfaceAllocator9* allocator) const;
  HRESULT Rotate(IVMRSurfaceAllocator9* allocator, int rotation) const;
  HRESULT SetLayout(IVMRSurfaceAllocator9* allocator, const VexturnLayout& layout) const;
  HRESULT SetColorSpace(IVMRSurfaceAllocator9* allocator, UINT32 matrix, UINT32 range) const;
  HRESULT Capture(IVMRSurfaceAllocator9* allocator, UINT32 what, BYTE** dib) const;
  // Unloads the DLL; only once nothing of it is alive any more.
  void Unload();

 private:
  HMODULE module_ = nullptr;
  LoadVexturnFunction load_ = nullptr;
  VexturnResizeFunction resize_ = nullptr;
  VexturnRepaintFunction repaint_ = nullptr;
  VexturnRotateFunction rotate_ = nullptr;
  VexturnSetLayoutFunction setLayout_ = nullptr;
  VexturnSetColorSpaceFunction setColorSpace_ = nullptr;
  VexturnCaptureFunction capture_ = nullptr;
};

}  // namespace play
