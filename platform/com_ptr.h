// The owning COM reference and the reference assignment.
#pragma once

#include <cstddef>
#include <type_traits>

#include "platform/platform.h"

namespace vexturn::platform {

// Holds one COM reference or nothing; emptying, replacing or destroying it
// releases what it held, exactly once.
template <class T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor): reads as "no reference"
  ComPtr(const ComPtr& other) noexcept : pointer_(other.pointer_) { AddRefHeld(); }
  ComPtr(ComPtr&& other) noexcept : pointer_(other.pointer_) { other.pointer_ = nullptr; }
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& other) noexcept {
    ComPtr(other).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr(static_cast<ComPtr&&>(other)).Swap(*this);
    return *this;
  }

  // Takes a new reference of its own to an interface the caller keeps.
  static ComPtr Retain(T* pointer) noexcept {
    ComPtr result;
    result.pointer_ = pointer;
    result.AddRefHeld();
    return result;
  }

  T* Get() const noexcept { return pointer_; }
  T* operator->() const noexcept { return pointer_; }
  explicit operator bool() const noexcept { return pointer_ != nullptr; }

  void Reset() noexcept {
    T* const old = pointer_;
    pointer_ = nullptr;
    if (old != nullptr) old->Release();
  }

  // For out-parameters: releases what is held and hands out the slot.
  T** ReleaseAndGetAddressOf() noexcept {
    Reset();
    return &pointer_;
  }

  // Hands the held reference to the caller, who now owns it.
  T* Detach() noexcept {
    T* const pointer = pointer_;
    pointer_ = nullptr;
    return pointer;
  }

  void Swap(ComPtr& other) noexcept {
    T* const mine = pointer_;
    pointer_ = other.pointer_;
    other.pointer_ = mine;
  }

 private:
  void AddRefHeld() const noexcept {
    if (pointer_ != nullptr) pointer_->AddRef();
  }

  T* pointer_ = nullptr;
};

// A list of surface references is handed to the renderer as an array of raw
// interface pointers, so the holder must be exactly one pointer.
static_assert(sizeof(ComPtr<IUnknown>) == sizeof(IUnknown*));
static_assert(std::is_standard_layout_v<ComPtr<IUnknown>>);

// Asks `object` for interface `iid` into `answer`; a failed query leaves `answer`
// empty, whatever the object wrote, so nothing it did not hand out is released.
template <class T>
HRESULT QueryFor(IUnknown* object, const GUID& iid, ComPtr<T>& answer) noexcept {
  T* raw = nullptr;
  const HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(&raw));
  answer.Reset();
  if (SUCCEEDED(hr)) *answer.ReleaseAndGetAddressOf() = raw;
  return hr;
}

// The object's IUnknown, or nothing when it does not answer for it.
inline ComPtr<IUnknown> IdentityOf(IUnknown* object) noexcept {
  ComPtr<IUnknown> identity;
  if (object == nullptr) return identity;
  if (FAILED(object->QueryInterface(kIidUnknown, reinterpret_cast<void**>(identity.ReleaseAndGetAddressOf())))) {
    identity.Reset();
  }
  return identity;
}

// True when both are present and answer the same IUnknown.
inline bool SameObject(IUnknown* first, IUnknown* second) noexcept {
  if (first == nullptr || second == nullptr) return false;
  const ComPtr<IUnknown> firstIdentity = IdentityOf(first);
  if (!firstIdentity) return false;
  const ComPtr<IUnknown> secondIdentity = IdentityOf(second);
  return secondIdentity && firstIdentity.Get() == secondIdentity.Get();
}

// Replaces the held reference by `incoming`, unless both name the same COM object,
// in which case the held pointer stays and no count changes.
template <class T>
void AssignReference(ComPtr<T>& held, T* incoming) noexcept {
  // The caller's pointer is kept alive for the whole assignment.
  const ComPtr<T> keepAlive = ComPtr<T>::Retain(incoming);
  if (SameObject(held.Get(), incoming)) return;
  held = keepAlive;
}

}  // namespace vexturn::platform
