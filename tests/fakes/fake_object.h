// The counted-reference core of every fake COM object. Fakes are owned by the
// FakePlatform and outlive their last Release, so a test can see a count that
// went back to zero, and one that went below it.
#pragma once

#include <atomic>
#include <string>

#include "platform/platform.h"
#include "tests/fakes/fake_platform.h"

namespace vexturn::fakes {

class FakeObject {
 public:
  explicit FakeObject(std::string kind) : kind_(std::move(kind)) {}
  virtual ~FakeObject() = default;
  FakeObject(const FakeObject&) = delete;
  FakeObject& operator=(const FakeObject&) = delete;

  const std::string& Kind() const { return kind_; }
  long References() const { return references_.load(); }
  bool ReleasedBelowZero() const { return releasedBelowZero_.load(); }
  // The object is gone for COM purposes once its count reached zero.
  bool Destroyed() const { return destroyed_.load(); }
  // False for a texture's level surface, whose count is its texture's.
  virtual bool CountsOwnReferences() const { return true; }

 protected:
  ULONG CountAddRef() {
    FakePlatform::Current().Note("AddRef", this);
    return static_cast<ULONG>(++references_);
  }
  ULONG CountRelease() {
    const long remaining = --references_;
    FakePlatform::Current().Note("Release", this, std::to_string(remaining));
    if (remaining < 0) releasedBelowZero_ = true;
    if (remaining == 0 && !destroyed_.exchange(true)) OnFinalRelease();
    return static_cast<ULONG>(remaining < 0 ? 0 : remaining);
  }
  // Called once, when the count reaches zero: drops what the object holds.
  virtual void OnFinalRelease() {}

 private:
  std::string kind_;
  std::atomic<long> references_{1};
  std::atomic<bool> releasedBelowZero_{false};
  std::atomic<bool> destroyed_{false};
};

// The IUnknown part of a fake for one interface T.
template <class T>
class FakeCom : public T, public FakeObject {
 public:
  explicit FakeCom(std::string kind) : FakeObject(std::move(kind)) {}

  ULONG STDMETHODCALLTYPE AddRef() override { return CountAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return CountRelease(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (const auto failed = FakePlatform::Current().Enter("QueryInterface", this, {}, E_NOINTERFACE)) {
      *object = nullptr;
      return *failed;
    }
    if (void* const answer = Answer(riid)) {
      *object = answer;
      CountAddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

 protected:
  // The interface this object answers for `riid`, or null.
  virtual void* Answer(REFIID riid) {
    if (platform::SameGuid(riid, platform::kIidUnknown)) return static_cast<IUnknown*>(static_cast<T*>(this));
    return nullptr;
  }
};

}  // namespace vexturn::fakes
