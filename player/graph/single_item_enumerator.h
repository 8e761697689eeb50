// A COM enumerator over exactly one item: the source has one pin and offers one
// media type. `Items` names the enumerator interface, what it holds and hands
// out, and how one handed-out copy is made (null when it cannot be).
#pragma once

#include "common/windows_headers.h"

#include <atomic>

#include "common/com_ref.h"

namespace play {

template <class Items>
class SingleItemEnumerator final : public Items::Interface {
 public:
  using Held = typename Items::Held;
  using Given = typename Items::Given;

  // `filter` is kept alive, and with it the item.
  SingleItemEnumerator(IBaseFilter* filter, Held item, ULONG position)
      : filter_(ComRef<IBaseFilter>::Retain(filter)), item_(item), position_(position) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(typename Items::Interface))) {
      *object = static_cast<typename Items::Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG count, Given* items, ULONG* fetched) override {
    if (items == nullptr) return E_POINTER;
    if (count > 1 && fetched == nullptr) return E_INVALIDARG;
    ULONG given = 0;
    while (given < count && position_ < 1) {
      items[given] = Items::Copy(item_);
      if (items[given] == nullptr) break;
      ++given;
      ++position_;
    }
    if (fetched != nullptr) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    position_ += count;
    return position_ <= 1 ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(typename Items::Interface** clone) override {
    if (clone == nullptr) return E_POINTER;
    *clone = new SingleItemEnumerator(filter_.Get(), item_, position_);
    return S_OK;
  }

 private:
  ~SingleItemEnumerator() = default;

  std::atomic<long> refs_{1};
  ComRef<IBaseFilter> filter_;
  const Held item_;
  ULONG position_;
};

}  // namespace play
