/*
 * Answers the questions a caller puts to a renderer's pins: their direction, and the media type of
 * the connection. Connections are built by the two helper functions, kept in the renderer and read
 * by the input pin at each call, while the enumerator hands the pins out with a reference for the
 * caller.
 */
#include "tests/fakes/fake_renderer_pin.h"

#include <cstddef>
#include <cstring>

namespace vexturn::fakes {

namespace {

// The filler is not zero, so a reader that takes bytes nobody set gets a conspicuous value. The
// flags are written only if they fit whole: in a VIDEOINFOHEADER2 they lie at offset 64, so a
// block of 68 bytes holds them and one of 67 is filler throughout.
std::vector<BYTE> BlockWithFlags(ULONG size, std::size_t flagsOffset, DWORD flags) {
  std::vector<BYTE> bytes(size, BYTE{0xCD});
  if (flagsOffset + sizeof flags <= bytes.size()) std::memcpy(bytes.data() + flagsOffset, &flags, sizeof flags);
  return bytes;
}

}  // namespace

FakeConnection VideoInfo2Connection(DWORD controlFlags, ULONG size) {
  return {platform::kFormatVideoInfo2, BlockWithFlags(size, offsetof(VIDEOINFOHEADER2, dwControlFlags), controlFlags),
          false};
}

FakeConnection VideoInfoConnection(DWORD bytesAtFlags) {
  // A VIDEOINFOHEADER is 88 bytes; at the flags' offset lies its bitmap header.
  return {kFormatVideoInfo, BlockWithFlags(88, offsetof(VIDEOINFOHEADER2, dwControlFlags), bytesAtFlags), false};
}

HRESULT FakeInputPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  *type = AM_MEDIA_TYPE{};
  if (const auto failed = FakePlatform::Current().Enter("ConnectionMediaType", this, {}, kNotConnected)) {
    return *failed;
  }
  // A null pointer marks a pin that can never be connected, as the output pins are made; an empty
  // optional is an input pin whose test set no connection.
  if (connection_ == nullptr || !connection_->has_value()) return kNotConnected;
  const FakeConnection& connection = **connection_;
  type->formattype = connection.formatType;
  if (!connection.format.empty()) {
    // An empty format skips this and leaves pbFormat null and cbFormat 0.
    TaskMemoryBlock* const block = HandOutTaskMemory(connection.format);
    type->pbFormat = block->Data();
    type->cbFormat = static_cast<ULONG>(connection.format.size());
  }
  if (connection.withObject) type->pUnk = FakePlatform::Current().Make<FakeFormatObject>();
  return S_OK;
}

HRESULT FakeInputPin::QueryDirection(PIN_DIRECTION* direction) {
  if (direction == nullptr) return E_POINTER;
  if (const auto failed = FakePlatform::Current().Enter("QueryDirection", this, {})) return *failed;
  *direction = direction_;
  return S_OK;
}

FakePinEnumerator::FakePinEnumerator(std::vector<FakeInputPin*> pins, bool endless)
    : FakeCom("pin enumerator"), pins_(std::move(pins)), endless_(endless) {}

HRESULT FakePinEnumerator::Next(ULONG count, IPin** pins, ULONG* fetched) {
  // As IEnumPins has it, the fetched count may be left out only when a single pin is asked for.
  if (pins == nullptr || (count != 1 && fetched == nullptr)) return E_POINTER;
  if (const auto failed = FakePlatform::Current().Enter("Next", this, std::to_string(count))) return *failed;
  // With two pins listed and no endless tail, asking for 3 gives 2 and S_FALSE, and asking again
  // gives 0 and S_FALSE. An endless enumerator always fills the request.
  ULONG given = 0;
  while (given < count) {
    FakeInputPin* pin = nullptr;
    if (next_ < pins_.size()) {
      pin = pins_[next_++];
      // A listed pin keeps the enumerator's reference and gains one for the caller. The pin made
      // below gives its creation reference to the caller instead, so it is not counted again.
      pin->AddRef();
    } else if (endless_) {
      pin = FakePlatform::Current().Make<FakeInputPin>(nullptr, PINDIR_OUTPUT);
    } else {
      break;
    }
    pins[given++] = pin;
  }
  if (fetched != nullptr) *fetched = given;
  return given == count ? S_OK : S_FALSE;
}

void FakePinEnumerator::OnFinalRelease() {
  // Gives back the creation references taken over at construction; a pin that a caller still holds
  // lives on.
  for (FakeInputPin* const pin : pins_) pin->Release();
}

}  // namespace vexturn::fakes
