// The shared COM identity (QueryInterface and the reference count) of the
// player's own allocator-presenters.
#include "stand_ins/presenter_object.h"

namespace play {

HRESULT PresenterObject::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(IVMRSurfaceAllocator9))) {
    *object = static_cast<IVMRSurfaceAllocator9*>(this);
  } else if (IsEqualIID(riid, __uuidof(IVMRImagePresenter9))) {
    *object = static_cast<IVMRImagePresenter9*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG PresenterObject::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG PresenterObject::Release() {
  const long left = --refs_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

}  // namespace play
