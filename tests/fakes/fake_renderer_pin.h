// The fake renderer filter's pins: its input pin, whose connection type a test
// sets, the enumerator that lists it, and the format blocks the pin hands out,
// which the caller must give back with CoTaskMemFree (see task_memory.h).
#pragma once

#include <optional>
#include <vector>

#include "tests/fakes/fake_object.h"
#include "tests/fakes/task_memory.h"

namespace vexturn::fakes {

// What a pin answers while the renderer is not connected.
inline constexpr HRESULT kNotConnected = MakeHresult(0x80040209u);  // VFW_E_NOT_CONNECTED
inline constexpr GUID kFormatVideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// The input pin's connection type.
struct FakeConnection {
  GUID formatType{};
  std::vector<BYTE> format;  // each answer hands out a fresh block of these bytes
  bool withObject = false;   // pUnk set to a counted object that the caller releases
};

// A VIDEOINFOHEADER2 block with these control flags, `size` bytes of it (the
// whole struct unless given); a VIDEOINFOHEADER block, its flags' place filled.
FakeConnection VideoInfo2Connection(DWORD controlFlags, ULONG size = sizeof(VIDEOINFOHEADER2));
FakeConnection VideoInfoConnection(DWORD bytesAtFlags);

class FakeFormatObject : public FakeCom<IUnknown> {
 public:
  FakeFormatObject() : FakeCom("format object") {}
};

class FakeInputPin : public FakeCom<IPin> {
 public:
  // `connection`: the renderer's knob, read at each call; `direction` the pin's.
  FakeInputPin(const std::optional<FakeConnection>* connection, PIN_DIRECTION direction)
      : FakeCom("pin"), connection_(connection), direction_(direction) {}

  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;

 private:
  const std::optional<FakeConnection>* const connection_;
  const PIN_DIRECTION direction_;
};

class FakePinEnumerator : public FakeCom<IEnumPins> {
 public:
  // Takes over the creation reference of each pin; with `endless`, the list
  // never ends: past its pins it hands out new unconnected output pins.
  FakePinEnumerator(std::vector<FakeInputPin*> pins, bool endless);

  HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;

 protected:
  void OnFinalRelease() override;

 private:
  std::vector<FakeInputPin*> pins_;
  std::size_t next_ = 0;
  const bool endless_;
};

}  // namespace vexturn::fakes
