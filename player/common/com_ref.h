// A small owning COM reference: released exactly once, easy to pass as an
// out-parameter.
#pragma once

#include "common/windows_headers.h"

namespace play {

// Holds one COM reference or nothing; replacing or destroying it releases what it held.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef& other) : p_(other.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  ComRef(ComRef&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  ~ComRef() { Reset(); }
  ComRef& operator=(ComRef other) noexcept {
    T* const swapped = p_;
    p_ = other.p_;
    other.p_ = swapped;
    return *this;
  }

  // Takes a reference of its own to a pointer that the caller keeps.
  static ComRef Retain(T* pointer) {
    ComRef result;
    result.p_ = pointer;
    if (pointer != nullptr) pointer->AddRef();
    return result;
  }
  // Takes over a reference that the caller owned.
  static ComRef Adopt(T* pointer) {
    ComRef result;
    result.p_ = pointer;
    return result;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  void Reset() {
    T* const old = p_;
    p_ = nullptr;
    if (old != nullptr) old->Release();
  }
  // Reset, answering the count that the Release answered (0 when nothing was held):
  // an owner that must have held the last reference sees whether it did.
  ULONG ResetCounted() {
    T* const old = p_;
    p_ = nullptr;
    return old != nullptr ? old->Release() : 0;
  }
  // For out-parameters.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  T* Detach() {
    T* const pointer = p_;
    p_ = nullptr;
    return pointer;
  }

  template <class U>
  HRESULT As(ComRef<U>& out) const {
    if (p_ == nullptr) return E_POINTER;
    return p_->QueryInterface(__uuidof(U), out.PutVoid());
  }

 private:
  T* p_ = nullptr;
};

}  // namespace play
