// Loading vexturn.dll by name and calling its exports.
#include "stand_ins/presenter_library.h"

namespace play {

// The destructor unmaps the DLL's code, so each allocator obtained through Attach must have been
// released before this object goes.
PresenterLibrary::~PresenterLibrary() { Unload(); }

// Call it while no module is held, since module_ is overwritten. After a failure some entry points
// may be set and others null, so the forwarding methods may be used only after true.
bool PresenterLibrary::Load(const std::string& path, std::string& error) {
  module_ = LoadLibraryA(path.c_str());
  if (module_ == nullptr) {
    error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // GetProcAddress matches the exact, case-sensitive export name and gives null if it is absent.
  // The step through void* avoids compiler warnings about casting between unlike function types.
  load_ = reinterpret_cast<LoadVexturnFunction>(reinterpret_cast<void*>(GetProcAddress(module_, "LoadVexturn")));
  resize_ =
      reinterpret_cast<VexturnResizeFunction>(reinterpret_cast<void*>(GetProcAddress(module_, "VexturnResize")));
  repaint_ =
      reinterpret_cast<VexturnRepaintFunction>(reinterpret_cast<void*>(GetProcAddress(module_, "VexturnRepaint")));
  rotate_ =
      reinterpret_cast<VexturnRotateFunction>(reinterpret_cast<void*>(GetProcAddress(module_, "VexturnRotate")));
  setLayout_ = reinterpret_cast<VexturnSetLayoutFunction>(
      reinterpret_cast<void*>(GetProcAddress(module_, "VexturnSetLayout")));
  setColorSpace_ = reinterpret_cast<VexturnSetColorSpaceFunction>(
      reinterpret_cast<void*>(GetProcAddress(module_, "VexturnSetColorSpace")));
  capture_ =
      reinterpret_cast<VexturnCaptureFunction>(reinterpret_cast<void*>(GetProcAddress(module_, "VexturnCapture")));
  // One missing export fails the whole load, because the methods below call their pointers without
  // a null check. The module stays mapped here; Unload or the destructor frees it.
  if (load_ == nullptr || resize_ == nullptr || repaint_ == nullptr || rotate_ == nullptr || setLayout_ == nullptr ||
      setColorSpace_ == nullptr || capture_ == nullptr) {
    error = path +
            " does not export LoadVexturn, VexturnResize, VexturnRepaint, VexturnRotate, VexturnSetLayout,"
            " VexturnSetColorSpace and VexturnCapture by name";
    return false;
  }
  return true;
}

// Needs a successful Load, as do the other forwarding methods; the DLL's HRESULT comes back
// unchanged.
HRESULT PresenterLibrary::Attach(HWND window, int rotation, int bottomMargin, IUnknown* renderer,
                                 IVMRSurfaceAllocator9** allocator) const {
  return load_(window, rotation, bottomMargin, renderer, allocator);
}

HRESULT PresenterLibrary::Resize(IVMRSurfaceAllocator9* allocator, int bottomMargin) const {
  return resize_(allocator, bottomMargin);
}

HRESULT PresenterLibrary::Repaint(IVMRSurfaceAllocator9* allocator) const { return repaint_(allocator); }

HRESULT PresenterLibrary::Rotate(IVMRSurfaceAllocator9* allocator, int rotation) const {
  return rotate_(allocator, rotation);
}

// The export takes a pointer, and the reference parameter ensures it gets the address of a real
// layout.
HRESULT PresenterLibrary::SetLayout(IVMRSurfaceAllocator9* allocator, const VexturnLayout& layout) const {
  return setLayout_(allocator, &layout);
}

HRESULT PresenterLibrary::SetColorSpace(IVMRSurfaceAllocator9* allocator, UINT32 matrix, UINT32 range) const {
  return setColorSpace_(allocator, matrix, range);
}

HRESULT PresenterLibrary::Capture(IVMRSurfaceAllocator9* allocator, UINT32 what, BYTE** dib) const {
  return capture_(allocator, what, dib);
}

// May be called repeatedly: the nulled module_ keeps the destructor from freeing the DLL a second
// time. The entry points are cleared too, since they would point into unmapped code.
void PresenterLibrary::Unload() {
  if (module_ != nullptr) FreeLibrary(module_);
  module_ = nullptr;
  load_ = nullptr;
  resize_ = nullptr;
  repaint_ = nullptr;
  rotate_ = nullptr;
  setLayout_ = nullptr;
  setColorSpace_ = nullptr;
  capture_ = nullptr;
}

}  // namespace play
